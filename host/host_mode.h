#pragma once

#include <QStringList>

#include <string>

// The arguments that go on to the app, unchanged and in order, without the program.
[[nodiscard]] QStringList hostArguments(int argc, char **argv);

// One process per mode: the microphone check window runs beside the app, and
// each of the two runs once.
[[nodiscard]] std::string instanceLockName(const QStringList &arguments);
