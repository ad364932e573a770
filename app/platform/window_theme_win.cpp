/*
 * Reads the user's app colour mode from the registry and hands it to the desktop window manager as
 * a window attribute. The setting is read afresh on each call, so a change message needs only to
 * apply the theme again.
 */
#include "app/platform/window_theme.h"

#include <windows.h>

#include <dwmapi.h>

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers do not name.
constexpr DWORD immersiveDarkMode = 20;

} // namespace

std::optional<bool> systemPrefersDark()
{
    DWORD light = 0;
    DWORD size = sizeof(light);
    // A missing value or one of another type fails here and gives no answer.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
            L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return light == 0;
}

void applySystemTheme(std::uintptr_t window)
{
    const std::optional<bool> dark = systemPrefersDark();
    if (!dark)
        return;
    // The attribute is read as a four-byte BOOL, so the one-byte bool is widened first.
    const BOOL value = *dark;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window), immersiveDarkMode, &value, sizeof(value));
}

void followSystemTheme(std::uintptr_t window, const void *nativeMessage)
{
    const auto *message = static_cast<const MSG *>(nativeMessage);
    if (message->message == WM_DWMCOLORIZATIONCOLORCHANGED && message->hwnd == reinterpret_cast<HWND>(window))
        applySystemTheme(window);
}
