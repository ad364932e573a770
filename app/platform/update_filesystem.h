#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// What the update guards ask of the operating system. Paths are absolute.
namespace updateFilesystem {

// Whether two paths that differ only in letter case name the same place.
[[nodiscard]] bool pathsIgnoreCase();
// Whether the path lies on a local disk that updates may write to.
[[nodiscard]] bool onLocalDisk(const std::filesystem::path &path);
// Bytes this user may still write on the disk that holds the path; none when unknown.
[[nodiscard]] std::optional<std::uint64_t> freeSpace(const std::filesystem::path &path);
// The final target of an existing folder with every link, junction and mount point
// followed; none when it cannot be resolved.
[[nodiscard]] std::optional<std::filesystem::path> finalPath(const std::filesystem::path &folder);

} // namespace updateFilesystem
