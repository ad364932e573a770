#pragma once

#include <QString>
#include <QStringList>

// Starts the updater (or any program) on its own: detached, not waited for, with no
// standard stream of this process attached, so it lives on when the app ends.
// False when it could not be started.
[[nodiscard]] bool startDetachedProgram(const QString &program, const QStringList &arguments);
