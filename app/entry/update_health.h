#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class LocalStore;

// The updater starts the newly installed program with "--update-health FILE ID" to
// learn whether it can read every piece of stored data before it keeps the
// installation. The exit code answers: 0 healthy (and FILE written), 2 arguments
// in the wrong form, 3 anything that failed.
namespace updateHealth {

inline constexpr int healthy = 0;
inline constexpr int wrongArguments = 2;
inline constexpr int failed = 3;

// Reads the root store's history, configuration and saved session, checks the health
// file's path for links, reads every account's history, and then writes the health
// file. The exit code of the check.
QCoro::Task<int> check(QString healthFile, QString updateId, std::shared_ptr<LocalStore> rootStore);

} // namespace updateHealth
