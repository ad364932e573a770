/*
 * Builds one question's card and leads it through answering, revealing, marking and the next date
 * by showing and hiding widgets that are made up front. Typing switches the mark buttons on or
 * off, the reveal button brings up the feedback and the mark row, and a mark only emits `answered`
 * with the key and the text. The card never touches the book: the listener records the answer and
 * then calls showNext(), which closes the card to further marks.
 */
#include "app/teaching/review/review_card.h"

#include "app/data/models.h"
#include "app/teaching/review/review_plan.h"
#include "app/teaching/review/review_schedule.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// "推拿学 原PDF第103页起", as the lesson's evidence list names an excerpt.
QString sourcesText(const std::vector<ReviewSource> &sources)
{
    QStringList names;
    for (const ReviewSource &source : sources) {
        // The excerpt's text is left empty, since only the book title and the original page are
        // asked of this Evidence. A source without an original page is named by its title alone.
        const Evidence evidence { source.id, Utf8Text(), source.document, source.fragmentPage };
        const std::optional<qint64> page = evidence.originalPage();
        names.append(page ? QStringLiteral("%1 原PDF第%2页起").arg(evidence.bookTitle()).arg(*page)
                          : evidence.bookTitle());
    }
    return QStringLiteral("依据：") + names.join(QStringLiteral("；"));
}

// Letters the options by position, one to a line: index 0 is A, index 25 is Z, and index 26 would
// begin at A again.
QString optionsText(const std::vector<QString> &options)
{
    QStringList lines;
    for (std::size_t index = 0; index < options.size(); ++index)
        lines.append(QChar(u'A' + int(index % 26)) + QStringLiteral(". ") + options[index]);
    return lines.join(u'\n');
}

} // namespace

// Copies what it needs from `item` and keeps no reference to it, so the book may change its items
// while the card is open. A cardId only changes the wording of the reveal button.
ReviewCard::ReviewCard(const ReviewItem &item, QWidget *parent)
    : QFrame(parent)
    , m_key(item.key())
    , m_field(new QTextEdit)
    , m_reveal(textButton(item.cardId.isEmpty() ? QStringLiteral("查看反馈") : QStringLiteral("查看背面")))
    , m_feedback(makeLabel(item.feedback, 13))
    , m_grade(new QWidget)
    , m_right(outlinedButton(QStringLiteral("答对了")))
    , m_wrong(outlinedButton(QStringLiteral("没答对")))
    , m_result(makeLabel(QString(), 12, false, QColor(theme::seed)))
{
    setObjectName(QStringLiteral("review-item"));
    setAccessibleName(QStringLiteral("复习题：") + item.question);
    theme::setSheet(*this,
        QStringLiteral("ReviewCard { background: white; border: 1px solid #28776B; border-radius: 16px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(10);

    // A card not answered yet tells the day it was made.
    const QString day = reviewPlan::dateText(reviewSchedule::beijingDay(item.answeredAt));
    // Both branches fill their places with a single arg() call, so a lesson title that itself
    // contains "%2" is left as it is.
    const QString earlier = item.answer.isEmpty()
        ? QStringLiteral("%1 · %2加入复习").arg(item.lessonTitle, day)
        : QStringLiteral("%1 · 上次%2（%3）")
              .arg(item.lessonTitle, item.correct ? QStringLiteral("答对") : QStringLiteral("没答对"), day);
    QLabel *source = makeLabel(earlier, 11, false, QColor(theme::mutedText));
    source->setObjectName(QStringLiteral("review-source"));
    layout->addWidget(source);
    QLabel *question = makeLabel(item.question, 14, true);
    question->setObjectName(QStringLiteral("review-question"));
    question->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(question);
    if (!item.options.empty())
        layout->addWidget(makeLabel(optionsText(item.options), 13));

    setUpAnswerField(m_field, QStringLiteral("review-answer"), QStringLiteral("不看参考，再答一次…"));
    // Room for three lines of the field's font and 24 px around them: a line spacing of 20 gives
    // 84.
    m_field->setFixedHeight(m_field->fontMetrics().lineSpacing() * 3 + 24);
    connect(m_field, &QTextEdit::textChanged, this, &ReviewCard::syncGrade);
    layout->addWidget(m_field);

    m_reveal->setObjectName(QStringLiteral("review-reveal"));
    connect(m_reveal, &QPushButton::clicked, this, &ReviewCard::revealFeedback);
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_reveal);
    actions->addStretch(1);
    layout->addLayout(actions);

    // The feedback in the pale green of the teaching aids, apart from the learner's own words.
    theme::setSheet(
        *m_feedback, QStringLiteral("background: #E8F2EC; border-radius: 10px; padding: 10px 14px;"));
    m_feedback->setObjectName(QStringLiteral("review-feedback"));
    m_feedback->setAccessibleName(QStringLiteral("反馈：") + item.feedback);
    m_feedback->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An explicit hide() is needed, as showing the card would otherwise show its children too and
    // give the feedback away.
    m_feedback->hide();
    layout->addWidget(m_feedback);
    // Without evidence m_sources stays null, which revealFeedback() checks for.
    if (!item.sources.empty()) {
        m_sources = makeLabel(sourcesText(item.sources), 11, false, QColor(theme::seed));
        m_sources->setObjectName(QStringLiteral("review-sources"));
        m_sources->setAccessibleName(m_sources->text());
        m_sources->hide();
        layout->addWidget(m_sources);
    }

    m_right->setObjectName(QStringLiteral("review-right"));
    m_wrong->setObjectName(QStringLiteral("review-wrong"));
    // The text is read at the click, so what is sent is the answer as it stands at the mark, not
    // as it stood at the reveal.
    connect(m_right, &QPushButton::clicked, this,
        [this] { Q_EMIT answered(m_key, m_field->toPlainText(), true); });
    connect(m_wrong, &QPushButton::clicked, this,
        [this] { Q_EMIT answered(m_key, m_field->toPlainText(), false); });
    auto *gradeRow = new QHBoxLayout(m_grade);
    gradeRow->setContentsMargins(0, 0, 0, 0);
    gradeRow->setSpacing(10);
    gradeRow->addWidget(makeLabel(QStringLiteral("这次我答得："), 12, false, QColor(theme::mutedText)));
    gradeRow->addWidget(m_right);
    gradeRow->addWidget(m_wrong);
    gradeRow->addStretch(1);
    // The marks stay out of sight until the reveal, so the learner has the feedback to compare
    // with before judging.
    m_grade->hide();
    layout->addWidget(m_grade);

    m_result->setObjectName(QStringLiteral("review-result"));
    m_result->hide();
    layout->addWidget(m_result);
    // The empty field has sent no textChanged yet, so the buttons need this first call to start
    // disabled.
    syncGrade();
}

// One way only: the button hides itself and nothing hides the feedback again. No answer is
// required here, as syncGrade() holds the marks back until there is one.
void ReviewCard::revealFeedback()
{
    m_reveal->hide();
    m_feedback->show();
    if (m_sources)
        m_sources->show();
    m_grade->show();
}

// A mark needs an answer of this time.
void ReviewCard::syncGrade()
{
    // Spaces and line breaks alone do not count, and clearing the field disables both marks again.
    const bool given = !m_field->toPlainText().trimmed().isEmpty();
    m_right->setEnabled(given);
    m_wrong->setEnabled(given);
}

// Hiding the mark row prevents a second mark, and the read-only field keeps the answer as it was
// marked. With today 3 January and `due` 6 January the line gives 3 days.
void ReviewCard::showNext(const QDate &due, const QDate &today)
{
    m_grade->hide();
    m_field->setReadOnly(true);
    m_result->setText(
        QStringLiteral("下次复习：%1（%2 天后）").arg(reviewPlan::dateText(due)).arg(today.daysTo(due)));
    m_result->setAccessibleName(m_result->text());
    m_result->show();
}
