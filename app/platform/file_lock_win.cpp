#include "app/platform/file_lock.h"

#include "app/platform/handle_win.h"

#include <windows.h>

#include <utility>

namespace {

HANDLE toHandle(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

// The whole file, however long it grows.
bool lockWhole(HANDLE file)
{
    OVERLAPPED start {};
    return LockFileEx(
               file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &start)
        != 0;
}

void unlockWhole(HANDLE file)
{
    OVERLAPPED start {};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &start);
}

// Opened without following a reparse point, then refused if it is one: the lock
// file must be the file itself, as O_NOFOLLOW gives on other systems.
HANDLE openForAppend(const std::filesystem::path &file)
{
    // Others may open it too, so that they can try the lock and be refused. LockFileEx
    // wants read or write data access; append access alone is refused.
    HANDLE handle
        = CreateFileW(file.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return handle;
    FILE_ATTRIBUTE_TAG_INFO tag {};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        CloseHandle(handle);
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

} // namespace

std::optional<FileLockError> FileLock::acquire(const std::filesystem::path &file)
{
    if (held())
        return FileLockError { FileLockStep::Lock, std::error_code(ERROR_BUSY, std::system_category()) };
    const HANDLE handle = openForAppend(file);
    if (handle == INVALID_HANDLE_VALUE)
        return FileLockError { FileLockStep::Open, lastWindowsError() };
    if (!lockWhole(handle)) {
        const std::error_code code = lastWindowsError();
        CloseHandle(handle);
        return FileLockError { code.value() == ERROR_LOCK_VIOLATION ? FileLockStep::Busy : FileLockStep::Lock,
            code };
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    return std::nullopt;
}

void FileLock::release()
{
    if (!held())
        return;
    const HANDLE handle = toHandle(std::exchange(m_handle, invalid));
    unlockWhole(handle);
    CloseHandle(handle);
}
