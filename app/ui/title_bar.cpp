#include "app/ui/title_bar.h"

#include "app/ui/line_icon.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>

namespace {

// A 24-unit arrow pointing left.
constexpr char backArrow[] = R"(<path d="M19 12H5M11 6l-6 6 6 6"/>)";

QToolButton *backButton(const QString &key)
{
    auto *back = new QToolButton;
    back->setObjectName(key);
    back->setAccessibleName(QStringLiteral("返回"));
    back->setToolTip(QStringLiteral("返回"));
    back->setText(QStringLiteral("←"));
    back->setIcon(lineIcon(backArrow, QColor(theme::darkGreen)));
    back->setIconSize(QSize(22, 22));
    back->setToolButtonStyle(Qt::ToolButtonIconOnly);
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(40, 40);
    theme::setSheet(*back,
        QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                       "QToolButton:hover, QToolButton:focus { background: #E8F2EC; }"
                       "QToolButton:pressed { background: %1; }")
            .arg(theme::primaryContainer.name()));
    return back;
}

} // namespace

TitleBar::TitleBar(const QString &prefix, const QString &title, Back back, QWidget *parent)
    : QWidget(parent)
    , m_actions(new QHBoxLayout)
{
    const QString barKey = prefix + QStringLiteral("-title-bar");
    setObjectName(barKey);
    setAttribute(Qt::WA_StyledBackground);
    theme::setSheet(*this,
        QStringLiteral("QWidget#%1 { background: white; border-bottom: 1px solid %2; }")
            .arg(barKey, theme::outline.name()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    // The same height with or without a back button, so pages line up when they change.
    row->setContentsMargins(back == Back::shown ? 12 : 24, 8, 24, 8);
    row->setSpacing(8);
    if (back == Back::shown) {
        QToolButton *button = backButton(prefix + QStringLiteral("-back"));
        connect(button, &QToolButton::clicked, this, &TitleBar::backRequested);
        row->addWidget(button);
        m_back = button;
        // A shortcut of the window, not of the bar: the focus is usually in the page below it.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(escape, &QShortcut::activated, this, &TitleBar::backRequested);
    }
    QLabel *heading = makeLabel(title, 14, true, QColor(theme::darkGreen));
    heading->setObjectName(prefix + QStringLiteral("-title"));
    heading->setMinimumHeight(40);
    row->addWidget(heading, 1);
    row->addLayout(m_actions);
}

// Actions come in later (the update button), after the page's controls in the focus
// chain; they are moved up to where they stand on screen. A child is polished once
// it is in the bar's layout.
void TitleBar::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    if (event->type() != QEvent::ChildPolished)
        return;
    QWidget *previous = m_back;
    for (int index = 0; index < m_actions->count(); ++index) {
        QWidget *action = m_actions->itemAt(index)->widget();
        if (!action)
            continue;
        if (previous)
            setTabOrder(previous, action);
        previous = action;
    }
}
