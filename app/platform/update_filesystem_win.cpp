#include "app/platform/update_filesystem.h"

#include "app/platform/handle_win.h"

#include <windows.h>

#include <regex>
#include <string>

namespace {

// The root prefix of an absolute path: "C:\" for a drive, "\\server\share\" for a share.
std::wstring rootOf(const std::wstring &path)
{
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
        std::size_t end = 2;
        for (int parts = 0; parts < 2 && end < path.size(); ++parts) {
            while (end < path.size() && !separator(path[end]))
                ++end;
            if (end < path.size())
                ++end;
        }
        return path.substr(0, end);
    }
    if (path.size() >= 2 && path[1] == L':')
        return path.substr(0, path.size() >= 3 && separator(path[2]) ? 3 : 2);
    return path.substr(0, !path.empty() && separator(path[0]) ? 1 : 0);
}

} // namespace

namespace updateFilesystem {

bool pathsIgnoreCase()
{
    return true;
}

// Only a drive-letter root is a local disk; network shares have a "\\server\share" root.
bool onLocalDisk(const std::filesystem::path &path)
{
    static const std::wregex driveRoot(LR"(^[A-Za-z]:[\\/]$)");
    return std::regex_match(rootOf(path.native()), driveRoot);
}

std::optional<std::uint64_t> freeSpace(const std::filesystem::path &path)
{
    if (!onLocalDisk(path))
        return std::nullopt;
    const std::wstring drive = path.native().substr(0, 2) + L"\\";
    ULARGE_INTEGER available {};
    if (!GetDiskFreeSpaceExW(drive.c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return std::uint64_t(available.QuadPart);
}

std::optional<std::filesystem::path> finalPath(const std::filesystem::path &folder)
{
    // Backup semantics open folders; no access right is needed to read the name.
    const WinHandle handle(
        CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE)
        return std::nullopt;
    constexpr DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD size = GetFinalPathNameByHandleW(handle.get(), nullptr, 0, flags);
    if (size == 0)
        return std::nullopt;
    std::wstring name(size, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle.get(), name.data(), size, flags);
    if (length == 0 || length >= size)
        return std::nullopt;
    name.resize(length);
    // The answer carries the long-path prefix: "\\?\C:\…" or "\\?\UNC\server\share\…".
    if (name.rfind(LR"(\\?\UNC\)", 0) == 0)
        return std::filesystem::path(LR"(\\)" + name.substr(8));
    if (name.rfind(LR"(\\?\)", 0) == 0)
        return std::filesystem::path(name.substr(4));
    return std::filesystem::path(name);
}

} // namespace updateFilesystem
