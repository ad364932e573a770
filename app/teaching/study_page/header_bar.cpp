/*
 * Lays out one row of logo, titles, status chip and buttons, and drops parts when the width runs
 * short. A resize and a layout request both lead to fitTo, which tries the steps of Fit in order
 * with widthFor and hands the chosen one to apply. widthFor pays no heed to what apply has hidden,
 * so the same width and the same buttons give the same step again. setReady and setBusy only
 * change the chip's icon and the settings button.
 */
#include "app/teaching/study_page/header_bar.h"

#include "app/ui/line_icon.h"
#include "app/ui/page_icons.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The layout is built with these values and widthFor adds them up again, so a size changed in one
// place only would make the fit wrong.
constexpr int logoSize = 44;
constexpr int margin = 20;
constexpr int spacing = 10;
constexpr int tightSpacing = 2;

// One line, never wrapped: a narrow header leaves parts out instead.
QLabel *titleLabel(const QString &text, int pointSize, bool bold, const QColor &colour = QColor())
{
    QLabel *label = makeLabel(text, pointSize, bold, colour);
    label->setWordWrap(false);
    return label;
}

// The spa lotus, white on the app green, in a rounded square.
QLabel *logoTile()
{
    QPixmap tile(logoSize * 2, logoSize * 2); // drawn at twice the size, sharp at 200 %
    tile.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap gets its ratio and goes to the label.
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(theme::seed.fill()));
        painter.drawRoundedRect(tile.rect(), 24, 24);
        // Measured in the tile's 88 pixels: the lotus gets 88 - 2 * 18 = 52 of them, shown as 26
        // at the ratio set below.
        const int inset = 18;
        pageIcon(PageIcon::lotus, Qt::white)
            .paint(&painter, tile.rect().adjusted(inset, inset, -inset, -inset));
    }
    tile.setDevicePixelRatio(2);
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("logo"));
    label->setPixmap(tile);
    label->setFixedSize(logoSize, logoSize);
    label->setAccessibleName(QStringLiteral("揉按学堂标志"));
    return label;
}

QToolButton *headerButton(PageIcon icon, const QString &tip)
{
    auto *button = new QToolButton;
    button->setIcon(pageIcon(icon, QColor(theme::darkGreen)));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(40, 40);
    return button;
}

} // namespace

// The parts are made without a parent; adding them to the layouts below gives them one, and with
// it their owner.
HeaderBar::HeaderBar(QWidget *parent)
    : QFrame(parent)
    , m_logo(logoTile())
    , m_subtitle(titleLabel(QStringLiteral("专业按摩教学 AI"), 12, false, QColor(theme::mutedText)))
    , m_title(titleLabel(QStringLiteral("揉按学堂"), 22, true))
    , m_status(new QFrame)
    , m_statusText(titleLabel(QStringLiteral("云端教学"), 11, false, QColor(theme::onPrimaryContainer)))
    , m_statusIcon(new QLabel)
    , m_references(headerButton(PageIcon::bookShelf, QStringLiteral("参考资料")))
    , m_actionPlace(new QHBoxLayout)
    , m_settings(headerButton(PageIcon::gear, QStringLiteral("账号管理")))
{
    setObjectName(QStringLiteral("header"));
    theme::setSheet(
        *this, QStringLiteral("#header { background: white; border-bottom: 1px solid #E1E8E4; }"));
    // The window may be narrower than everything here: the header leaves parts out (fitTo)
    // and never holds the window wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    m_title->setObjectName(QStringLiteral("header-title"));
    m_subtitle->setObjectName(QStringLiteral("header-subtitle"));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);

    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAccessibleName(QStringLiteral("云端教学"));
    m_status->setToolTip(QStringLiteral("云端教学"));
    theme::setSheet(*m_status, QStringLiteral("#status { background: #D3EDE6; border-radius: 14px; }"));
    // As high as with its label, so the rounding holds when it shows only the icon.
    m_status->setMinimumHeight(28);
    auto *statusLayout = new QHBoxLayout(m_status);
    statusLayout->setContentsMargins(10, 4, 12, 4);
    statusLayout->setSpacing(6);
    statusLayout->addWidget(m_statusIcon);
    statusLayout->addWidget(m_statusText);

    m_references->setObjectName(QStringLiteral("references"));
    connect(m_references, &QToolButton::clicked, this, &HeaderBar::referencesRequested);
    m_settings->setObjectName(QStringLiteral("settings"));
    connect(m_settings, &QToolButton::clicked, this, &HeaderBar::settingsRequested);

    auto *layout = new QHBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(margin, 10, margin, 10);
    layout->setSpacing(spacing);
    layout->addWidget(m_logo);
    layout->addLayout(titles);
    layout->addStretch(1);
    layout->addWidget(m_status, 0, Qt::AlignVCenter);
    layout->addWidget(m_references);
    m_actionPlace->setSpacing(spacing);
    layout->addLayout(m_actionPlace);
    layout->addWidget(m_settings);
    // m_ready is still empty, which equals neither true nor false, so this call gets past the
    // early return and draws the first icon.
    setReady(false);
}

bool HeaderBar::event(QEvent *event)
{
    const bool handled = QFrame::event(event);
    // Buttons come and go in the action place (the history button follows the width).
    if (event->type() == QEvent::LayoutRequest)
        fitTo(width());
    return handled;
}

void HeaderBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    fitTo(event->size().width());
}

// The fullest header that fits; the narrowest one when none does.
void HeaderBar::fitTo(int width)
{
    // The steps are tried in the enum's order. If full needs 600 and chipIconOnly 540, a width of
    // 560 gives chipIconOnly. The check against noChip stops the cast from running past the last
    // step, so a step added after it must take its place here.
    Fit fit = Fit::full;
    while (fit != Fit::noChip && widthFor(fit) > width)
        fit = Fit(int(fit) + 1);
    apply(fit);
}

// Summed from the parts' own sizes, so that trying a fit changes nothing on screen.
int HeaderBar::widthFor(Fit fit) const
{
    // Each comparison reads "this part is still there": it stays until its own step is reached. At
    // noLogo the chip's label, the subtitle and the logo are gone while the gap is still 10; from
    // tightButtons on it is 2.
    const int gap = fit < Fit::tightButtons ? spacing : tightSpacing;
    int total = 2 * margin;
    if (fit < Fit::noLogo)
        total += logoSize + gap;
    // The two titles share a column as wide as the wider one, so dropping the subtitle gains room
    // only when it is wider than the title. The column brings no gap of its own; each other part
    // adds one.
    total
        += std::max(m_title->sizeHint().width(), fit < Fit::noSubtitle ? m_subtitle->sizeHint().width() : 0);
    if (fit < Fit::noChip) {
        // The chip's insets are read from its layout, so they can change there without a change
        // here. The icon alone needs one gap, both insets and its own width; the label adds the
        // inner spacing and its text.
        const QMargins inside = m_status->layout()->contentsMargins();
        total += gap + inside.left() + m_statusIcon->sizeHint().width() + inside.right();
        if (fit < Fit::chipIconOnly)
            total += m_status->layout()->spacing() + m_statusText->sizeHint().width();
    }
    QList<QWidget *> buttons { m_references, m_settings };
    for (int index = 0; index < m_actionPlace->count(); ++index) {
        // Items without a widget are passed over, and hidden buttons take no room. isHidden also
        // answers rightly before the window is first shown, when no button is visible yet.
        if (QWidget *button = m_actionPlace->itemAt(index)->widget(); button && !button->isHidden())
            buttons << button;
    }
    // A fixed size does not alter the size hint: a button with a hint of 30 fixed at 40 must count
    // as 40.
    for (QWidget *button : buttons)
        total += gap + std::max(button->sizeHint().width(), button->minimumWidth());
    return total;
}

// The conditions must match those in widthFor, or the header would show something other than what
// was measured.
void HeaderBar::apply(Fit fit)
{
    const int gap = fit < Fit::tightButtons ? spacing : tightSpacing;
    m_statusText->setVisible(fit < Fit::chipIconOnly);
    m_subtitle->setVisible(fit < Fit::noSubtitle);
    m_logo->setVisible(fit < Fit::noLogo);
    m_status->setVisible(fit < Fit::noChip);
    // Setting the spacing invalidates the layout even when the value is the same. That brings
    // another layout request, which leads back here through event and fitTo, so it is done only on
    // a change.
    if (layout()->spacing() != gap) {
        layout()->setSpacing(gap);
        m_actionPlace->setSpacing(gap);
    }
}

void HeaderBar::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    const QIcon icon = pageIcon(ready ? PageIcon::cloudReady : PageIcon::cloudOff, QColor(theme::seed));
    showIconPicture(*m_statusIcon, icon, QSize(18, 18));
    // The object name follows the state, so the icon can be looked up by what it shows.
    m_statusIcon->setObjectName(ready ? QStringLiteral("status-ready") : QStringLiteral("status-offline"));
}

void HeaderBar::setBusy(bool busy)
{
    m_settings->setEnabled(!busy);
}
