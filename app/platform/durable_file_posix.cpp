#include "app/platform/durable_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace {

std::error_code lastError()
{
    return { errno, std::generic_category() };
}

// Closes the descriptor on every path; a failed close after a write is a failed write.
class Descriptor final {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd;
};

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

std::optional<DurableWriteError> writeTemporary(
    const std::filesystem::path &path, const ContentPieces &produce)
{
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0)
        return DurableWriteError { DurableWriteStep::WriteTemporary, lastError() };
    std::error_code failed;
    produce([&](std::string_view piece) {
        if (!failed && !writeAll(file.get(), piece))
            failed = lastError();
    });
    if (failed)
        return DurableWriteError { DurableWriteStep::WriteTemporary, failed };
    if (::fsync(file.get()) != 0 || !file.close())
        return DurableWriteError { DurableWriteStep::SyncTemporary, lastError() };
    return std::nullopt;
}

// The rename lives in the folder's entries; only syncing the folder makes it survive a power loss.
std::optional<DurableWriteError> syncFolder(const std::filesystem::path &folder)
{
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0 || ::fsync(directory.get()) != 0)
        return DurableWriteError { DurableWriteStep::SyncFolder, lastError() };
    return std::nullopt;
}

} // namespace

std::optional<DurableWriteError> writeFileDurably(
    const std::filesystem::path &target, const ContentPieces &produce)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code)
        return DurableWriteError { DurableWriteStep::CreateFolder, code };

    std::filesystem::path temporary = target;
    temporary += ".tmp";
    if (auto error = writeTemporary(temporary, produce))
        return error;
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return DurableWriteError { DurableWriteStep::ReplaceTarget, lastError() };
    return syncFolder(folder);
}
