/*
 * Compares the permission bits of a file and its folder with owner-only modes.
 */
#include "tests/support/private_modes.h"

#include <QFile>
#include <QFileInfo>

namespace privateModes {

QString differences(const QString &file, const QString &folder)
{
    // The mask drops Qt's separate Owner bits and leaves one hex digit each for user, group and
    // other: mode 0640 shows as 0x640.
    const auto bits = [](const QString &path) { return QFileInfo(path).permissions() & 0x0FFF; };
    QString found;
    if (bits(file) != (QFile::ReadUser | QFile::WriteUser))
        found += QStringLiteral("%1 is 0x%2, not 0600; ").arg(file).arg(int(bits(file)), 0, 16);
    if (bits(folder) != (QFile::ReadUser | QFile::WriteUser | QFile::ExeUser))
        found += QStringLiteral("%1 is 0x%2, not 0700").arg(folder).arg(int(bits(folder)), 0, 16);
    return found;
}

} // namespace privateModes
