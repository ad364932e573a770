#pragma once

#include <functional>

// What the desktop asks of apps: light, dark, or no choice that can be read.
enum class SystemScheme { unknown, light, dark };

// Reads the desktop's colour scheme and calls `answer` once, on the calling
// thread's event loop (or before returning, where the answer is at hand). Windows
// keeps the choice in the registry; Linux desktops publish it over the desktop
// portal, and GNOME also in its settings. Never throws.
void readSystemScheme(std::function<void(SystemScheme)> answer);
