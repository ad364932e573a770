/*
 * Builds the bar from left to right: logo, titles, a stretch, the status pill, the references
 * button, a place for further buttons and the account button. Clicks leave as signals, so the bar
 * opens nothing itself. After construction, setReady() changes the status icon and setBusy() the
 * account button; the rest stays as built.
 */
#include "app/teaching/study_page/header_bar.h"

#include "app/ui/page_icons.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int logoSize = 44;

// The spa lotus, white on the app green, in a rounded square.
QLabel *logoTile()
{
    QPixmap tile(logoSize * 2, logoSize * 2); // drawn at twice the size, sharp at 200 %
    // A new pixmap's content is undefined, so without this the corners outside the rounded square
    // could show stray pixels.
    tile.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is changed further and copied into
        // the label.
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(theme::seed.fill()));
        painter.drawRoundedRect(tile.rect(), 24, 24);
        // In tile pixels: 88 less 18 on each side leaves 52 for the lotus, which is 26 on screen.
        const int inset = 18;
        pageIcon(PageIcon::lotus, Qt::white)
            .paint(&painter, tile.rect().adjusted(inset, inset, -inset, -inset));
    }
    // Set after the drawing, whose coordinates are raw pixels. With ratio 2 the 88-pixel tile
    // takes up 44 in the layout, the label's fixed size.
    tile.setDevicePixelRatio(2);
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("logo"));
    label->setPixmap(tile);
    label->setFixedSize(logoSize, logoSize);
    label->setAccessibleName(QStringLiteral("揉按学堂标志"));
    return label;
}

// The button shows an icon and no words, so the tip also serves as its accessible name.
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

HeaderBar::HeaderBar(QWidget *parent)
    : QFrame(parent)
    , m_statusIcon(new QLabel)
    , m_actionPlace(new QHBoxLayout)
    , m_settings(headerButton(PageIcon::gear, QStringLiteral("账号管理")))
{
    // The name is what the #header selector below matches. A selector for QFrame would also reach
    // the labels inside, since QLabel is a QFrame, and give them the border.
    setObjectName(QStringLiteral("header"));
    setStyleSheet(
        theme::styled(QStringLiteral("#header { background: white; border-bottom: 1px solid #E1E8E4; }")));

    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(makeLabel(QStringLiteral("揉按学堂"), 22, true));
    titles->addWidget(makeLabel(QStringLiteral("专业按摩教学 AI"), 12, false, QColor(theme::mutedText)));

    // The words in the pill are fixed; readiness shows in the icon alone.
    auto *status = new QFrame;
    status->setObjectName(QStringLiteral("status"));
    status->setAccessibleName(QStringLiteral("云端教学"));
    status->setStyleSheet(
        theme::styled(QStringLiteral("#status { background: #D3EDE6; border-radius: 14px; }")));
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(10, 4, 12, 4);
    statusLayout->setSpacing(6);
    statusLayout->addWidget(m_statusIcon);
    statusLayout->addWidget(
        makeLabel(QStringLiteral("云端教学"), 11, false, QColor(theme::onPrimaryContainer)));

    QToolButton *references = headerButton(PageIcon::bookShelf, QStringLiteral("参考资料"));
    references->setObjectName(QStringLiteral("references"));
    connect(references, &QToolButton::clicked, this, &HeaderBar::referencesRequested);
    m_settings->setObjectName(QStringLiteral("settings"));
    connect(m_settings, &QToolButton::clicked, this, &HeaderBar::settingsRequested);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(10);
    layout->addWidget(logoTile());
    layout->addLayout(titles);
    layout->addStretch(1);
    layout->addWidget(status, 0, Qt::AlignVCenter);
    layout->addWidget(references);
    // Still empty here: widgets added later through actionPlace() land between the references and
    // the account button.
    m_actionPlace->setSpacing(10);
    layout->addLayout(m_actionPlace);
    layout->addWidget(m_settings);
    // m_ready holds no value yet, so false counts as a change and the first icon is set.
    setReady(false);
}

void HeaderBar::setReady(bool ready)
{
    // An empty optional equals neither true nor false, so the first call gets past this; later
    // calls with the same state do no work.
    if (m_ready == ready)
        return;
    m_ready = ready;
    const QIcon icon = pageIcon(ready ? PageIcon::cloudReady : PageIcon::cloudOff, QColor(theme::seed));
    // Rendered for the widget's pixel ratio, so that 18 by 18 stays sharp on a scaled screen.
    m_statusIcon->setPixmap(icon.pixmap(QSize(18, 18), devicePixelRatio()));
    // The object name follows the state, so a lookup by name tells which icon is showing.
    m_statusIcon->setObjectName(ready ? QStringLiteral("status-ready") : QStringLiteral("status-offline"));
}

void HeaderBar::setBusy(bool busy)
{
    m_settings->setEnabled(!busy);
}
