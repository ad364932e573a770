#pragma once

#include "app/core/app_export.h"
#include "app/ui/theme_choice.h"

#include <QToolButton>

#include <memory>

class LocalStore;

// The header's 外观 button: follow the system, light or dark, kept for this machine
// in the data folder's root store. Screens take their colours when they are built,
// so a choice that changes the look shows from the next start, and the learner is
// told so.
class APP_EXPORT AppearanceButton final : public QToolButton {
    Q_OBJECT
public:
    AppearanceButton(
        std::shared_ptr<LocalStore> rootStore, SchemeReader readScheme, QWidget *parent = nullptr);

    // The choice the menu shows; following the system until the saved one is read.
    [[nodiscard]] ThemeChoice choice() const { return m_choice; }

Q_SIGNALS:
    // A choice has been saved (or failed to be) and the learner told what follows.
    void choiceSettled();

private:
    void _check(ThemeChoice choice);
    QCoro::Task<> _load();
    QCoro::Task<> _choose(ThemeChoice choice);

    std::shared_ptr<LocalStore> m_rootStore;
    SchemeReader m_readScheme;
    ThemeChoice m_choice = ThemeChoice::system;
    bool m_touched = false;
};
