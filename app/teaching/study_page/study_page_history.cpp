#include "app/teaching/study_page/study_page.h"

#include "app/teaching/study_page/study_voice.h"

void StudyPage::newTopic()
{
    if (m_busy)
        return;
    m_voice->stopNow();
    _show(std::nullopt);
    Q_EMIT changed();
}

// Sent as typed: a dictated question went back into the field when it failed,
// and a successful answer clears the field as any typed question does.
QCoro::Task<> StudyPage::askAgain()
{
    if (!m_askAgain || m_busy)
        co_return;
    const SentQuestion again = *m_askAgain;
    auto sending = send(again.question, again.mode, again.answerMode);
    co_await std::move(sending);
}

int StudyPage::_topicOf(std::size_t index) const
{
    if (index < m_topicOf.size())
        return m_topicOf[index];
    return m_topicOf.empty() ? 0 : m_topicOf.back();
}

std::vector<int> StudyPage::thread() const
{
    std::vector<int> indices;
    if (!m_selectedIndex)
        return indices;
    const int topic = _topicOf(std::size_t(*m_selectedIndex));
    for (std::size_t index = 0; index < m_turns.size(); ++index) {
        if (_topicOf(index) == topic)
            indices.push_back(int(index));
    }
    return indices;
}

const StudyTurn *StudyPage::_askOverLast()
{
    if (!canAskOver())
        return nullptr;
    const int last = thread().back();
    if (m_selectedIndex != last) {
        m_voice->stopNow();
        _show(last);
    }
    m_askingOver = last;
    return &m_turns[std::size_t(last)];
}

void StudyPage::editLast()
{
    const StudyTurn *turn = _askOverLast();
    if (!turn)
        return;
    m_teachingMode = turn->mode;
    setQuestionInput(turn->question);
    Q_EMIT changed();
}

// In the kind of answer the turn has: a lesson again as a lesson, a quick answer as one.
QCoro::Task<> StudyPage::regenerate()
{
    const StudyTurn *turn = _askOverLast();
    if (!turn)
        co_return;
    const QString answerMode = turn->asQuick() ? responseMode::quick : responseMode::thought;
    auto sending = send(turn->question, turn->mode, answerMode);
    co_await std::move(sending);
}
