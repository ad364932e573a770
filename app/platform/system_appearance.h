#pragma once

#include <functional>

class QObject;

// What the desktop asks of apps: light, dark, or no choice that can be read.
enum class SystemScheme { unknown, light, dark };

// Reads the desktop's colour scheme and calls `answer` once, on the calling
// thread's event loop (or before returning, where the answer is at hand). Windows
// keeps the choice in the registry; Linux desktops publish it over the desktop
// portal, and GNOME also in its settings. Never throws.
void readSystemScheme(std::function<void(SystemScheme)> answer);

// Calls `changed` on the calling thread whenever the desktop's scheme changes while
// `context` lives. Linux desktops announce it over the desktop portal; on Windows the
// title bar follows by itself (window_theme.h) and the app's colours do not.
void watchSystemScheme(QObject &context, std::function<void(SystemScheme)> changed);
