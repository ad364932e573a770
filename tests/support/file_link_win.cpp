#include "tests/support/file_link.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <windows.h>

// A link to a folder is made as one; a dangling one is taken for a file link. The link is
// looked at afterwards, as a call that made none can still answer yes.
bool makeLink(const QString &target, const QString &link)
{
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (QFileInfo(target).isDir())
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    const std::wstring from = QDir::toNativeSeparators(link).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    return CreateSymbolicLinkW(from.c_str(), to.c_str(), flags) != 0 && QFileInfo(link).isSymbolicLink();
}

bool systemMakesLinks()
{
    static const bool makes = [] {
        const QTemporaryDir dir;
        return makeLink(dir.filePath(QStringLiteral("target")), dir.filePath(QStringLiteral("link")));
    }();
    return makes;
}
