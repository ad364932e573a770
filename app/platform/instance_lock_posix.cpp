#include "app/platform/instance_lock.h"

#include "app/platform/file_lock.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

struct InstanceLock::Held {
    FileLock lock;
};

namespace {

// The session's runtime folder, or a private folder of this user in the
// temporary folder when the session has none. A folder that someone else
// owns or can enter gives no place.
std::filesystem::path lockFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return runtime;
    std::error_code noTemporaryFolder;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(noTemporaryFolder);
    if (noTemporaryFolder)
        return {};
    const std::filesystem::path folder = temporary / ("palmcraft-" + std::to_string(::getuid()));
    ::mkdir(folder.c_str(), 0700);
    struct stat status { };
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()
        || (status.st_mode & 0077) != 0)
        return {};
    return folder;
}

} // namespace

InstanceLock::InstanceLock(const std::string &name)
{
    const std::filesystem::path folder = lockFolder();
    if (folder.empty())
        return;
    auto held = std::make_unique<Held>();
    if (held->lock.acquire(folder / ("palmcraft-" + name + ".lock")))
        return;
    m_held = std::move(held);
}

InstanceLock::~InstanceLock() = default;
