#include "app/platform/update_filesystem.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

// Network and remote file systems by their statfs magic. FUSE is among them
// because sshfs, rclone and the like mount remote storage through it.
constexpr std::array<std::uint32_t, 13> remoteFileSystems {
    0x6969, // NFS
    0x517B, // SMB
    0xFF534D42, // CIFS
    0xFE534D42, // SMB2
    0x564C, // NCP
    0x65735546, // FUSE
    0x73757245, // CODA
    0x5346414F, // AFS
    0x6B414653, // kAFS
    0x01021997, // 9P
    0x00C36400, // CEPH
    0x0BD00BD0, // Lustre
    0x20030528, // OrangeFS
};

// The path itself or its nearest ancestor that exists: a target folder is
// often checked before it is created.
std::filesystem::path existingAncestor(std::filesystem::path path)
{
    struct stat info { };
    while (::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        std::filesystem::path parent = path.parent_path();
        if (parent == path || parent.empty())
            break;
        path = std::move(parent);
    }
    return path;
}

} // namespace

namespace updateFilesystem {

// Linux file systems are case-sensitive: paths that differ in case are different places.
bool pathsIgnoreCase()
{
    return false;
}

// Every absolute path starts at "/"; what matters is the file system it lands on.
// When the type cannot be read, freeSpace fails too and reports the disk.
bool onLocalDisk(const std::filesystem::path &path)
{
    struct statfs info { };
    if (::statfs(existingAncestor(path).c_str(), &info) != 0)
        return true;
    const auto type = static_cast<std::uint32_t>(info.f_type);
    return std::find(remoteFileSystems.begin(), remoteFileSystems.end(), type) == remoteFileSystems.end();
}

std::optional<std::uint64_t> freeSpace(const std::filesystem::path &path)
{
    struct statvfs info { };
    if (::statvfs(existingAncestor(path).c_str(), &info) != 0)
        return std::nullopt;
    return std::uint64_t(info.f_bavail) * std::uint64_t(info.f_frsize);
}

std::optional<std::filesystem::path> finalPath(const std::filesystem::path &folder)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(folder.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::filesystem::path(resolved.get());
}

} // namespace updateFilesystem
