#pragma once

#include <QFunctionPointer>

// The entry named `entry` of the module `fileName` that lies beside the app library.
// Modules hold what a start does not need (Poppler, QtMultimedia and the libraries they
// bring); each is loaded on first use and never unloaded, as the objects it makes run its
// code. Null, with a warning, when the module cannot be loaded.
[[nodiscard]] QFunctionPointer moduleEntry(const char *fileName, const char *entry);
