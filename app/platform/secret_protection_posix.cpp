#include "app/platform/secret_protection.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Without a user-bound store like Windows data protection, the secret is
// sealed with XChaCha20-Poly1305 under a random key that only this user can
// read, kept outside the data folder so a copied data folder is useless.
// Sealed form: version byte, 24-byte nonce, ciphertext with 16-byte tag.

namespace {

constexpr unsigned char formatVersion = 1;
constexpr std::string_view associatedData = "palmcraft-secret-v1";
constexpr const char *keyFolderName = "palmcraft-keys";
constexpr const char *keyFileName = "secret.key";
constexpr std::size_t nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t tagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t headerSize = 1 + nonceSize;

class Descriptor final {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Descriptor &operator=(Descriptor &&) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

class Key final {
public:
    Key() = default;
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;

    std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES> bytes {};
};

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string configRoot()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    return {};
}

Descriptor openFolder(int parent, const char *path)
{
    return Descriptor(::openat(parent, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Creates the folder if needed and makes its entry durable.
bool ensureFolder(int parent, const char *name)
{
    if (::mkdirat(parent, name, 0700) == 0)
        return ::fsync(parent) == 0;
    return errno == EEXIST;
}

// The key folder must be ours and closed to everyone else.
Descriptor openKeyFolder()
{
    const std::string root = configRoot();
    if (root.empty())
        return Descriptor();
    // The configuration root may itself be a link; only our own folder must not be.
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST)
        return Descriptor();
    const Descriptor rootFolder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFolder.valid() || !ensureFolder(rootFolder.get(), keyFolderName))
        return Descriptor();
    Descriptor folder = openFolder(rootFolder.get(), keyFolderName);
    struct stat info { };
    if (!folder.valid() || ::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return Descriptor();
    return folder;
}

bool readAll(int fd, unsigned char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const unsigned char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

enum class KeyFile { usable, damaged, refused };

// Refuses anything but our own regular file of mode 0600, which no one else could
// have put there. Such a file of the wrong size is damaged: nothing sealed with it
// could be opened again, so it may be replaced.
KeyFile readKeyFile(int fd, Key &key)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 07777) != 0600)
        return KeyFile::refused;
    if (info.st_size != static_cast<off_t>(key.bytes.size()))
        return KeyFile::damaged;
    return readAll(fd, key.bytes.data(), key.bytes.size()) ? KeyFile::usable : KeyFile::refused;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "secret.key.damaged-20261215T125200Z", kept for whoever wants to look at it.
std::string damagedKeyName()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    std::array<char, 32> stamp {};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%dT%H%M%SZ", &utc);
    return std::string(keyFileName) + ".damaged-" + stamp.data();
}

// Moves the damaged key open as `fd` out of the way. Another process may have done
// so first and linked a good key in its place; a good key moved by mistake goes
// back, and the caller reads whatever key is in place then.
bool moveAside(int folder, int fd)
{
    struct stat damaged { };
    if (::fstat(fd, &damaged) != 0)
        return false;
    const std::string aside = damagedKeyName();
    if (::renameat(folder, keyFileName, folder, aside.c_str()) != 0)
        return errno == ENOENT;
    struct stat moved { };
    if (::fstatat(folder, aside.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && !sameFile(moved, damaged)
        && ::linkat(folder, aside.c_str(), folder, keyFileName, 0) == 0)
        ::unlinkat(folder, aside.c_str(), 0);
    return ::fsync(folder) == 0;
}

std::string temporaryKeyName()
{
    std::array<unsigned char, 8> random {};
    randombytes_buf(random.data(), random.size());
    std::array<char, random.size() * 2 + 1> hex {};
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    return std::string(keyFileName) + "." + hex.data() + ".tmp";
}

// Writes a new key durably under a private name, then links it into place.
// Linking fails if another process won the race; its key is then used.
bool createKeyFile(int folder, Key &key)
{
    randombytes_buf(key.bytes.data(), key.bytes.size());
    const std::string temporary = temporaryKeyName();
    bool written = false;
    {
        Descriptor file(
            ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid())
            return false;
        written = ::fchmod(file.get(), 0600) == 0 && writeAll(file.get(), key.bytes.data(), key.bytes.size())
            && ::fsync(file.get()) == 0;
    }
    const bool linked = written && ::linkat(folder, temporary.c_str(), folder, keyFileName, 0) == 0;
    const int linkError = errno;
    ::unlinkat(folder, temporary.c_str(), 0);
    if (linked)
        return ::fsync(folder) == 0;
    return written && linkError == EEXIST;
}

// Loads this user's key. When `create` is set, a missing key is created and a
// damaged one is moved aside and replaced.
bool loadKey(Key &key, bool create)
{
    const Descriptor folder = openKeyFolder();
    if (!folder.valid())
        return false;
    // At most: move a damaged key aside, create a new one, read it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Descriptor file(::openat(folder.get(), keyFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file.valid() && errno != ENOENT)
            return false;
        if (file.valid()) {
            const KeyFile state = readKeyFile(file.get(), key);
            if (state != KeyFile::damaged)
                return state == KeyFile::usable;
            if (!create || !moveAside(folder.get(), file.get()))
                return false;
        }
        if (!create || !createKeyFile(folder.get(), key))
            return false;
    }
    return false;
}

std::optional<std::vector<unsigned char>> seal(std::span<const unsigned char> plain, const Key &key)
{
    std::vector<unsigned char> sealed(headerSize + plain.size() + tagSize);
    sealed[0] = formatVersion;
    unsigned char *nonce = sealed.data() + 1;
    randombytes_buf(nonce, nonceSize);
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + headerSize, &length, plain.data(),
            plain.size(), reinterpret_cast<const unsigned char *>(associatedData.data()),
            associatedData.size(), nullptr, nonce, key.bytes.data())
        != 0)
        return std::nullopt;
    return sealed;
}

std::optional<std::vector<unsigned char>> unseal(std::span<const unsigned char> sealed, const Key &key)
{
    if (sealed.size() < headerSize + tagSize || sealed[0] != formatVersion)
        return std::nullopt;
    const std::span<const unsigned char> cipher = sealed.subspan(headerSize);
    std::vector<unsigned char> plain(cipher.size() - tagSize);
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &length, nullptr, cipher.data(),
            cipher.size(), reinterpret_cast<const unsigned char *>(associatedData.data()),
            associatedData.size(), sealed.data() + 1, key.bytes.data())
        != 0)
        return std::nullopt;
    return plain;
}

} // namespace

std::optional<std::vector<unsigned char>> runProtectionStep(
    ProtectionDirection direction, std::span<const unsigned char> input)
{
    if (!sodiumReady())
        return std::nullopt;
    const bool protect = direction == ProtectionDirection::Protect;
    try {
        Key key;
        if (!loadKey(key, protect))
            return std::nullopt;
        return protect ? seal(input, key) : unseal(input, key);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}
