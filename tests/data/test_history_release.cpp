/*
 * Checks where the answers of a released history are destroyed: on another thread while the app
 * runs, and not at all once keepReleasedHistories() has been called. Each answer writes the
 * current thread into a shared record from its destructor, so a test holding the record sees the
 * free without holding the answer.
 */
#include "app/data/history_release.h"

#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// An answer that tells on which thread it was freed.
struct FreedOn final {
    std::atomic<QThread *> thread = nullptr;
};

class TellingAnswer final : public LearningAnswer {
public:
    explicit TellingAnswer(std::shared_ptr<FreedOn> freed)
        : m_freed(std::move(freed))
    {
    }
    ~TellingAnswer() override { m_freed->thread = QThread::currentThread(); }
    [[nodiscard]] Json toJson() const override { return Json::object(); }

private:
    std::shared_ptr<FreedOn> m_freed;
};

std::vector<StudyTurn> history(const std::shared_ptr<FreedOn> &freed)
{
    std::vector<StudyTurn> turns(3);
    for (StudyTurn &turn : turns)
        turn.lesson = std::make_shared<TellingAnswer>(freed);
    return turns;
}

} // namespace

class TestHistoryRelease final : public QObject {
    Q_OBJECT

private slots:
    void freedOnAWorker()
    {
        const auto freed = std::make_shared<FreedOn>();
        // The history is a temporary, so the test itself keeps no answer alive.
        releaseHistory(history(freed));
        QTRY_VERIFY(freed->thread != nullptr);
        QVERIFY(freed->thread != QThread::currentThread());
    }

    // Last: nothing is freed any more in this process.
    void keptOnceTheAppQuits()
    {
        keepReleasedHistories();
        const auto freed = std::make_shared<FreedOn>();
        releaseHistory(history(freed));
        // Lets work queued on the global pool finish, so null means kept and not merely late.
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(freed->thread == nullptr);
    }
};

QTEST_GUILESS_MAIN(TestHistoryRelease)
#include "test_history_release.moc"
