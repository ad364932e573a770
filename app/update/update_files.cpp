#include "app/update/update_files.h"

#include "app/core/failures.h"
#include "app/core/off_thread.h"
#include "app/platform/durable_file.h"
#include "app/platform/update_filesystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// A Windows variable, or the XDG data folder where the variable does not exist.
QString environmentFolder(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty())
        return value;
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    return xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : xdg;
}

std::filesystem::path toFileSystem(const QString &path)
{
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdU16String());
}

QString fromFileSystem(const std::filesystem::path &path)
{
    return QString::fromStdU16String(path.u16string());
}

// Absolute, with "/" separators, nothing cleaned away; a backslash separates only on Windows.
QString absoluteAsWritten(const QString &path)
{
    return QDir::current().absoluteFilePath(QDir::fromNativeSeparators(path));
}

// The length of the root of a cleaned absolute path: "/", "C:/" or "//server/share/".
qsizetype rootLength(const QString &path)
{
    if (path.startsWith(QStringLiteral("//"))) {
        const qsizetype share = path.indexOf(QLatin1Char('/'), 2);
        const qsizetype end = share < 0 ? -1 : path.indexOf(QLatin1Char('/'), share + 1);
        return end < 0 ? path.size() : end + 1;
    }
    if (path.size() >= 3 && path.at(1) == QLatin1Char(':') && path.at(2) == QLatin1Char('/'))
        return 3;
    return path.startsWith(QLatin1Char('/')) ? 1 : 0;
}

// Absolute and cleaned. ".." above the root is the root itself, which cleanPath keeps;
// not lexically_normal, which in GCC 12 merges a share's leading "\\" into one.
QString absolute(const QString &path)
{
    QString cleaned = QDir::cleanPath(absoluteAsWritten(path));
    const qsizetype root = rootLength(cleaned);
    while (cleaned.mid(root) == QStringLiteral("..") || cleaned.mid(root).startsWith(QStringLiteral("../")))
        cleaned.remove(root, std::min<qsizetype>(3, cleaned.size() - root));
    return cleaned;
}

bool isLink(const QFileInfo &entry)
{
    return entry.isSymbolicLink() || entry.isJunction();
}

// The absolute path as written and each folder above it, up to the root of its
// drive, the path itself first. Nothing is cleaned away: in "a/link/../b" the ".."
// goes up from where the link leads, and "a/link" is checked on the way.
std::vector<QString> pathAndFoldersAbove(const QString &path)
{
    const std::filesystem::path whole = toFileSystem(absoluteAsWritten(path));
    std::vector<QString> walk;
    std::filesystem::path current = whole.root_path();
    if (!current.empty())
        walk.push_back(fromFileSystem(current));
    for (const std::filesystem::path &part : whole.relative_path()) {
        if (part.empty())
            continue; // a trailing separator
        current /= part;
        walk.push_back(fromFileSystem(current));
    }
    std::reverse(walk.begin(), walk.end());
    return walk;
}

enum class LinkCheck { clear, link, redirect, unresolved };

LinkCheck checkLinks(const QString &path)
{
    for (const QString &current : pathAndFoldersAbove(path)) {
        const QFileInfo entry(current);
        if (entry.isSymbolicLink())
            return LinkCheck::link;
        // A junction or mount point leads elsewhere, even where its target is gone.
        if (entry.isJunction())
            return LinkCheck::redirect;
        if (entry.isDir()) {
            const auto target = updateFilesystem::finalPath(toFileSystem(current));
            if (!target)
                return LinkCheck::unresolved;
            if (normalizedPath(fromFileSystem(*target)) != normalizedPath(current))
                return LinkCheck::redirect;
        }
    }
    return LinkCheck::clear;
}

enum class SpaceCheck { enough, remote, tooLittle };

SpaceCheck checkSpace(const QString &path, qint64 bytes)
{
    const std::filesystem::path where = toFileSystem(absolute(path));
    if (!updateFilesystem::onLocalDisk(where))
        return SpaceCheck::remote;
    const std::optional<std::uint64_t> available = updateFilesystem::freeSpace(where);
    const bool enough = available && (bytes <= 0 || *available >= std::uint64_t(bytes));
    return enough ? SpaceCheck::enough : SpaceCheck::tooLittle;
}

// None when the tree holds a link. The folder itself is no entry of its listing: a
// link to it is measured where it leads, a dangling one is a missing folder.
std::optional<qint64> measureTree(const QString &folder)
{
    if (!QFileInfo::exists(folder))
        return 0;
    qint64 total = 0;
    // System lists dangling links too; Subdirectories without FollowSymlinks never enters a link.
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (isLink(entry))
            return std::nullopt;
        if (entry.isFile())
            total += entry.size();
    }
    return total;
}

enum class JsonWrite { written, link, failed };

JsonWrite writeDurably(const QString &file, const Json &object)
{
    // A link at the file or at its temporary file would carry the write elsewhere.
    if (isLink(QFileInfo(file)) || isLink(QFileInfo(file + QStringLiteral(".tmp"))))
        return JsonWrite::link;
    const QByteArray bytes = dumpJson(object);
    const std::optional<DurableWriteError> error
        = writeFileDurably(toFileSystem(absolute(file)), std::string_view(bytes.constData(), bytes.size()));
    return error ? JsonWrite::failed : JsonWrite::written;
}

} // namespace

QString updateRoot()
{
    return environmentFolder("LOCALAPPDATA") + QStringLiteral("/palm-craft");
}

QString defaultData()
{
    return environmentFolder("APPDATA") + QStringLiteral("/cn.norvale/palmcraft");
}

QString defaultInstall()
{
    return environmentFolder("LOCALAPPDATA") + QStringLiteral("/Programs/PalmCraft");
}

QString normalizedPath(const QString &path)
{
    const QString native = QDir::toNativeSeparators(absolute(path));
    return updateFilesystem::pathsIgnoreCase() ? native.toLower() : native;
}

QCoro::Task<> rejectLinks(QString path)
{
    auto checking = offThread([path] { return checkLinks(path); });
    const LinkCheck check = co_await checking;
    switch (check) {
    case LinkCheck::clear:
        co_return;
    case LinkCheck::link:
        throw FileSystemFailure(QStringLiteral("更新目录不可使用链接"));
    case LinkCheck::redirect:
        throw FileSystemFailure(QStringLiteral("更新目录不可使用重定向"));
    case LinkCheck::unresolved:
        throw FileSystemFailure(QStringLiteral("无法检查更新目录：%1").arg(QDir::toNativeSeparators(path)));
    }
}

QCoro::Task<> requireSpace(QString path, qint64 bytes)
{
    auto checking = offThread([path, bytes] { return checkSpace(path, bytes); });
    const SpaceCheck check = co_await checking;
    switch (check) {
    case SpaceCheck::enough:
        co_return;
    case SpaceCheck::remote:
        throw StateFailure(QStringLiteral("更新仅支持本机磁盘"));
    case SpaceCheck::tooLittle:
        throw StateFailure(QStringLiteral("磁盘空间不足，无法安全下载、备份与安装"));
    }
}

QCoro::Task<qint64> treeSize(QString folder)
{
    auto measuring = offThread([folder] { return measureTree(folder); });
    const std::optional<qint64> size = co_await measuring;
    if (!size)
        throw StateFailure(QStringLiteral("资料目录不可包含链接"));
    co_return *size;
}

QCoro::Task<> writeJson(QString file, Json object)
{
    auto writing = offThread([file, object = std::move(object)] { return writeDurably(file, object); });
    const JsonWrite written = co_await writing;
    if (written == JsonWrite::link)
        throw FileSystemFailure(QStringLiteral("更新目录不可使用链接"));
    if (written == JsonWrite::failed)
        throw FileSystemFailure(QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(file)));
}
