#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// At every normal start: when an installation is pending ("active.json" in the
// update root), the app does not open its screens but starts the updater on the
// pending plan and ends, or shows what stops it.
namespace installationHandoff {

// Starts a program with its arguments, detached; false when it could not start.
using StartDetached = std::function<bool(const QString &program, const QStringList &arguments)>;

[[nodiscard]] bool pending();

// Starts the updater of the pending attempt on its plan: none when it started, or
// the text of what stopped it. The pending installation is left as it is on disk.
QCoro::Task<std::optional<QString>> handOff(StartDetached start);

// The plain screen that says what needs doing, in place of the app.
void showErrorScreen(QWidget &window, const QString &error);

} // namespace installationHandoff
