/*
 * Offers the three appearance choices in a header menu and stores the one picked. The saved choice
 * is read in the background and ticked unless the learner has picked one first. A pick is ticked,
 * then saved, then compared with the look in use to decide which message to show. Each outcome
 * ends with the same signal, unless the button is destroyed while a step is still pending.
 */
#include "app/teaching/study_page/appearance_menu.h"

#include "app/core/one_shot.h"
#include "app/data/storage.h"
#include "app/ui/line_icon.h"
#include "app/ui/message_bar.h"

#include <QActionGroup>
#include <QMenu>
#include <QPointer>

namespace {

// A circle, half filled: light and dark.
constexpr char contrastShape[] = R"(<circle cx="12" cy="12" r="8.5"/>)"
                                 R"(<path d="M12 3.5a8.5 8.5 0 0 1 0 17z" fill="@"/>)";

// Also the order of the menu entries.
constexpr ThemeChoice choices[] = { ThemeChoice::system, ThemeChoice::light, ThemeChoice::dark };

QString choiceKey(ThemeChoice choice)
{
    return choice == ThemeChoice::light ? QStringLiteral("appearance-light")
        : choice == ThemeChoice::dark   ? QStringLiteral("appearance-dark")
                                        : QStringLiteral("appearance-system");
}

QString settledText(ThemeChoice choice, bool restart)
{
    const QString chosen = QStringLiteral("外观已设为“%1”").arg(themeChoiceName(choice));
    return restart ? chosen + QStringLiteral("，重新启动揉按学堂后生效。") : chosen + QStringLiteral("。");
}

const QString notKept = QStringLiteral("未能保存外观选择，请稍后再试。");

} // namespace

AppearanceButton::AppearanceButton(
    std::shared_ptr<LocalStore> rootStore, SchemeReader readScheme, QWidget *parent)
    : QToolButton(parent)
    , m_rootStore(std::move(rootStore))
    , m_readScheme(std::move(readScheme))
{
    setObjectName(QStringLiteral("appearance"));
    setToolTip(QStringLiteral("外观"));
    setAccessibleName(QStringLiteral("外观"));
    setIcon(lineIcon(contrastShape, QColor(theme::darkGreen)));
    setIconSize(QSize(22, 22));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
    setPopupMode(QToolButton::InstantPopup);
    // The button opens its menu on a plain click, so the small arrow is hidden.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("appearance-menu"));
    menu->setAccessibleName(QStringLiteral("外观"));
    auto *group = new QActionGroup(menu);
    for (const ThemeChoice choice : choices) {
        QAction *action = menu->addAction(themeChoiceName(choice));
        action->setObjectName(choiceKey(choice));
        action->setCheckable(true);
        // The tick is set by comparing this number with the choice, so both sides must use the
        // same cast.
        action->setData(int(choice));
        group->addAction(action);
        // Connected to triggered, which setChecked does not emit. With toggled, ticking the saved
        // choice on loading would count as a pick and be saved again.
        connect(action, &QAction::triggered, this, [this, choice] { _choose(choice); });
    }
    setMenu(menu);
    // Needs the menu to be attached already, because the actions are found through it.
    _check(m_choice);
    if (m_rootStore)
        _load();
}

void AppearanceButton::_check(ThemeChoice choice)
{
    m_choice = choice;
    for (QAction *action : menu()->actions())
        action->setChecked(action->data().toInt() == int(choice));
}

QCoro::Task<> AppearanceButton::_load()
{
    const QPointer<AppearanceButton> guard(this);
    // A reference of its own keeps the store alive while the read is pending, even if the button
    // is destroyed.
    const std::shared_ptr<LocalStore> store = m_rootStore;
    ThemeChoice saved = ThemeChoice::system;
    try {
        auto loading = store->loadPreferences(themeChoiceFile);
        saved = themeChoiceFrom(co_await loading);
    } catch (...) {
        // Unreadable: shown as following the system, which is how the app started.
    }
    // A pick made during the read wins over the older saved choice.
    if (guard && !m_touched)
        _check(saved);
}

QCoro::Task<> AppearanceButton::_choose(ThemeChoice choice)
{
    const QPointer<AppearanceButton> guard(this);
    // Marked before the first suspension, so a read still under way cannot move the tick back.
    m_touched = true;
    _check(choice);
    const std::shared_ptr<LocalStore> store = m_rootStore;
    bool kept = false;
    if (store) {
        try {
            auto saving = store->savePreferences(themeChoiceFile, themeChoiceJson(choice));
            co_await saving;
            kept = true;
        } catch (...) {
        }
    }
    // The save has run its course by now; only the message and the signal need the button.
    if (!guard)
        co_return;
    if (!kept) {
        showMessageBar(this, notKept, std::chrono::seconds(4));
        Q_EMIT choiceSettled();
        co_return;
    }
    // The system's scheme matters only when following it, so for light and dark it stays unknown
    // and is not asked for.
    SystemScheme system = SystemScheme::unknown;
    if (choice == ThemeChoice::system) {
        // Turns the reader's callback into something to await. The callback holds its own copy of
        // the one-shot.
        OneShot<SystemScheme> read;
        m_readScheme([read](SystemScheme scheme) mutable { read.give(scheme); });
        system = co_await read.wait();
        if (!guard)
            co_return;
    }
    // Compares results, not choices: with the light look in use, following a system that resolves
    // to light needs no restart, while picking dark does.
    const bool restart = resolveTheme(choice, system) != theme::mode();
    showMessageBar(this, settledText(choice, restart), std::chrono::seconds(5));
    Q_EMIT choiceSettled();
}
