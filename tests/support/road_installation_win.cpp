#include "tests/support/road_installation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

constexpr int installerLimitMs = 240000;
const QString uninstallKey
    = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PalmCraft");

QString programCopy(const QString &backupFolder)
{
    return backupFolder + QStringLiteral("/program");
}
QString uninstallEntry(const QString &backupFolder)
{
    return QDir::toNativeSeparators(backupFolder + QStringLiteral("/uninstall-entry.reg"));
}

bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString target = to + u'/' + source.relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

// Windows' reg.exe keeps every value with its type.
bool reg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("reg"), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace

namespace roadInstallation {

bool backUp(const QString &installFolder, const QString &backupFolder)
{
    return copyTree(installFolder, programCopy(backupFolder))
        && reg(
            { QStringLiteral("export"), uninstallKey, uninstallEntry(backupFolder), QStringLiteral("/y") });
}

// The installer carries its own version.
bool install(const QString &, const QString &package, const QString &)
{
    QProcess installer;
    installer.start(package, { QStringLiteral("/S") });
    return installer.waitForFinished(installerLimitMs) && installer.exitStatus() == QProcess::NormalExit
        && installer.exitCode() == 0;
}

// What a failed or unhealthy installation left is removed; the old folder and entry come back.
bool restore(const QString &installFolder, const QString &backupFolder)
{
    if (!QDir(installFolder).removeRecursively() || !copyTree(programCopy(backupFolder), installFolder))
        return false;
    // Values the newer installer added go too; an entry it never wrote is no failure.
    reg({ QStringLiteral("delete"), uninstallKey, QStringLiteral("/f") });
    return reg({ QStringLiteral("import"), uninstallEntry(backupFolder) });
}

} // namespace roadInstallation
