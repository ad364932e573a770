#pragma once

#include "app/core/app_export.h"

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <memory>

// Where a key held for the whole desktop stands.
enum class ShortcutStatus { pending, registered, taken, unavailable };

struct ShortcutState final {
    ShortcutStatus status = ShortcutStatus::pending;
    // Why it is taken or unavailable, in words for the learner; empty otherwise.
    QString reason;
};

// One key combination that reaches the app from any application. Windows registers it as
// a hot key; Linux asks the desktop portal's global shortcuts, where the desktop has them.
class APP_EXPORT GlobalShortcut : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for `keys` in place of the key held so far (an empty sequence lets it go); the
    // answer comes with `stateChanged`, at once where it is at hand.
    virtual void bind(const QKeySequence &keys) = 0;
    [[nodiscard]] virtual ShortcutState state() const = 0;

Q_SIGNALS:
    void activated();
    void stateChanged();
};

// This system's global shortcut.
[[nodiscard]] APP_EXPORT std::unique_ptr<GlobalShortcut> systemGlobalShortcut();
