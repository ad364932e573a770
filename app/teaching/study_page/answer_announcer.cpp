/*
 * Compares the page's state at each changed signal with what was remembered from the signal
 * before. The busy flag falling while the turn count has grown marks a finished answer. The newest
 * turn's title then goes into the area's description first, so that the alert sent after it
 * already finds the new text.
 */
#include "app/teaching/study_page/answer_announcer.h"

#include "app/teaching/study_page/study_page.h"

#include <QAccessible>

namespace {

QString titleOf(const StudyTurn &turn)
{
    if (const Lesson *lesson = turn.asLesson())
        return lesson->title();
    if (const QuickAnswer *quick = turn.asQuick())
        return quick->title;
    return turn.question;
}

} // namespace

AnswerAnnouncer::AnswerAnnouncer(StudyPage &page, QWidget &answerArea)
    : QObject(&answerArea)
    , m_page(page)
    , m_answerArea(&answerArea)
    , m_wasBusy(page.busy())
    , m_turnsBefore(page.turns().size())
{
    answerArea.setObjectName(QStringLiteral("answer-area"));
    answerArea.setAccessibleName(QStringLiteral("回答区域"));
    connect(&page, &StudyPage::changed, this, &AnswerAnnouncer::_pageChanged);
}

void AnswerAnnouncer::_pageChanged()
{
    const bool busy = m_page.busy();
    const std::size_t turns = m_page.turns().size();
    // A stopped run may keep what came as a turn; it offers to ask again instead.
    const bool answered = m_wasBusy && !busy && turns > m_turnsBefore && !m_page.canAskAgain();
    if (busy && !m_wasBusy)
        m_turnsBefore = turns;
    // Stored before the early return, so that the next signal is compared with this one even when
    // nothing is announced.
    m_wasBusy = busy;
    if (!answered || !m_answerArea)
        return;
    m_turnsBefore = turns;
    m_answerArea->setAccessibleDescription(QStringLiteral("回答已完成：") + titleOf(m_page.turns().back()));
    QAccessibleEvent alert(m_answerArea.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
