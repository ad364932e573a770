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
