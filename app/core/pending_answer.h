#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

// One answer handed from a dialog to the coroutine that waits for it. The dialog
// gives it when it is done, or when it is destroyed unanswered; later answers are
// ignored. The waiter resumes from the event loop, never inside the dialog's own
// code (which may be its destructor).
template<typename Answer> class PendingAnswer final {
public:
    void give(Answer answer)
    {
        if (m_state->answer)
            return;
        m_state->answer = std::move(answer);
        if (m_state->waiting)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state = m_state] { std::exchange(state->waiting, {}).resume(); }, Qt::QueuedConnection);
    }

    // The awaitable side; copies share one answer.
    [[nodiscard]] bool await_ready() const noexcept { return m_state->answer.has_value(); }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { m_state->waiting = waiting; }
    Answer await_resume() { return *m_state->answer; }

private:
    struct State {
        std::optional<Answer> answer;
        std::coroutine_handle<> waiting;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
