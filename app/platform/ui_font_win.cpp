#include "app/platform/ui_font.h"

const char *uiFontFamily()
{
    return "Microsoft YaHei";
}

// Both ship with Windows; Microsoft YaHei has neither emoji nor Extension B.
std::span<const char *const> uiFallbackFontFamilies()
{
    static constexpr const char *families[] = { "Segoe UI Emoji", "SimSun-ExtB" };
    return families;
}
