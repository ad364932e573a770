/*
 * Picks the light or dark look at the start from two small preference files: the user's choice and
 * the desktop scheme last seen. chooseTheme reads both and decides without waiting for the
 * desktop. When the choice follows the system, keepSystemScheme asks the desktop in the background
 * and stores a changed answer for the next start. Missing or unexpected values fall back to
 * following the system and to an unknown scheme.
 */
#include "app/ui/theme_choice.h"

#include "app/core/one_shot.h"
#include "app/data/storage.h"

namespace {

constexpr const char *choiceKey = "theme";
constexpr const char *schemeKey = "scheme";

SystemScheme systemSchemeFrom(const Json &kept)
{
    const auto found = kept.is_object() ? kept.find(schemeKey) : kept.end();
    // The object test comes first, so that the iterator is read only when it points at an entry.
    if (!kept.is_object() || found == kept.end() || !found->is_string())
        return SystemScheme::unknown;
    const std::string &scheme = found->get_ref<const std::string &>();
    return scheme == "light" ? SystemScheme::light
        : scheme == "dark"   ? SystemScheme::dark
                             : SystemScheme::unknown;
}

// Unknown would be written as "light"; keepSystemScheme returns before it gets here with that
// value.
Json systemSchemeJson(SystemScheme scheme)
{
    Json kept = Json::object();
    kept[schemeKey] = scheme == SystemScheme::dark ? "dark" : "light";
    return kept;
}

// The parameters are taken by value so that the coroutine holds its own copies while it is
// suspended.
QCoro::Task<Json> loadOrEmpty(std::shared_ptr<LocalStore> rootStore, QString file)
{
    try {
        auto loading = rootStore->loadPreferences(file);
        co_return co_await loading;
    } catch (...) {
        // An unreadable file is a look, not a reason to stop.
        co_return Json::object();
    }
}

// Runs on by itself after the start has chosen its look: the desktop may take up to its
// time-outs to answer, or not at all.
QCoro::Task<> keepSystemScheme(
    std::shared_ptr<LocalStore> rootStore, SchemeReader readScheme, SystemScheme kept)
{
    OneShot<SystemScheme> scheme;
    readScheme([scheme](SystemScheme read) mutable { scheme.give(read); });
    const SystemScheme system = co_await scheme.wait();
    // An unknown answer leaves the scheme stored earlier in place, and an unchanged one needs no
    // write.
    if (system == SystemScheme::unknown || system == kept)
        co_return;
    try {
        auto saving = rootStore->savePreferences(systemSchemeFile, systemSchemeJson(system));
        co_await saving;
    } catch (...) {
        // Not kept: the next start asks again, and starts in the look it knew before.
    }
}

} // namespace

theme::Mode resolveTheme(ThemeChoice choice, SystemScheme system)
{
    switch (choice) {
    case ThemeChoice::light:
        return theme::Mode::light;
    case ThemeChoice::dark:
        return theme::Mode::dark;
    case ThemeChoice::system:
        break;
    }
    // An unknown scheme, as on a first start, gives light.
    return system == SystemScheme::dark ? theme::Mode::dark : theme::Mode::light;
}

ThemeChoice themeChoiceFrom(const Json &preferences)
{
    const auto found = preferences.is_object() ? preferences.find(choiceKey) : preferences.end();
    if (!preferences.is_object() || found == preferences.end() || !found->is_string())
        return ThemeChoice::system;
    const std::string &choice = found->get_ref<const std::string &>();
    return choice == "light" ? ThemeChoice::light
        : choice == "dark"   ? ThemeChoice::dark
                             : ThemeChoice::system;
}

Json themeChoiceJson(ThemeChoice choice)
{
    const char *name = choice == ThemeChoice::light ? "light"
        : choice == ThemeChoice::dark               ? "dark"
                                                    : "system";
    Json preferences = Json::object();
    preferences[choiceKey] = name;
    return preferences;
}

QString themeChoiceName(ThemeChoice choice)
{
    switch (choice) {
    case ThemeChoice::light:
        return QStringLiteral("浅色");
    case ThemeChoice::dark:
        return QStringLiteral("深色");
    case ThemeChoice::system:
        break;
    }
    return QStringLiteral("跟随系统");
}

QCoro::Task<theme::Mode> chooseTheme(std::shared_ptr<LocalStore> rootStore, SchemeReader readScheme)
{
    // Both files at once: the start waits for them.
    auto loadingChoice = loadOrEmpty(rootStore, themeChoiceFile);
    auto loadingKept = loadOrEmpty(rootStore, systemSchemeFile);
    const ThemeChoice choice = themeChoiceFrom(co_await loadingChoice);
    const SystemScheme kept = systemSchemeFrom(co_await loadingKept);
    // An explicit choice decides alone: the desktop is not asked and the stored scheme stays as it
    // is.
    if (choice != ThemeChoice::system)
        co_return resolveTheme(choice, SystemScheme::unknown);
    // Not awaited, so the start goes on with the kept scheme. If light was kept and the desktop
    // now reports dark, this start is light and the next one dark.
    keepSystemScheme(rootStore, std::move(readScheme), kept);
    co_return resolveTheme(choice, kept);
}
