/*
 * Lets the learner change the global key and shows how the system answered. Each finished entry is
 * applied immediately, so there is nothing to confirm or cancel at the end. All display goes
 * through one refresh step, run at opening, on each change of the shortcut and after each choice,
 * which reads the shortcut's current state instead of tracking its own.
 */
#include "app/floating/floating_shortcut_dialog.h"

#include "app/core/failures.h"
#include "app/floating/floating_shortcut.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/dialog_parts.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

FloatingShortcutDialog::FloatingShortcutDialog(FloatingShortcut &shortcut, QWidget *parent)
    : QDialog(parent)
    , m_shortcut(shortcut)
    , m_keys(new QKeySequenceEdit(shortcut.keys()))
    , m_state(makeLabel(QString(), 11, false))
{
    QVBoxLayout *column
        = dialogParts::column(this, QStringLiteral("floating-shortcut"), QStringLiteral("浮动助手快捷键"));
    dialogParts::addNote(column, QStringLiteral("在任何程序中按下这个快捷键，即可显示或隐藏浮动助手。"));
    m_keys->setObjectName(QStringLiteral("floating-shortcut-keys"));
    m_keys->setClearButtonEnabled(true);
    dialogParts::addLabelled(column, QStringLiteral("快捷键（点此后按下新的组合）"), m_keys);
    m_state->setObjectName(QStringLiteral("floating-shortcut-state"));
    m_state->setWordWrap(true);
    column->addWidget(m_state);

    QPushButton *reset = textButton(QStringLiteral("恢复默认"));
    reset->setObjectName(QStringLiteral("floating-shortcut-default"));
    QPushButton *done = filledButton(QStringLiteral("完成"));
    done->setObjectName(QStringLiteral("floating-shortcut-done"));
    // Push buttons in a QDialog are auto-default, so Enter pressed in the dialog could otherwise
    // trigger one of them.
    for (QPushButton *button : { reset, done })
        button->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addWidget(reset);
    row->addStretch(1);
    row->addWidget(done);
    column->addSpacing(8);
    column->addLayout(row);

    // The edit takes one chord and is done with it; the system is asked at once.
    connect(m_keys, &QKeySequenceEdit::editingFinished, this, [this] { _choose(m_keys->keySequence()); });
    // An empty sequence stands for the default key; the refresh then writes that key into the
    // edit.
    connect(reset, &QPushButton::clicked, this, [this] { _choose(QKeySequence()); });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // The system's answer can arrive after the choice was made, for example when pending turns
    // into registered.
    connect(&m_shortcut, &FloatingShortcut::changed, this, &FloatingShortcutDialog::_show);
    _show();
}

FloatingShortcutDialog::~FloatingShortcutDialog()
{
    // The key edit loses its focus while the dialog is taken apart, and would choose again
    // on a dialog that is no longer one.
    m_keys->disconnect(this);
}

QCoro::Task<> FloatingShortcutDialog::_choose(QKeySequence keys)
{
    const QPointer<FloatingShortcutDialog> guard(this);
    // Cleared first because choosing binds the key and emits a change at once, and the refresh
    // that causes would still show the old failure.
    m_failure.clear();
    try {
        auto choosing = m_shortcut.choose(std::move(keys));
        co_await choosing;
    } catch (...) {
        if (guard)
            m_failure = failureText(std::current_exception());
    }
    // A failed save emits no change of its own, so the failure text appears only through this
    // call.
    if (guard)
        _show();
}

void FloatingShortcutDialog::_show()
{
    // The edit can hold something other than what was taken: after "Ctrl+K, Ctrl+C" the shortcut
    // keeps Ctrl+K, which is written back here. Setting it from code does not emit
    // editingFinished, so no new choice starts.
    if (m_keys->keySequence() != m_shortcut.keys())
        m_keys->setKeySequence(m_shortcut.keys());
    const ShortcutStatus status = m_shortcut.state().status;
    // Pending is not trouble and stays green. A failed save is, even if the system registered the
    // key, and its text takes the place of the state.
    const bool trouble
        = !m_failure.isEmpty() || status == ShortcutStatus::taken || status == ShortcutStatus::unavailable;
    m_state->setText(m_failure.isEmpty() ? m_shortcut.stateText() : m_failure);
    QPalette palette = m_state->palette();
    palette.setColor(QPalette::WindowText, QColor(trouble ? theme::error : theme::darkGreen));
    m_state->setPalette(palette);
}
