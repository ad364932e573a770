#pragma once

#include <optional>
#include <string>

// One line from standard input without its line end; none at end of input. When standard
// input is a terminal, `prompt` goes to standard error and the typed text is not echoed.
[[nodiscard]] std::optional<std::string> readSecretLine(const char *prompt);
