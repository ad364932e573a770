/*
 * Runs floating mode for a study page by building a window part and a conversation part on entry
 * and tearing both down on leaving. Whether a conversation exists decides if the mode is active,
 * so a surface can be created only between enter and leave. Each entry calls the service and voice
 * factories again, so nothing of an earlier session's voice or teaching state carries over.
 */
#include "app/floating/floating_mode.h"

#include "app/core/app_state.h"
#include "app/floating/floating_assistant.h"
#include "app/floating/floating_conversation.h"
#include "app/floating/floating_window.h"
#include "app/teaching/teaching_service.h"
#include "app/voice/voice_service.h"

#include <QPointer>

#include <exception>

FloatingMode::FloatingMode(std::shared_ptr<LocalStore> store, WindowManager &windows, FloatingHost &host,
    AppState &appState, FloatingParts parts, QObject *parent)
    : StudyFloating(parent)
    , m_store(std::move(store))
    , m_windows(windows)
    , m_host(host)
    , m_appState(appState)
    , m_parts(std::move(parts))
{
}

FloatingMode::~FloatingMode()
{
    _drop();
}

bool FloatingMode::settled() const
{
    // Both conditions count: a conversation that is not busy is still unsettled while its voice
    // controller is in a phase other than idle.
    return !m_conversation
        || (!m_conversation->busy() && m_conversation->voice().phase() == VoicePhase::idle);
}

QCoro::Task<> FloatingMode::enter(std::vector<StudyTurn> &turns, VoicePreferences preferences)
{
    const QPointer<FloatingMode> guard(this);
    m_window = std::make_unique<FloatingWindow>(*m_store, m_windows, m_host, m_appState);
    m_conversation = std::make_unique<FloatingConversation>(
        m_parts.service(), m_store, turns, m_parts.voice(), m_appState);
    connect(m_conversation.get(), &FloatingConversation::changed, this, &StudyFloating::changed);
    m_conversation->setQuotaNotice(m_parts.quotaNotice);
    m_conversation->loadPreferences(std::move(preferences));
    // Sent before the window starts to change: the conversation now exists, so a listener may
    // already call createSurface.
    Q_EMIT changed(); // the page shows the floating assistant from now on

    std::exception_ptr failure;
    try {
        auto entering = m_window->enter();
        co_await entering;
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have been destroyed during the wait; no member may be touched then, and a
    // failure is dropped with it.
    if (!guard)
        co_return;
    if (failure) {
        _drop();
        // The window's own way back clears this flag as its last step and may fail before reaching
        // it, so it is cleared here as well.
        m_appState.setFloatingVisible(false);
        Q_EMIT changed();
        std::rethrow_exception(failure);
    }
    if (m_window->notice())
        m_conversation->setNotice(*m_window->notice());
}

QCoro::Task<VoicePreferences> FloatingMode::leave()
{
    const QPointer<FloatingMode> guard(this);
    // The normal window comes back before anything is dropped. If that throws, the conversation
    // stays and the mode remains active.
    if (m_window) {
        auto restoring = m_window->restore();
        co_await restoring;
    }
    if (!guard)
        co_return VoicePreferences();
    // A copy, because the conversation that holds the preferences is given up on the next line.
    const VoicePreferences preferences = m_conversation ? m_conversation->preferences() : VoicePreferences();
    _drop();
    Q_EMIT changed();
    co_return preferences;
}

void FloatingMode::askToLeave()
{
    if (auto *assistant = qobject_cast<FloatingAssistant *>(m_surface.data()))
        assistant->leave();
}

QWidget *FloatingMode::createSurface(std::function<QCoro::Task<>()> back)
{
    if (!m_conversation)
        return nullptr;
    m_surface = new FloatingAssistant(
        *m_conversation, *m_window, std::move(back), m_parts.openMicrophoneSetup, m_parts.practice);
    return m_surface;
}

// The surface refers to the conversation and the window: it is deleted before them.
void FloatingMode::_drop()
{
    // Deferred deletions run in the order they were posted, so posting the surface first keeps its
    // references valid.
    if (m_surface)
        m_surface->deleteLater();
    if (m_conversation) {
        // Cut before disposal so that nothing the old conversation emits reaches the page.
        disconnect(m_conversation.get(), nullptr, this, nullptr);
        m_conversation->dispose();
        // The surface may still be drawing it this turn of the event loop.
        m_conversation.release()->deleteLater();
    }
    if (m_window) {
        m_window->dispose();
        m_window.release()->deleteLater();
    }
}
