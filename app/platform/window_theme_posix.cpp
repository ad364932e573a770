/*
 * Reports no colour mode and ignores both requests to apply one.
 */
#include "app/platform/window_theme.h"

std::optional<bool> systemPrefersDark()
{
    return std::nullopt;
}

void applySystemTheme(std::uintptr_t) { }

void followSystemTheme(std::uintptr_t, const void *) { }
