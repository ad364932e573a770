/*
 * Builds the review page and the dialog around it. The list of cards is taken once, as soon as the
 * book is loaded; later changes of the book refresh only the heading, the streak and the week
 * ahead. An answer travels from a card's signal through answer() into the book, and the new due
 * date goes back to the same card. The practice line follows its own log, which may be null.
 */
#include "app/teaching/review/review_view.h"

#include "app/practice/practice_log.h"
#include "app/teaching/review/review_book.h"
#include "app/teaching/review/review_card.h"
#include "app/teaching/review/review_plan.h"
#include "app/teaching/review/review_plan_row.h"
#include "app/teaching/review/review_streak.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString nextText(const std::optional<QDate> &next, const QDate &today)
{
    if (!next)
        return QStringLiteral("核对讲解里的练习题，或在回答下点“加入复习”，做成复习卡片。");
    const QString day = reviewPlan::dayLabel(*next, today);
    // "明天" runs on in the sentence, while a label of weekday and date is set off by spaces.
    return today.daysTo(*next) == 1 ? QStringLiteral("下一题将于%1回来").arg(day)
                                    : QStringLiteral("下一题将于 %1 回来").arg(day);
}

} // namespace

// The book and the practice log are held without ownership and must outlive the view. The labels
// are made without a parent and get one when they are added to the column.
ReviewView::ReviewView(ReviewBook &book, PracticeLog *practice, QWidget *parent)
    : CenteredScroll(720, parent)
    , m_book(book)
    , m_practice(practice)
    , m_count(makeLabel(QString(), 12, false, QColor(theme::mutedText)))
    , m_streak(makeLabel(QString(), 12, false, QColor(theme::seed)))
    , m_practiceLine(makeLabel(QString(), 12, false, QColor(theme::seed)))
    , m_notice(makeLabel(QString(), 12, false, QColor(theme::error)))
    , m_plan(new ReviewPlanRow(book))
{
    setObjectName(QStringLiteral("review-view"));
    QLabel *title = makeLabel(QStringLiteral("复习"), 22, true);
    title->setObjectName(QStringLiteral("review-title"));
    m_count->setObjectName(QStringLiteral("review-count"));
    m_notice->setObjectName(QStringLiteral("review-notice"));
    m_notice->setAccessibleName(QStringLiteral("复习提示"));
    column()->addWidget(title);
    column()->addWidget(m_count);
    m_practiceLine->setObjectName(QStringLiteral("review-practice"));
    m_streak->setObjectName(QStringLiteral("review-streak"));
    // The learner's rhythm in one row: days reviewed, and what else they keep up.
    auto *rhythm = new QHBoxLayout;
    rhythm->setSpacing(18);
    rhythm->addWidget(m_streak);
    rhythm->addWidget(m_practiceLine);
    rhythm->addStretch(1);
    column()->addLayout(rhythm);
    column()->addWidget(m_notice);
    column()->addWidget(m_plan);
    column()->addStretch(1);
    connect(&book, &ReviewBook::changed, this, [this] {
        // The test on m_list lets fill() run only once; without it a later change would add a
        // second list. Filling comes before the heading, whose wording depends on whether there
        // are cards.
        if (!m_list && m_book.loaded())
            fill();
        renderHeading();
        m_plan->render();
    });
    // A book that was read before the view opened need not announce itself again, so the list is
    // taken here.
    if (book.loaded())
        fill();
    renderHeading();
    if (m_practice) {
        connect(m_practice, &PracticeLog::changed, this, &ReviewView::renderPractice);
        // Connected before the load starts, so its `changed` cannot be missed.
        m_practice->load();
    }
    renderPractice();
}

// Must run once, with the book loaded, since an earlier call would fix an unread book's questions
// as the list for as long as the view lives.
void ReviewView::fill()
{
    m_list = new QWidget;
    auto *layout = new QVBoxLayout(m_list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // due() returns its own copy with the longest waiting first, and the cards keep that order.
    for (const ReviewItem &item : m_book.due()) {
        auto *card = new ReviewCard(item);
        // The signal's key is passed over because the lambda holds the card itself, which answer()
        // needs for showing the next date.
        connect(card, &ReviewCard::answered, this,
            [this, card](const QString &, const QString &text, bool right) { answer(card, text, right); });
        layout->addWidget(card);
        m_cards.append(card);
    }
    if (m_cards.isEmpty()) {
        // Tells a book without any questions from one whose questions are all due later.
        const bool held = !m_book.items().empty();
        QLabel *empty
            = makeLabel(held ? QStringLiteral("暂无需要复习的题目") : QStringLiteral("还没有复习题"), 14,
                false, QColor(theme::mutedText));
        empty->setObjectName(QStringLiteral("review-empty"));
        empty->setAccessibleName(empty->text());
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 40, 0, 0);
        layout->addWidget(empty);
        const std::optional<QDate> next = reviewPlan::nextReturn(m_book.items(), m_book.today());
        QLabel *when = makeLabel(nextText(next, m_book.today()), 12, false, QColor(theme::mutedText));
        when->setObjectName(QStringLiteral("review-next"));
        when->setAccessibleName(when->text());
        when->setAlignment(Qt::AlignCenter);
        when->setContentsMargins(0, 0, 0, 40);
        layout->addWidget(when);
    }
    // Before the closing stretch.
    column()->insertWidget(column()->count() - 1, m_list);
    // If the book finishes loading after the view has opened, the parent is already on screen, and
    // a child added then stays hidden until it is shown.
    m_list->show();
}

void ReviewView::renderHeading()
{
    // With nothing listed the empty line says it all.
    QString count;
    // dueCount() is counted afresh and falls with the marks, while the cards stay. With three
    // cards, one mark leaves "2 to review", and after the third the count is 0 with cards present,
    // which reads as finished for today.
    if (!m_book.loaded())
        count = QStringLiteral("正在读取复习记录…");
    else if (m_book.dueCount() > 0)
        count = QStringLiteral("今天还有 %1 道题需要复习").arg(m_book.dueCount());
    else if (!m_cards.isEmpty())
        count = QStringLiteral("今天的复习已经完成");
    m_count->setText(count);
    m_count->setAccessibleName(count);
    m_count->setVisible(!count.isEmpty());
    m_notice->setText(m_book.notice());
    m_notice->setVisible(!m_book.notice().isEmpty());
    renderStreak();
    m_plan->setVisible(m_book.loaded());
}

void ReviewView::renderStreak()
{
    const QDate today = m_book.today();
    // shown() gives 0 when there is no streak, so the branches below that read lastDay are reached
    // only when one exists. A run of 4 that ended yesterday still says 4 days, with the call to go
    // on today.
    const int days = reviewStreak::shown(m_book.streak(), today);
    QString line;
    if (days == 0)
        line = QStringLiteral("今天复习一题，开始连续复习");
    else if (m_book.streak()->lastDay == today)
        line = QStringLiteral("已连续复习 %1 天").arg(days);
    else
        line = QStringLiteral("已连续复习 %1 天，今天复习后继续").arg(days);
    m_streak->setText(line);
    m_streak->setAccessibleName(line);
    m_streak->setVisible(m_book.loaded());
}

void ReviewView::renderPractice()
{
    QString line;
    // Without a log, or before it is read, the line stays empty and the label is hidden. A notice
    // from the log goes on a second line and so into the accessible name as well.
    if (m_practice && m_practice->loaded()) {
        const PracticeWeek week = m_practice->thisWeek();
        line = week.sessions == 0
            ? QStringLiteral("本周还没有节律练习")
            : QStringLiteral("本周节律练习 %1 次，共 %2 分钟").arg(week.sessions).arg(week.minutes);
        if (!m_practice->notice().isEmpty())
            line += u'\n' + m_practice->notice();
    }
    m_practiceLine->setText(line);
    m_practiceLine->setAccessibleName(line);
    m_practiceLine->setVisible(!line.isEmpty());
}

void ReviewView::answer(ReviewCard *card, const QString &text, bool right)
{
    // The returned task is not awaited. The book moves the question along within the call and only
    // the save follows later, so the lookup below already finds the new due date.
    m_book.review(card->key(), text, right);
    // If the book does not hold the question there is no date to show, and the card stays open as
    // it was.
    if (const ReviewItem *item = m_book.item(card->key()))
        card->showNext(item->due, m_book.today());
}

// The view is created without a parent, and adding it to the layout hands it to the dialog, so the
// two are destroyed together.
ReviewDialog::ReviewDialog(ReviewBook &book, PracticeLog *practice, QWidget *parent)
    : QDialog(parent)
    , m_view(new ReviewView(book, practice))
{
    setObjectName(QStringLiteral("review-dialog"));
    setWindowTitle(QStringLiteral("复习"));
    setAccessibleName(QStringLiteral("复习"));
    resize(760, 640);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(m_view, 1);
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(24, 0, 24, 0);
    actions->addStretch(1);
    QPushButton *close = textButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("review-close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(close);
    layout->addLayout(actions);
}
