#include "app/platform/secret_protection.h"

#include <windows.h>

#include <wincrypt.h>

#include <new>

namespace {

// The input copy is zeroed on every path, success or not.
class NativeInput final {
public:
    explicit NativeInput(std::span<const unsigned char> input)
        : m_bytes(input.begin(), input.end())
    {
        // A zero-length blob still gets a valid pointer.
        m_bytes.reserve(1);
        m_blob.cbData = static_cast<DWORD>(input.size());
        m_blob.pbData = m_bytes.data();
    }
    ~NativeInput() { SecureZeroMemory(m_bytes.data(), m_bytes.size()); }
    NativeInput(const NativeInput &) = delete;
    NativeInput &operator=(const NativeInput &) = delete;

    CRYPT_INTEGER_BLOB *blob() { return &m_blob; }

private:
    std::vector<BYTE> m_bytes;
    CRYPT_INTEGER_BLOB m_blob {};
};

// The output belongs to the system allocator; it may hold the plain secret.
class NativeOutput final {
public:
    NativeOutput() = default;
    ~NativeOutput()
    {
        if (m_blob.pbData) {
            SecureZeroMemory(m_blob.pbData, m_blob.cbData);
            LocalFree(m_blob.pbData);
        }
    }
    NativeOutput(const NativeOutput &) = delete;
    NativeOutput &operator=(const NativeOutput &) = delete;

    CRYPT_INTEGER_BLOB *blob() { return &m_blob; }

private:
    CRYPT_INTEGER_BLOB m_blob {};
};

bool callCrypt(ProtectionDirection direction, CRYPT_INTEGER_BLOB *input, CRYPT_INTEGER_BLOB *output)
{
    // Flags 0 bind the data to the current user; no prompt structure means no prompt.
    if (direction == ProtectionDirection::Protect)
        return CryptProtectData(input, nullptr, nullptr, nullptr, nullptr, 0, output) != FALSE;
    return CryptUnprotectData(input, nullptr, nullptr, nullptr, nullptr, 0, output) != FALSE;
}

} // namespace

std::optional<std::vector<unsigned char>> runProtectionStep(
    ProtectionDirection direction, std::span<const unsigned char> input)
{
    if (input.size() > MAXDWORD)
        return std::nullopt;
    try {
        NativeInput native(input);
        NativeOutput output;
        if (!callCrypt(direction, native.blob(), output.blob()))
            return std::nullopt;
        const unsigned char *data = output.blob()->pbData;
        return std::vector<unsigned char>(data, data + output.blob()->cbData);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}
