#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

enum class ProtectionDirection { Protect, Unprotect };

// Protects bytes for the current user of this computer, or reverses that.
// Returns nothing when the step fails for any reason (no key, wrong user,
// tampered or truncated data); the caller reports one failure for all.
[[nodiscard]] std::optional<std::vector<unsigned char>> runProtectionStep(
    ProtectionDirection direction, std::span<const unsigned char> input);
