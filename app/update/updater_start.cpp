/*
 * Launches a program detached through QProcess, with its streams on the null device.
 */
#include "app/update/updater_start.h"

#include <QFileInfo>
#include <QProcess>

bool startDetachedProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // For "C:/a/b.exe" this is "C:/a", whatever this process's current folder is.
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}
