/*
 * Stands in for a real installation with two plain files, and saves and brings back the version
 * file through the backup folder.
 */
#include "tests/support/road_installation.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

const QString versionFile = QStringLiteral("/installed-version.txt");

bool copyOver(const QString &from, const QString &to)
{
    // QFile::copy refuses to overwrite, so an existing target has to go first.
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

namespace roadInstallation {

bool backUp(const QString &installFolder, const QString &backupFolder)
{
    // Having no version file yet is a success; restore reads its absence from the backup.
    return QDir().mkpath(backupFolder)
        && (!QFile::exists(installFolder + versionFile)
            || copyOver(installFolder + versionFile, backupFolder + versionFile));
}

bool install(const QString &installFolder, const QString &package, const QString &version)
{
    // The package goes first, so the new version is written only once its package is in place.
    if (!copyOver(package, installFolder + QStringLiteral("/installed-package")))
        return false;
    QSaveFile file(installFolder + versionFile);
    // The old version file stays until commit replaces it, so a failed write leaves it whole.
    return file.open(QIODevice::WriteOnly) && file.write(version.toUtf8()) == version.size() && file.commit();
}

// A machine that had no version file gets none back.
bool restore(const QString &installFolder, const QString &backupFolder)
{
    return QFile::exists(backupFolder + versionFile)
        ? copyOver(backupFolder + versionFile, installFolder + versionFile)
        : !QFile::exists(installFolder + versionFile) || QFile::remove(installFolder + versionFile);
}

} // namespace roadInstallation
