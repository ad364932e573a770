#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// How the waiters of a OneShot resume once it is given.
enum class Resume {
    // From the event loop, never inside the code that gives (which may be a dialog's
    // destructor), so a guard they check afterwards already tells whether their owner
    // went away too.
    fromEventLoop,
    // Within the give, in order; for chains of coroutines that need no event loop.
    atOnce,
};

// A value given once and awaited by any number of coroutines: a dialog's answer,
// the end of a step, an object's destruction. Copies share the value; later gives
// are ignored.
template<typename Value = std::monostate> class OneShot final {
    struct State {
        Resume resume;
        std::optional<Value> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    OneShot()
        : OneShot(Resume::fromEventLoop)
    {
    }
    explicit OneShot(Resume resume)
        : m_state(std::make_shared<State>(State { resume, {}, {} }))
    {
    }

    // What `co_await` waits on. It shares the state, so the copy that GCC 12 makes
    // of an awaitable given as an lvalue resumes like the original.
    class Awaiter final {
    public:
        [[nodiscard]] bool await_ready() const noexcept { return m_state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { m_state->waiters.push_back(waiter); }
        Value await_resume() const { return *m_state->value; }

    private:
        friend class OneShot;
        explicit Awaiter(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        std::shared_ptr<State> m_state;
    };

    // True for the first give only.
    bool give(Value value = {})
    {
        if (m_state->value)
            return false;
        m_state->value = std::move(value);
        if (m_state->waiters.empty())
            return true;
        auto resumeAll = [state = m_state] {
            for (std::coroutine_handle<> waiter : std::exchange(state->waiters, {}))
                waiter.resume();
        };
        if (m_state->resume == Resume::atOnce)
            resumeAll();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), resumeAll, Qt::QueuedConnection);
        return true;
    }

    [[nodiscard]] bool given() const { return m_state->value.has_value(); }
    [[nodiscard]] Awaiter wait() const { return Awaiter(m_state); }
    [[nodiscard]] Awaiter operator co_await() const { return wait(); }

private:
    std::shared_ptr<State> m_state;
};

// Given once `object` has been destroyed.
[[nodiscard]] inline OneShot<> destroyedOf(QObject *object)
{
    OneShot<> destroyed;
    QObject::connect(object, &QObject::destroyed, [destroyed]() mutable { destroyed.give(); });
    return destroyed;
}
