#pragma once

#include "app/core/json.h"
#include "app/platform/system_appearance.h"
#include "app/ui/theme.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class LocalStore;
class QObject;

// The learner's choice of look, kept for this machine.
enum class ThemeChoice { system, light, dark };

// The data folder root's file that keeps the choice, beside the configuration.
inline const QString themeChoiceFile = QStringLiteral("appearance.json");
// The desktop's scheme as last read: a start that follows the system paints in it at once.
inline const QString systemSchemeFile = QStringLiteral("appearance-system.json");

// Dark when chosen, or when following a desktop that asks for dark; light otherwise.
[[nodiscard]] theme::Mode resolveTheme(ThemeChoice choice, SystemScheme system);

// Anything but a known choice follows the system.
[[nodiscard]] ThemeChoice themeChoiceFrom(const Json &preferences);
[[nodiscard]] Json themeChoiceJson(ThemeChoice choice);
// The menu's words for a choice.
[[nodiscard]] QString themeChoiceName(ThemeChoice choice);

// How the desktop's scheme is read: readSystemScheme, or a fake in tests.
using SchemeReader = std::function<void(std::function<void(SystemScheme)>)>;
// How changes of the desktop's scheme are heard while `context` lives: watchSystemScheme,
// a fake in tests, or nothing.
using SchemeWatcher = std::function<void(QObject &context, std::function<void(SystemScheme)>)>;

// The saved choice (following the system when it cannot be read) and, when it follows
// the system, the desktop's scheme as last read: the mode to start in, known without
// waiting for the desktop. The desktop is then asked, and an answer that differs is kept
// for the next start. Never throws.
QCoro::Task<theme::Mode> chooseTheme(std::shared_ptr<LocalStore> rootStore, SchemeReader readScheme);
