#include "app/core/failures.h"
#include "app/core/step_queue.h"
#include "tests/support/task_failure.h"

#include <QStringList>
#include <QtTest>

#include <coroutine>
#include <memory>
#include <utility>

namespace {

// The end of a step, opened by the test, so that starts and ends can be ordered
// by hand. Steps wait through an awaiter that points here: GCC 12 copies an
// lvalue awaitable.
class Gate final {
public:
    struct Awaiter final {
        Gate *gate;
        [[nodiscard]] bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> waiter) { gate->m_waiter = waiter; }
        void await_resume() const noexcept { }
    };

    [[nodiscard]] Awaiter wait() { return { this }; }
    void open()
    {
        m_open = true;
        if (auto waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiter;
};

// A step that logs its start and end, waits at its gate and fails when asked.
StepQueue::Step loggedStep(QStringList &log, const QString &name, Gate &gate, bool fails = false)
{
    return [&log, name, &gate, fails]() -> QCoro::Task<> {
        log << name + QStringLiteral(" start");
        co_await gate.wait();
        log << name + QStringLiteral(" end");
        if (fails)
            throw StateFailure(name);
    };
}

} // namespace

class TestStepQueue final : public QObject {
    Q_OBJECT

private slots:
    void stepsRunOneAtATimeInCallOrder()
    {
        StepQueue queue;
        QStringList log;
        Gate first, second, third;
        auto a = queue.run(loggedStep(log, QStringLiteral("a"), first));
        auto b = queue.run(loggedStep(log, QStringLiteral("b"), second));
        auto c = queue.run(loggedStep(log, QStringLiteral("c"), third));
        third.open();
        QCOMPARE(log, QStringList { "a start" });

        first.open();
        QCOMPARE(log, (QStringList { "a start", "a end", "b start" }));
        QVERIFY(a.isReady());
        QVERIFY(!b.isReady());

        second.open();
        QCOMPARE(log, (QStringList { "a start", "a end", "b start", "b end", "c start", "c end" }));
        QVERIFY(b.isReady() && c.isReady());
    }

    // Only the caller of the failed step sees the failure; the queue goes on.
    void failedStepDoesNotStopTheNext()
    {
        StepQueue queue;
        QStringList log;
        Gate first, second;
        auto failing = queue.run(loggedStep(log, QStringLiteral("a"), first, true));
        auto next = queue.run(loggedStep(log, QStringLiteral("b"), second));
        first.open();
        second.open();
        QCOMPARE(taskFailure::messageOf<StateFailure>(std::move(failing)), QStringLiteral("a"));
        QCoro::waitFor(next);
        QCOMPARE(log, (QStringList { "a start", "a end", "b start", "b end" }));

        auto throwsAtOnce = queue.run([]() -> QCoro::Task<> { throw StateFailure(QStringLiteral("x")); });
        auto after = queue.run([]() -> QCoro::Task<> { co_return; });
        QCOMPARE(taskFailure::messageOf<StateFailure>(std::move(throwsAtOnce)), QStringLiteral("x"));
        QCoro::waitFor(after);
    }

    void idleWaitsForQueuedStepsAndIgnoresFailures()
    {
        StepQueue queue;
        QVERIFY(queue.idle().isReady());

        QStringList log;
        Gate first, second;
        auto failing = queue.run(loggedStep(log, QStringLiteral("a"), first, true));
        auto idle = queue.idle();
        auto later = queue.run(loggedStep(log, QStringLiteral("b"), second));
        QVERIFY(!idle.isReady());
        first.open();
        QVERIFY(idle.isReady());
        QCoro::waitFor(idle); // does not rethrow the step's failure
        QVERIFY(!later.isReady());
        second.open();
        QCOMPARE(taskFailure::messageOf<StateFailure>(std::move(failing)), QStringLiteral("a"));
    }

    // The owner of a queue may be destroyed while a step runs; the steps still finish.
    void stepsOutliveTheQueue()
    {
        auto queue = std::make_unique<StepQueue>();
        QStringList log;
        Gate first, second;
        auto a = queue->run(loggedStep(log, QStringLiteral("a"), first));
        auto b = queue->run(loggedStep(log, QStringLiteral("b"), second));
        queue.reset();
        first.open();
        second.open();
        QVERIFY(a.isReady() && b.isReady());
        QCOMPARE(log, (QStringList { "a start", "a end", "b start", "b end" }));
    }
};

QTEST_GUILESS_MAIN(TestStepQueue)
#include "test_step_queue.moc"
