// The study page's side of floating mode: entering it over the page's turns and
// voice settings, and coming back with the turns asked while floating.

#include "app/teaching/study_page/study_page.h"

#include "app/core/app_state.h"
#include "app/core/failures.h"

#include <QPointer>

#include <exception>

QCoro::Task<> StudyPage::enterFloating()
{
    const QPointer<StudyPage> guard(this);
    OneShot<> loaded = m_voicePreferenceLoad;
    co_await loaded;
    // Checked after the wait because the page may have become busy, or another call may have begun
    // entering, while the voice settings were loading. Settings that could not be loaded also end
    // the attempt here.
    if (!guard || m_enteringFloating || !m_voicePreferencesLoaded || m_busy || m_appState.updateInstalling()
        || !canFloat() || m_floating->active())
        co_return;
    m_enteringFloating = true;
    Q_EMIT changed();

    std::exception_ptr failure;
    try {
        auto stopping = m_voice->stop();
        co_await stopping;
        if (!guard)
            co_return;
        auto entering = m_floating->enter(m_turns, currentVoicePreferences());
        co_await entering;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    // The exception was caught above, so the lines below still lower m_enteringFloating and the
    // learner can try again.
    if (failure)
        _setNotice(QStringLiteral("无法进入悬浮模式：") + failureText(failure));
    m_enteringFloating = false;
    updateGuard();
    Q_EMIT changed();
}

QCoro::Task<> StudyPage::returnFromFloating()
{
    const QPointer<StudyPage> guard(this);
    auto leaving = m_floating->leave();
    const VoicePreferences preferences = co_await leaving;
    if (!guard)
        co_return;
    // Turns asked while floating come into view; a quiz answer written for the turn shown
    // before would stay hidden in the page and hold back updates.
    const std::optional<int> last
        = m_turns.empty() ? std::nullopt : std::optional<int>(int(m_turns.size()) - 1);
    if (last != m_selectedIndex)
        _show(last);
    else
        m_showAnswer = false;
    _applyVoicePreferences(preferences);
    updateGuard();
    Q_EMIT changed();
}

void StudyPage::toggleFloating()
{
    if (m_floating->active())
        m_floating->askToLeave();
    else
        enterFloating();
}
