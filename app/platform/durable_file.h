#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

// The step of a durable write that failed.
enum class DurableWriteStep { CreateFolder, WriteTemporary, SyncTemporary, ReplaceTarget, SyncFolder };

struct DurableWriteError final {
    DurableWriteStep step;
    std::error_code code;
};

// Creates the folder with its missing parents. On Linux each folder made here is
// private to this user (0700) whatever the umask, since the data and update folders
// hold a learner's questions; folders that exist keep their mode. Returns no error
// when the folder exists afterwards.
[[nodiscard]] std::error_code createPrivateFolders(const std::filesystem::path &folder);

// Hands the whole content to `write` piece by piece, in order, so that a large
// file need not exist in memory at once.
using ContentPieces = std::function<void(const std::function<void(std::string_view piece)> &write)>;

// Writes the content as the whole new content of `target`, so that after a crash
// or power loss the target holds either its old or its new content: creates the
// folder with its parents (createPrivateFolders), writes "<target>.tmp" from
// scratch (on Linux readable by this user only, 0600), syncs it to the
// disk, renames it over the target and syncs the rename. A sync that fails is a
// failed write. Returns nothing on success. Safe to call from worker threads.
// An exception thrown by `produce` passes through and leaves the target as it was.
[[nodiscard]] std::optional<DurableWriteError> writeFileDurably(
    const std::filesystem::path &target, const ContentPieces &produce);
[[nodiscard]] inline std::optional<DurableWriteError> writeFileDurably(
    const std::filesystem::path &target, std::string_view bytes)
{
    return writeFileDurably(target, [bytes](const auto &write) { write(bytes); });
}
