#pragma once

#include <optional>
#include <string>
#include <string_view>

// Standard Base64 with padding, as JSON bodies carry audio.
namespace base64 {

[[nodiscard]] std::string encode(std::string_view bytes);
// None unless the whole text is Base64 (no spaces or line breaks).
[[nodiscard]] std::optional<std::string> decode(std::string_view text);

} // namespace base64
