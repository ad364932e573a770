#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Randomness and hashing, all from libsodium.
namespace crypto {

// Must run once before anything else here; false when libsodium cannot start.
[[nodiscard]] bool start();
// A UUID version 4 in lower-case hexadecimal with hyphens (36 characters).
[[nodiscard]] std::string newUuid();
// 32 random bytes as 64 lower-case hexadecimal digits.
[[nodiscard]] std::string newToken();
[[nodiscard]] std::string sha256Hex(std::string_view bytes);
// Argon2id with the interactive limits, in libsodium's self-describing text form.
[[nodiscard]] std::string hashPassword(std::string_view password);
[[nodiscard]] bool verifyPassword(const std::string &hash, std::string_view password);
// Uniform in [0, bound).
[[nodiscard]] std::uint32_t randomBelow(std::uint32_t bound);

} // namespace crypto
