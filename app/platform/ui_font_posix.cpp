#include "app/platform/ui_font.h"

// Debian's fonts-noto-cjk; Qt falls back through fontconfig when it is missing.
const char *uiFontFamily()
{
    return "Noto Sans CJK SC";
}

// Debian's fonts-noto-color-emoji and fonts-hanazono (HanaMinB holds the
// supplementary ideographic plane).
std::span<const char *const> uiFallbackFontFamilies()
{
    static constexpr const char *families[] = { "Noto Color Emoji", "HanaMinB" };
    return families;
}
