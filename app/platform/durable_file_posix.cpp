#include "app/platform/durable_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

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
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // A temporary file left by an earlier run keeps its old mode; the umask may have
    // taken bits away from a new one. Either way the content is this user's alone.
    if (file.get() < 0 || ::fchmod(file.get(), 0600) != 0)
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

std::error_code createPrivateFolders(const std::filesystem::path &folder)
{
    // The missing folders, the deepest first.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path current = folder.empty() ? "." : folder;;) {
        struct stat info { };
        if (::stat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return std::make_error_code(std::errc::not_a_directory);
            break;
        }
        if (errno != ENOENT)
            return lastError();
        std::filesystem::path parent = current.parent_path();
        missing.push_back(std::move(current));
        if (parent.empty() || parent == missing.back())
            break;
        current = std::move(parent);
    }
    for (auto made = missing.crbegin(); made != missing.crend(); ++made) {
        if (::mkdir(made->c_str(), 0700) == 0) {
            // The umask may have taken bits away; the owner needs all three.
            if (::chmod(made->c_str(), 0700) != 0)
                return lastError();
        } else if (errno != EEXIST) { // another process may have made it meanwhile
            return lastError();
        }
    }
    return {};
}

std::optional<DurableWriteError> writeFileDurably(
    const std::filesystem::path &target, const ContentPieces &produce)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (const std::error_code code = createPrivateFolders(folder))
        return DurableWriteError { DurableWriteStep::CreateFolder, code };

    std::filesystem::path temporary = target;
    temporary += ".tmp";
    if (auto error = writeTemporary(temporary, produce))
        return error;
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return DurableWriteError { DurableWriteStep::ReplaceTarget, lastError() };
    return syncFolder(folder);
}
