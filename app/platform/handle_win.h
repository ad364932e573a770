#pragma once

// Shared by the Windows platform files only.

#include <windows.h>

#include <system_error>
#include <utility>

// The error of the last failed Windows call.
[[nodiscard]] inline std::error_code lastWindowsError()
{
    return { int(GetLastError()), std::system_category() };
}

// Closes the handle on every path; close() reports a failed close, which after a
// write is a failed write.
class WinHandle final {
public:
    explicit WinHandle(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~WinHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    WinHandle(const WinHandle &) = delete;
    WinHandle &operator=(const WinHandle &) = delete;

    [[nodiscard]] HANDLE get() const { return m_handle; }
    [[nodiscard]] bool close() { return CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE)) != 0; }

private:
    HANDLE m_handle;
};
