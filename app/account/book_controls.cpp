/*
 * Lays out the row of page and zoom controls and turns clicks and entered page numbers into
 * signals. Nothing here moves a page or changes the zoom: setPage and setZoom write the state they
 * are given into the labels and decide which controls can be used. The buttons and the page field
 * start disabled and wait for those calls. The "fit width" button follows the page count in
 * setPage, not the zoom.
 */
#include "app/account/book_controls.h"

#include "app/ui/answer_buttons.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>

namespace {

// Returns the button it was given, so the constructor can make and prepare each one inside its
// initialiser list.
QPushButton *control(QPushButton *button, const char *key, const QString &name)
{
    button->setObjectName(QString::fromLatin1(key));
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setEnabled(false);
    return button;
}

QLabel *keyedLabel(const char *key, const QString &name)
{
    QLabel *label = makeLabel(QString(), 11, false, QColor(theme::darkGreen));
    label->setWordWrap(false);
    label->setObjectName(QString::fromLatin1(key));
    label->setAccessibleName(name);
    return label;
}

} // namespace

QString pageText(int page, int count)
{
    return QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(count);
}

BookControls::BookControls(QWidget *parent)
    : QWidget(parent)
    , m_previous(control(outlinedButton(QStringLiteral("上一页")), "book-previous", QStringLiteral("上一页")))
    , m_next(control(outlinedButton(QStringLiteral("下一页")), "book-next", QStringLiteral("下一页")))
    , m_where(keyedLabel("book-page", QStringLiteral("当前页码")))
    , m_goTo(new QSpinBox)
    , m_zoomOut(control(textButton(QStringLiteral("缩小")), "book-zoom-out", QStringLiteral("缩小")))
    , m_zoom(keyedLabel("book-zoom", QStringLiteral("缩放比例")))
    , m_zoomIn(control(textButton(QStringLiteral("放大")), "book-zoom-in", QStringLiteral("放大")))
    , m_fitWidth(
          control(textButton(QStringLiteral("适合宽度")), "book-fit-width", QStringLiteral("适合宽度")))
{
    setObjectName(QStringLiteral("book-controls"));
    // A subclass of QWidget does not paint a style sheet's background or border by itself; this
    // attribute makes it do so.
    setAttribute(Qt::WA_StyledBackground);
    theme::setSheet(*this,
        QStringLiteral("QWidget#book-controls { background: white; border-bottom: 1px solid %1; }")
            .arg(theme::outline.name()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_goTo->setObjectName(QStringLiteral("book-go-to"));
    m_goTo->setAccessibleName(QStringLiteral("跳转到页码"));
    m_goTo->setToolTip(QStringLiteral("输入页码后按回车跳转"));
    m_goTo->setPrefix(QStringLiteral("跳至 "));
    m_goTo->setSuffix(QStringLiteral(" 页"));
    // Typing 128 asks for page 128 once instead of for 1, 12 and 128. The arrows of the field
    // still report each step at once.
    m_goTo->setKeyboardTracking(false);
    m_goTo->setEnabled(false);
    m_goTo->setMinimumWidth(110);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 6, 24, 6);
    row->setSpacing(8);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addSpacing(8);
    row->addWidget(m_where);
    row->addWidget(m_goTo);
    row->addStretch(1);
    row->addWidget(m_zoomOut);
    row->addWidget(m_zoom);
    row->addWidget(m_zoomIn);
    row->addWidget(m_fitWidth);

    connect(m_previous, &QPushButton::clicked, this, &BookControls::previousRequested);
    connect(m_next, &QPushButton::clicked, this, &BookControls::nextRequested);
    // The signal comes only when the value changes, so entering the page already shown asks for
    // nothing.
    connect(m_goTo, &QSpinBox::valueChanged, this, &BookControls::pageRequested);
    connect(m_zoomIn, &QPushButton::clicked, this, &BookControls::zoomInRequested);
    connect(m_zoomOut, &QPushButton::clicked, this, &BookControls::zoomOutRequested);
    connect(m_fitWidth, &QPushButton::clicked, this, &BookControls::fitWidthRequested);
}

void BookControls::setPage(int page, int count)
{
    m_where->setText(pageText(page, count));
    // On page 1 of 328 only "next" works, on page 328 only "previous", and in a book of one page
    // neither.
    m_previous->setEnabled(page > 1);
    m_next->setEnabled(page < count);
    // Following the pages is not a request to go anywhere.
    const QSignalBlocker quiet(m_goTo);
    // The range goes before the value, because setValue clamps to it: with the spin box's default
    // upper limit of 99, page 120 would show as 99. With no pages the range is 1 to 1 and the
    // field is disabled.
    m_goTo->setRange(1, std::max(1, count));
    m_goTo->setValue(page);
    m_goTo->setEnabled(count > 0);
    m_fitWidth->setEnabled(count > 0);
}

void BookControls::setZoom(qreal scale, bool canZoomIn, bool canZoomOut)
{
    // Rounded to the nearest whole percent: a scale of 1.248 reads 125%.
    m_zoom->setText(QStringLiteral("%1%").arg(std::lround(scale * 100)));
    m_zoomIn->setEnabled(canZoomIn);
    m_zoomOut->setEnabled(canZoomOut);
}
