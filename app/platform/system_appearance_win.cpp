#include "app/platform/system_appearance.h"

#include "app/platform/window_theme.h"

// The registry's AppsUseLightTheme, read where the title bar reads it.
void readSystemScheme(std::function<void(SystemScheme)> answer)
{
    const std::optional<bool> dark = systemPrefersDark();
    answer(!dark ? SystemScheme::unknown : *dark ? SystemScheme::dark : SystemScheme::light);
}

void watchSystemScheme(QObject &, std::function<void(SystemScheme)>)
{
    // No notice reaches the app's colours here; the choice in the menu still switches them.
}
