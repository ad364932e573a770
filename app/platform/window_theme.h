#pragma once

#include <cstdint>
#include <optional>

// The title bar of a top-level window in the user's app colour mode. Only
// Windows draws the title bar itself; elsewhere the window manager follows the
// desktop's theme, and these do nothing.

// Whether the user chose the dark app mode; nothing when the setting cannot be read.
[[nodiscard]] std::optional<bool> systemPrefersDark();

// Gives the window (an HWND on Windows) a light or dark title bar; keeps the
// system's default frame when the setting cannot be read.
void applySystemTheme(std::uintptr_t window);

// Applies the theme again when a native message (an MSG on Windows) tells the
// window that the colours changed; the user may switch modes while the
// program runs.
void followSystemTheme(std::uintptr_t window, const void *nativeMessage);
