/*
 * Wraps libsodium's random source, SHA-256 and password hashing in functions that return plain
 * strings and numbers. Identifiers, tokens and digests are filled as raw bytes and then pass
 * through one hexadecimal helper, while password hashes stay in the library's own text form.
 */
#include "service/core/crypto.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace crypto {

namespace {

template<std::size_t N> std::string hex(const std::array<unsigned char, N> &bytes)
{
    // The extra character holds the terminating zero that libsodium writes; the returned string
    // leaves it out.
    std::array<char, N * 2 + 1> text {};
    sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
    return std::string(text.data(), N * 2);
}

} // namespace

bool start()
{
    // sodium_init gives 1 when it has already run, so a repeated start also succeeds.
    return sodium_init() >= 0;
}

std::string newUuid()
{
    std::array<unsigned char, 16> bytes {};
    randombytes_buf(bytes.data(), bytes.size());
    // The high half of byte 6 becomes 4, the version digit; a random 0xB7 turns into 0x47.
    bytes[6] = static_cast<unsigned char>(0x40 | (bytes[6] & 0x0F));
    // The top two bits become 10, the UUID variant, so this digit is 8, 9, a or b.
    bytes[8] = static_cast<unsigned char>(0x80 | (bytes[8] & 0x3F));
    const std::string digits = hex(bytes);
    return digits.substr(0, 8) + '-' + digits.substr(8, 4) + '-' + digits.substr(12, 4) + '-'
        + digits.substr(16, 4) + '-' + digits.substr(20);
}

std::string newToken()
{
    std::array<unsigned char, 32> bytes {};
    randombytes_buf(bytes.data(), bytes.size());
    return hex(bytes);
}

std::string sha256Hex(std::string_view bytes)
{
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest {};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    return hex(digest);
}

std::string hashPassword(std::string_view password)
{
    std::array<char, crypto_pwhash_STRBYTES> hash {};
    if (crypto_pwhash_str_alg(hash.data(), password.data(), password.size(),
            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
            crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return std::string(hash.data());
}

bool verifyPassword(const std::string &hash, std::string_view password)
{
    // The hash text carries its own salt and cost settings, so hashes made with other limits still
    // verify.
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::uint32_t randomBelow(std::uint32_t bound)
{
    return randombytes_uniform(bound);
}

} // namespace crypto
