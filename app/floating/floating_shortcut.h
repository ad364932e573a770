#pragma once

#include "app/core/app_export.h"
#include "app/platform/global_shortcut.h"

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class LocalStore;

// The data folder root's file that keeps the key, beside the look.
inline const QString floatingShortcutFile = QStringLiteral("floating-shortcut.json");

// The key that shows or hides the floating assistant from any application: kept for this
// machine in the root store, asked of the system at start and whenever the learner picks
// another, and told plainly where the system does not give it.
class APP_EXPORT FloatingShortcut final : public QObject {
    Q_OBJECT
public:
    FloatingShortcut(std::shared_ptr<LocalStore> rootStore, std::unique_ptr<GlobalShortcut> shortcut,
        QObject *parent = nullptr);
    ~FloatingShortcut() override;

    [[nodiscard]] static QKeySequence defaultKeys();

    // The key chosen; the default until the saved one is read.
    [[nodiscard]] QKeySequence keys() const { return m_keys; }
    [[nodiscard]] ShortcutState state() const { return m_shortcut->state(); }
    // The state in one line for the learner: "已注册：Ctrl+Alt+Space", or why not.
    [[nodiscard]] QString stateText() const;

    // Reads the saved key (the default when there is none or it cannot be read) and asks for it.
    QCoro::Task<> load();
    // Asks for `keys` and keeps them; fails, saying so, when they cannot be kept. An empty
    // sequence is the default again.
    QCoro::Task<> choose(QKeySequence keys);

Q_SIGNALS:
    // The key was pressed, wherever the learner was.
    void activated();
    // The key or its state changed.
    void changed();

private:
    void _bind(QKeySequence keys);

    std::shared_ptr<LocalStore> m_rootStore;
    std::unique_ptr<GlobalShortcut> m_shortcut;
    QKeySequence m_keys;
    bool m_touched = false; // a late load no longer applies
};
