#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

// Why a lock could not be taken.
enum class FileLockStep { Open, Busy, Lock };

struct FileLockError final {
    FileLockStep step; // Busy: another open of the file holds the lock
    std::error_code code;
};

// An exclusive lock on a whole file, taken without waiting and released when
// the object goes away. The lock belongs to this object's own open of the
// file: releasing or closing it never touches a lock that someone else holds.
class FileLock final {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(FileLock &&other) noexcept
        : m_handle(std::exchange(other.m_handle, invalid))
    {
    }
    FileLock &operator=(FileLock &&other) noexcept
    {
        if (this != &other) {
            release();
            m_handle = std::exchange(other.m_handle, invalid);
        }
        return *this;
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Opens the file for appending (created empty when missing; a link is
    // refused) and locks it. Returns nothing on success. Fails without waiting
    // when the lock is held elsewhere, in this process or another.
    [[nodiscard]] std::optional<FileLockError> acquire(const std::filesystem::path &file);
    [[nodiscard]] bool held() const { return m_handle != invalid; }
    // Unlocks and closes the file; nothing happens when no lock is held.
    void release();

private:
    // A file descriptor or a Windows handle; -1 is invalid for both.
    static constexpr std::intptr_t invalid = -1;
    std::intptr_t m_handle = invalid;
};
