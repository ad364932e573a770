// Loaded with LD_PRELOAD into a program under test: writes one line per fsync, fdatasync and rename
// to the file named by PALMCRAFT_SYNC_LOG ("fsync <path>", "rename <from> <to>"), then does the
// call. Shows in which order a program makes its writes durable, which no file content can show.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

void record(const std::string &line)
{
    const char *log = std::getenv("PALMCRAFT_SYNC_LOG");
    if (!log)
        return;
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string whole = line + '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, whole.data(), whole.size());
    ::close(fd);
}

std::string pathOf(int fd)
{
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
    return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : link;
}

template<class Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    record("fsync " + pathOf(fd));
    return real(fd);
}

int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    record("fsync " + pathOf(fd));
    return real(fd);
}

int rename(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    record(std::string("rename ") + from + ' ' + to);
    return real(from, to);
}

} // extern "C"
