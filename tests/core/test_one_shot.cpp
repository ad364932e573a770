#include "app/core/one_shot.h"

#include <QObject>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <memory>

namespace {

// Waits for the value and notes it.
QCoro::Task<> noteWhenGiven(OneShot<int> shot, std::optional<int> &noted)
{
    const int value = co_await shot;
    noted = value;
}

} // namespace

class TestOneShot final : public QObject {
    Q_OBJECT

private slots:
    void waitersResumeAsChosen_data()
    {
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("from the event loop") << false;
        QTest::newRow("at once") << true;
    }

    // Every waiter gets the first value; a later one changes nothing.
    void waitersResumeAsChosen()
    {
        QFETCH(bool, atOnce);
        OneShot<int> shot(atOnce ? Resume::atOnce : Resume::fromEventLoop);
        std::optional<int> first, second;
        auto a = noteWhenGiven(shot, first);
        auto b = noteWhenGiven(shot, second);
        QVERIFY(shot.give(7));
        QVERIFY(!shot.give(8));
        // From the event loop: nothing runs inside the give, which may be a destructor.
        QCOMPARE(first.has_value(), atOnce);
        QTRY_VERIFY(a.isReady() && b.isReady());
        QVERIFY(first == 7);
        QVERIFY(second == 7);

        // A waiter that comes after the value goes on without suspending.
        std::optional<int> late;
        auto c = noteWhenGiven(shot, late);
        QVERIFY(c.isReady());
        QVERIFY(late == 7);
    }

    // The waiter of an object's end resumes after it is gone, never inside its destructor.
    void destroyedOfResumesAfterTheDestruction()
    {
        auto object = std::make_unique<QObject>();
        const QPointer<QObject> watched = object.get();
        bool goneWhenResumed = false;
        auto waiting = [&, destroyed = destroyedOf(object.get())]() -> QCoro::Task<> {
            co_await destroyed;
            goneWhenResumed = watched.isNull();
        };
        auto task = waiting();
        QVERIFY(!task.isReady());
        object.reset();
        QVERIFY(!task.isReady());
        QTRY_VERIFY(task.isReady());
        QVERIFY(goneWhenResumed);
    }
};

QTEST_GUILESS_MAIN(TestOneShot)
#include "test_one_shot.moc"
