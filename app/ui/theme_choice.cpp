/*
 * Turns a saved preference and the desktop's colour scheme into the mode to start in.
 * chooseTheme() loads the preferences, themeChoiceFrom() reads the choice out of them, and the
 * desktop is asked only when that choice is to follow it. themeChoiceJson() writes the key and
 * words that themeChoiceFrom() reads, so the two must change together.
 */
#include "app/ui/theme_choice.h"

#include "app/core/one_shot.h"
#include "app/data/storage.h"

namespace {

constexpr const char *choiceKey = "theme";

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
    // An unknown scheme comes out light, since only an explicit dark counts.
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
    ThemeChoice choice = ThemeChoice::system;
    try {
        auto loading = rootStore->loadPreferences(themeChoiceFile);
        choice = themeChoiceFrom(co_await loading);
    } catch (...) {
        // An unreadable file is a look, not a reason to stop: follow the system.
    }
    // The scheme argument has no effect on an explicit choice, so unknown serves here and the
    // desktop is not asked.
    if (choice != ThemeChoice::system)
        co_return resolveTheme(choice, SystemScheme::unknown);
    OneShot<SystemScheme> scheme;
    // The callback gives to its own copy while the coroutine waits on the original, which relies
    // on copies of a OneShot sharing one state.
    readScheme([scheme](SystemScheme read) mutable { scheme.give(read); });
    const SystemScheme system = co_await scheme.wait();
    co_return resolveTheme(choice, system);
}
