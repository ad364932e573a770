/*
 * Shows one lesson in a scrolling column: question and title, a card per section, the quiz if
 * there is one, and the list of evidence. Each lesson shown replaces the previous content with
 * newly built widgets, while the busy state and the search terms are kept in the view and handed
 * to the new cards. Cards ask for evidence by id and the list by position, and both ways end in
 * the same dialog. The quiz card's other signals are passed on as signals of the view.
 */
#include "app/teaching/study_page/lesson_view.h"

#include "app/core/failures.h"
#include "app/teaching/study_page/citation_marks.h"
#include "app/teaching/study_page/evidence_dialog.h"
#include "app/teaching/study_page/evidence_list.h"
#include "app/teaching/study_page/quiz_card.h"
#include "app/teaching/study_page/section_card.h"
#include "app/ui/answer_text_percent.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

LessonView::LessonView(QWidget *parent)
    : CenteredScroll(880, parent)
    , m_readSlot(new QWidget)
{
    setObjectName(QStringLiteral("lesson-scroll"));
    QLabel *label = makeLabel(QStringLiteral("思考 · 教材核对讲解"), 12, true, QColor(theme::seed));
    label->setObjectName(QStringLiteral("thought-label"));
    m_readSlot->setObjectName(QStringLiteral("lesson-read-slot"));
    auto *slotLayout = new QHBoxLayout(m_readSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    // The order counts: the label is at 0, the read slot at 1 and the stretch at 2, which is where
    // showTurn inserts the lesson.
    column()->addWidget(label);
    column()->addWidget(m_readSlot);
    column()->addStretch(1);
}

void LessonView::showTurn(const StudyTurn &turn)
{
    const Lesson *shown = turn.asLesson();
    // Checked before anything is removed, so a turn without a lesson leaves the current one on
    // screen.
    if (!shown)
        throw ArgumentFailure(QStringLiteral("快问回答请用快问视图显示"));
    const Lesson &lesson = *shown;
    // Asked now, because deleting the content takes the quiz card and the typed answer with it.
    const bool hadAnswer = !quizAnswer().isEmpty();
    delete m_content;
    m_evidence = lesson.evidence();

    m_content = new QWidget;
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    QLabel *question
        = makeLabel(QStringLiteral("你问：") + turn.question, 12, false, QColor(theme::mutedText));
    question->setObjectName(QStringLiteral("lesson-question"));
    question->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scaleWithAnswerText(*question);
    layout->addWidget(question);
    QLabel *title = makeLabel(lesson.title(), 27, true);
    title->setObjectName(QStringLiteral("lesson-title"));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scaleWithAnswerText(*title);
    layout->addWidget(title);

    int index = 0;
    for (const Json &section : lesson.sections()) {
        auto *card = new SectionCard(section, index++);
        // A search may have begun before this lesson was opened, so the kept terms are marked
        // right away.
        card->markTerms(m_terms);
        connect(card, &SectionCard::evidenceRequested, this, &LessonView::openEvidenceWithId);
        layout->addWidget(card);
    }
    if (const std::optional<Json> quiz = lesson.quiz()) {
        m_quiz = new QuizCard(requireText(*quiz, "question"), requireText(*quiz, "answer"),
            citationMarks(quiz->at("evidence_ids")));
        connect(m_quiz, &QuizCard::evidenceRequested, this, &LessonView::openEvidenceWithId);
        // setBusy reaches only a card that exists, so one made while the view is busy has to be
        // told here.
        m_quiz->setBusy(m_busy);
        connect(m_quiz, &QuizCard::feedbackRequested, this, &LessonView::feedbackRequested);
        connect(m_quiz, &QuizCard::referenceToggled, this, &LessonView::referenceAnswerToggled);
        connect(m_quiz, &QuizCard::answerChanged, this, &LessonView::quizAnswerChanged);
        connect(m_quiz, &QuizCard::graded, this, &LessonView::quizGraded);
        layout->addWidget(m_quiz);
    }
    auto *evidence = new EvidenceList(m_evidence);
    connect(evidence, &EvidenceList::evidenceRequested, this, &LessonView::openEvidence);
    layout->addWidget(evidence);

    // After the label and the read button, before the closing stretch.
    column()->insertWidget(2, m_content);
    m_content->show(); // at once, not on the next turn of the event loop
    verticalScrollBar()->setValue(0);
    // The old answer went with its card, so listeners learn that it is empty now. This comes last,
    // when the new lesson is in place.
    if (hadAnswer)
        Q_EMIT quizAnswerChanged(QString());
}

void LessonView::setBusy(bool busy)
{
    m_busy = busy;
    if (m_quiz)
        m_quiz->setBusy(busy);
}

QTextEdit *LessonView::quizAnswerField() const
{
    // Null for a view without a quiz, so callers have to check.
    return m_quiz ? m_quiz->answerField() : nullptr;
}

QString LessonView::quizAnswer() const
{
    return m_quiz ? m_quiz->answer() : QString();
}

void LessonView::clearQuizAnswer()
{
    if (m_quiz)
        m_quiz->answerField()->clear();
}

bool LessonView::referenceAnswerShown() const
{
    return m_quiz && m_quiz->referenceShown();
}

void LessonView::setReferenceAnswerShown(bool shown)
{
    if (m_quiz)
        m_quiz->setReferenceShown(shown);
}

void LessonView::openEvidence(int index)
{
    auto *dialog = new EvidenceDialog(m_evidence.at(std::size_t(index)), this);
    // The call to open returns at once, so the dialog outlives this method and frees itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &EvidenceDialog::readBookRequested, this, &LessonView::readBookRequested);
    dialog->open();
}

void LessonView::markTerms(const QStringList &terms)
{
    m_terms = terms;
    // Before the first lesson there are no cards to mark, and the terms wait in the view until
    // showTurn uses them.
    if (m_content) {
        for (SectionCard *card : m_content->findChildren<SectionCard *>())
            card->markTerms(terms);
    }
}

void LessonView::openEvidenceWithId(const QString &id)
{
    const auto found = std::find_if(
        m_evidence.begin(), m_evidence.end(), [&id](const Evidence &item) { return item.id == id; });
    // An id that no evidence carries opens nothing, and of several equal ids the first one counts.
    // A match on the third item gives index 2.
    if (found != m_evidence.end())
        openEvidence(int(found - m_evidence.begin()));
}
