/*
 * Builds the header button's menu and carries a chosen look to the whole application. A click runs
 * _choose, which checks the entry, asks the desktop for its scheme if the choice follows it,
 * switches the theme, and saves last. _load restores the saved choice at the start, and the scheme
 * watcher reports later changes of the desktop to _systemChanged. Both coroutines can outlive the
 * button, so they look at a guarded pointer after waiting before they touch a member again.
 */
#include "app/teaching/study_page/appearance_menu.h"

#include "app/core/one_shot.h"
#include "app/data/storage.h"
#include "app/floating/floating_shortcut_dialog.h"
#include "app/teaching/study_page/answer_text_size.h"
#include "app/ui/line_icon.h"
#include "app/ui/message_bar.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPointer>

namespace {

// A circle, half filled: light and dark.
constexpr char contrastShape[] = R"(<circle cx="12" cy="12" r="8.5"/>)"
                                 R"(<path d="M12 3.5a8.5 8.5 0 0 1 0 17z" fill="@"/>)";

constexpr ThemeChoice choices[] = { ThemeChoice::system, ThemeChoice::light, ThemeChoice::dark };

QString choiceKey(ThemeChoice choice)
{
    return choice == ThemeChoice::light ? QStringLiteral("appearance-light")
        : choice == ThemeChoice::dark   ? QStringLiteral("appearance-dark")
                                        : QStringLiteral("appearance-system");
}

QString settledText(ThemeChoice choice)
{
    return QStringLiteral("外观已设为“%1”。").arg(themeChoiceName(choice));
}

QString textSizeText(int percent)
{
    return QStringLiteral("文字大小 %1 %").arg(percent);
}

const QString notKept = QStringLiteral("未能保存外观选择，请稍后再试。");

} // namespace

AppearanceButton::AppearanceButton(std::shared_ptr<LocalStore> rootStore, SchemeReader readScheme,
    SchemeWatcher watchScheme, QWidget *parent)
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
    // A tool button with a menu gets an arrow drawn by the style; this leaves the icon alone.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("appearance-menu"));
    menu->setAccessibleName(QStringLiteral("外观"));
    auto *group = new QActionGroup(menu);
    for (const ThemeChoice choice : choices) {
        QAction *action = menu->addAction(themeChoiceName(choice));
        action->setObjectName(choiceKey(choice));
        action->setCheckable(true);
        action->setData(int(choice));
        group->addAction(action);
        // Tied to triggered, which setChecked does not emit, so _check can mark an entry without
        // starting a new choice.
        connect(action, &QAction::triggered, this, [this, choice] { _choose(choice); });
    }
    setMenu(menu);
    _check(m_choice);
    // Without a watcher, later changes of the desktop go unnoticed. Without a store the menu stays
    // on following the system until a choice is made, and _choose then reports that it was not
    // kept.
    if (watchScheme)
        watchScheme(*this, [this](SystemScheme scheme) { _systemChanged(scheme); });
    if (m_rootStore)
        _load();
}

void AppearanceButton::showTextSize(AnswerTextSize &size)
{
    // Each call adds a whole section and points m_textSize at its label, so one call per button is
    // expected.
    menu()->addSeparator();
    m_textSize = menu()->addAction(textSizeText(size.percent()));
    m_textSize->setObjectName(QStringLiteral("appearance-text-size"));
    // It shows the size; the steps below change it.
    m_textSize->setEnabled(false);
    const auto step = [this, &size](const QString &key, const QString &text, QKeySequence keys,
                          void (AnswerTextSize::*change)()) {
        QAction *action = menu()->addAction(text);
        action->setObjectName(key);
        action->setShortcut(keys);
        // The page's own shortcuts take the keys; the menu only names them.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, &size, change);
    };
    step(QStringLiteral("appearance-text-larger"), QStringLiteral("放大文字"),
        QKeySequence(Qt::CTRL | Qt::Key_Plus), &AnswerTextSize::larger);
    step(QStringLiteral("appearance-text-smaller"), QStringLiteral("缩小文字"),
        QKeySequence(Qt::CTRL | Qt::Key_Minus), &AnswerTextSize::smaller);
    step(QStringLiteral("appearance-text-reset"), QStringLiteral("恢复默认大小"),
        QKeySequence(Qt::CTRL | Qt::Key_0), &AnswerTextSize::reset);
    // With the button as context, the connection ends when either the button or the size object
    // goes.
    connect(&size, &AnswerTextSize::changed, this,
        [this](int percent) { m_textSize->setText(textSizeText(percent)); });
}

void AppearanceButton::showFloatingShortcut(FloatingShortcut &shortcut)
{
    // The shortcut is captured by reference and used at each click, so it must live as long as the
    // menu entry.
    menu()->addSeparator();
    QAction *action = menu()->addAction(QStringLiteral("浮动助手快捷键…"));
    action->setObjectName(QStringLiteral("appearance-floating-shortcut"));
    connect(action, &QAction::triggered, this, [this, &shortcut] {
        auto *dialog = new FloatingShortcutDialog(shortcut, window());
        // open() returns at once, so the dialog has to free itself when it closes.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
}

void AppearanceButton::_systemChanged(SystemScheme scheme)
{
    // An unreadable answer is no reason to leave the look shown.
    if (m_choice == ThemeChoice::system && scheme != SystemScheme::unknown)
        theme::switchMode(*qApp, resolveTheme(ThemeChoice::system, scheme));
}

void AppearanceButton::_check(ThemeChoice choice)
{
    m_choice = choice;
    // This walks over the text size and shortcut entries too. They are not checkable, so no mark
    // appears on them.
    for (QAction *action : menu()->actions())
        action->setChecked(action->data().toInt() == int(choice));
}

QCoro::Task<> AppearanceButton::_load()
{
    const QPointer<AppearanceButton> guard(this);
    // A copy held by the coroutine keeps the store alive until the read ends, even if the button
    // is destroyed first.
    const std::shared_ptr<LocalStore> store = m_rootStore;
    ThemeChoice saved = ThemeChoice::system;
    try {
        auto loading = store->loadPreferences(themeChoiceFile);
        saved = themeChoiceFrom(co_await loading);
    } catch (...) {
        // Unreadable: shown as following the system, which is how the app started.
    }
    // A choice made while the file was being read wins over the saved one.
    if (!guard || m_touched)
        co_return;
    _check(saved);
    // The start painted the desktop's scheme as last read, so as not to wait for it; the
    // desktop's answer now shows at once where it differs.
    if (saved == ThemeChoice::system)
        m_readScheme([guard](SystemScheme scheme) {
            if (guard)
                guard->_systemChanged(scheme);
        });
}

QCoro::Task<> AppearanceButton::_choose(ThemeChoice choice)
{
    const QPointer<AppearanceButton> guard(this);
    m_touched = true;
    _check(choice);
    // Numbers the choices so that a slow scheme read can tell it is out of date. If following the
    // system takes ticket 1 and dark is picked during the read, dark takes ticket 2 and paints at
    // once; the first call then finds 1 against 2 and ends without painting or saving.
    const int ticket = ++m_ticket;
    SystemScheme system = SystemScheme::unknown;
    if (choice == ThemeChoice::system) {
        // Turns the reader's callback into something the coroutine can wait for.
        OneShot<SystemScheme> read;
        m_readScheme([read](SystemScheme scheme) mutable { read.give(scheme); });
        system = co_await read.wait();
        // A later choice has shown its own look meanwhile.
        if (!guard || ticket != m_ticket)
            co_return;
    }
    // Shown at once, kept or not: a choice that cannot be saved still holds until the app ends.
    theme::switchMode(*qApp, resolveTheme(choice, system));
    // Held locally so that the write can finish after the button is gone; only the notice and the
    // signal below need the button.
    const std::shared_ptr<LocalStore> store = m_rootStore;
    bool kept = false;
    if (store) {
        try {
            auto saving = store->savePreferences(themeChoiceFile, themeChoiceJson(choice));
            co_await saving;
            // Reached only when the write did not throw. With no store it stays false as well, and
            // the learner sees the same notice as after a failed write.
            kept = true;
        } catch (...) {
        }
    }
    if (!guard)
        co_return;
    showMessageBar(this, kept ? settledText(choice) : notKept, std::chrono::seconds(kept ? 5 : 4));
    Q_EMIT choiceSettled();
}
