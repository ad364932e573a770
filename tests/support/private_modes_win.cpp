/*
 * Reports a path that is missing or of the wrong kind, as isFile and isDir are false for both.
 */
#include "tests/support/private_modes.h"

#include <QFileInfo>

namespace privateModes {

QString differences(const QString &file, const QString &folder)
{
    QString found;
    if (!QFileInfo(file).isFile())
        found += file + QStringLiteral(" is no file; ");
    if (!QFileInfo(folder).isDir())
        found += folder + QStringLiteral(" is no folder");
    return found;
}

} // namespace privateModes
