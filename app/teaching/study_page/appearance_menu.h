#pragma once

#include "app/core/app_export.h"
#include "app/ui/theme_choice.h"

#include <QToolButton>

#include <memory>

class AnswerTextSize;
class FloatingShortcut;
class LocalStore;
class QAction;

// The header's 外观 button: follow the system, light or dark, kept for this machine in
// the data folder's root store and shown at once in every open window; while it follows
// the system, a change of the desktop's scheme shows too. The menu also shows the answer
// text size in use and steps it.
class APP_EXPORT AppearanceButton final : public QToolButton {
    Q_OBJECT
public:
    AppearanceButton(std::shared_ptr<LocalStore> rootStore, SchemeReader readScheme,
        SchemeWatcher watchScheme, QWidget *parent = nullptr);

    // The choice the menu shows; following the system until the saved one is read.
    [[nodiscard]] ThemeChoice choice() const { return m_choice; }

    // Adds the answer text size of the page to the menu.
    void showTextSize(AnswerTextSize &size);
    // Adds the floating assistant's global key to the menu, opening its settings.
    void showFloatingShortcut(FloatingShortcut &shortcut);

Q_SIGNALS:
    // A choice has been shown and saved (or failed to be), and the learner told.
    void choiceSettled();

private:
    void _check(ThemeChoice choice);
    void _systemChanged(SystemScheme scheme);
    QCoro::Task<> _load();
    QCoro::Task<> _choose(ThemeChoice choice);

    std::shared_ptr<LocalStore> m_rootStore;
    SchemeReader m_readScheme;
    ThemeChoice m_choice = ThemeChoice::system;
    bool m_touched = false;
    int m_ticket = 0; // of the latest choice
    QAction *m_textSize = nullptr;
};
