#include "app/platform/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace {

std::error_code lastError()
{
    return { errno, std::generic_category() };
}

// flock locks belong to the open file description, so a process that opens
// the file again cannot release them by closing its own descriptor.
int tryLock(int fd)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

std::optional<FileLockError> FileLock::acquire(const std::filesystem::path &file)
{
    if (held())
        return FileLockError { FileLockStep::Lock, std::make_error_code(std::errc::device_or_resource_busy) };
    // Private like every file of the data folder.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return FileLockError { FileLockStep::Open, lastError() };
    if (tryLock(fd) != 0) {
        const std::error_code code = lastError();
        ::close(fd);
        return FileLockError {
            code == std::errc::operation_would_block ? FileLockStep::Busy : FileLockStep::Lock, code
        };
    }
    m_handle = fd;
    return std::nullopt;
}

void FileLock::release()
{
    if (!held())
        return;
    const int fd = int(std::exchange(m_handle, invalid));
    ::flock(fd, LOCK_UN);
    ::close(fd);
}
