/*
 * Shows how many questions are due on the header's review button. The book's `changed` signal and
 * a one-minute timer both lead to render(), because the count can grow by time alone. render()
 * takes the whole state from the book again, so it may be called at any moment and any number of
 * times.
 */
#include "app/teaching/review/review_button.h"

#include "app/teaching/review/review_book.h"
#include "app/teaching/study_page/answer_icons.h"
#include "app/ui/theme.h"

#include <QLabel>
#include <QTimer>

namespace {

// Twice the 8 px corner radius in the badge's style, so a badge as narrow as it is high is a full
// circle.
constexpr int badgeHeight = 16;

} // namespace

ReviewButton::ReviewButton(ReviewBook &book, QWidget *parent)
    : QToolButton(parent)
    , m_book(book)
    , m_badge(new QLabel(this))
    , m_clockTick(new QTimer(this))
{
    setObjectName(QStringLiteral("review"));
    setIcon(answerIcon(AnswerIcon::quiz, QColor(theme::darkGreen)));
    setIconSize(QSize(22, 22));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);

    m_badge->setObjectName(QStringLiteral("review-badge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = m_badge->font();
    font.setPointSize(8);
    font.setBold(true);
    m_badge->setFont(font);
    theme::setSheet(
        *m_badge, QStringLiteral("background: #B3261E; color: white; border-radius: 8px; padding: 0 4px;"));

    connect(&book, &ReviewBook::changed, this, &ReviewButton::render);
    // A question comes due at midnight in Beijing without any change to the book.
    m_clockTick->setInterval(60 * 1000);
    connect(m_clockTick, &QTimer::timeout, this, &ReviewButton::render);
    m_clockTick->start();
    render();
}

void ReviewButton::render()
{
    // Until the book has been read the count is held at 0, which keeps the badge hidden.
    const int due = m_book.loaded() ? m_book.dueCount() : 0;
    const QString tip = due > 0 ? QStringLiteral("复习（%1 题待复习）").arg(due) : QStringLiteral("复习");
    setToolTip(tip);
    setAccessibleName(tip);
    // Only the visible text is capped: with 120 due the badge reads "99+", while the tooltip and
    // the accessible names still say 120.
    m_badge->setText(due > 99 ? QStringLiteral("99+") : QString::number(due));
    m_badge->setAccessibleName(QStringLiteral("%1 题待复习").arg(due));
    m_badge->setVisible(due > 0);
    m_badge->adjustSize();
    // The width must be settled before the move, which sets the badge flush with the button's
    // right edge.
    m_badge->resize(qMax(badgeHeight, m_badge->width()), badgeHeight);
    m_badge->move(width() - m_badge->width(), 0);
}

void ReviewButton::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    m_badge->move(width() - m_badge->width(), 0);
}
