#pragma once

#include <QString>

// How the stand-in updater (tests/programs/road_updater) replaces the installed program and
// brings the old one back. On Linux the package becomes a marker file, installed-package, and
// the version a text file, installed-version.txt; on Windows the package is the real
// installer, run silently, and the backup holds the whole installation folder and the
// installer's uninstall entry. The backup folder is the attempt's own.
namespace roadInstallation {

[[nodiscard]] bool backUp(const QString &installFolder, const QString &backupFolder);
[[nodiscard]] bool install(const QString &installFolder, const QString &package, const QString &version);
[[nodiscard]] bool restore(const QString &installFolder, const QString &backupFolder);

} // namespace roadInstallation
