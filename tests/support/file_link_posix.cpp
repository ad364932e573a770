/*
 * Makes links with QFile::link, which creates real symbolic links here.
 */
#include "tests/support/file_link.h"

#include <QFile>

bool makeLink(const QString &target, const QString &link)
{
    return QFile::link(target, link);
}

bool systemMakesLinks()
{
    return true;
}
