#include "app/platform/durable_file.h"

#include "app/platform/handle_win.h"

#include <windows.h>

#include <utility>

namespace {

bool writeAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        // WriteFile takes at most a DWORD per call; large histories go in slices.
        constexpr DWORD maxSlice = 1u << 30;
        const DWORD slice = bytes.size() > maxSlice ? maxSlice : DWORD(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), slice, &written, nullptr))
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

std::optional<DurableWriteError> writeTemporary(
    const std::filesystem::path &path, const ContentPieces &produce)
{
    WinHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return DurableWriteError { DurableWriteStep::WriteTemporary, lastWindowsError() };
    std::error_code failed;
    produce([&](std::string_view piece) {
        if (!failed && !writeAll(file.get(), piece))
            failed = lastWindowsError();
    });
    if (failed)
        return DurableWriteError { DurableWriteStep::WriteTemporary, failed };
    if (!FlushFileBuffers(file.get()) || !file.close())
        return DurableWriteError { DurableWriteStep::SyncTemporary, lastWindowsError() };
    return std::nullopt;
}

// A file another program is reading cannot be replaced until it is closed: most
// readers (Qt's among them) open without FILE_SHARE_DELETE, and indexers and virus
// scanners look into a file as soon as it changes. Such a reader is waited for briefly;
// a folder in the target's place is refused at once.
std::error_code replaceTarget(const std::filesystem::path &temporary, const std::filesystem::path &target)
{
    constexpr int attempts = 200; // 10 ms apart: two seconds
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(
                temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        const std::error_code failed = lastWindowsError();
        const DWORD attributes = GetFileAttributesW(target.c_str());
        const bool busy = failed.value() == ERROR_ACCESS_DENIED || failed.value() == ERROR_SHARING_VIOLATION;
        if (attempt == attempts || !busy
            || (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)))
            return failed;
        Sleep(10);
    }
}

} // namespace

// New folders inherit the access list of the folder above; the per-user profile
// folders that hold the data are closed to other users already.
std::error_code createPrivateFolders(const std::filesystem::path &folder)
{
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    return code;
}

// MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk; Windows
// has no separate folder sync.
std::optional<DurableWriteError> writeFileDurably(
    const std::filesystem::path &target, const ContentPieces &produce)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (const std::error_code code = createPrivateFolders(folder))
        return DurableWriteError { DurableWriteStep::CreateFolder, code };

    std::filesystem::path temporary = target;
    temporary += L".tmp";
    if (auto error = writeTemporary(temporary, produce))
        return error;
    if (const std::error_code code = replaceTarget(temporary, target))
        return DurableWriteError { DurableWriteStep::ReplaceTarget, code };
    return std::nullopt;
}
