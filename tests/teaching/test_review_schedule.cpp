/*
 * Checks the review intervals and the day limits as plain calculations, with tables of rows and
 * without a store or widgets. One pair of slots covers the step and date that follow an answer,
 * the other whether a date has come at a given moment. Both take moments in UTC and expect days in
 * Beijing, so many rows sit right at 16:00 UTC, where the Beijing day changes.
 */
#include "app/teaching/review/review_schedule.h"

#include <QtTest>

#include <optional>

namespace {

// The text needs a Z or an offset. Without one Qt reads it as local time, and the row would depend
// on the machine's time zone.
QDateTime utc(const char *text)
{
    QDateTime moment = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    return moment.toUTC();
}

QDate day(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

class TestReviewSchedule final : public QObject {
    Q_OBJECT

private slots:
    // Step -1: a first answer, collected from a lesson.
    void next_data()
    {
        // Steps 0 to 4 stand for 1, 3, 7, 14 and 30 days, and nextStep picks the interval that is
        // added to the Beijing day of the answer.
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QDateTime>("answeredAt");
        QTest::addColumn<int>("nextStep");
        QTest::addColumn<QDate>("due");

        const QDateTime noon = utc("2026-03-10T04:00:00Z"); // 12:00 in Beijing
        QTest::newRow("first answer, right") << -1 << true << noon << 0 << day("2026-03-11");
        QTest::newRow("first answer, wrong") << -1 << false << noon << 0 << day("2026-03-11");
        QTest::newRow("1 day, right: 3") << 0 << true << noon << 1 << day("2026-03-13");
        QTest::newRow("3 days, right: 7") << 1 << true << noon << 2 << day("2026-03-17");
        QTest::newRow("7 days, right: 14") << 2 << true << noon << 3 << day("2026-03-24");
        QTest::newRow("14 days, right: 30") << 3 << true << noon << 4 << day("2026-04-09");
        QTest::newRow("30 days, right: stays") << 4 << true << noon << 4 << day("2026-04-09");
        // A step beyond the table is brought back to the last one, so it gives step 4 and 30 days:
        // 10 March becomes 9 April.
        QTest::newRow("past the last step, right") << 9 << true << noon << 4 << day("2026-04-09");
        QTest::newRow("3 days, wrong: back to 1") << 1 << false << noon << 0 << day("2026-03-11");
        QTest::newRow("30 days, wrong: back to 1") << 4 << false << noon << 0 << day("2026-03-11");
        // Counted from the learner's day in Beijing, not the UTC day.
        QTest::newRow("23:59 UTC is the next morning in Beijing")
            << 0 << true << utc("2026-03-10T23:59:00Z") << 1 << day("2026-03-14");
        QTest::newRow("15:59:59 UTC is still that day in Beijing")
            << 0 << true << utc("2026-03-10T15:59:59Z") << 1 << day("2026-03-13");
        // One second after the row above, the Beijing day is already 11 March, and three days more
        // give the 14th instead of the 13th.
        QTest::newRow("16:00 UTC is midnight in Beijing")
            << 0 << true << utc("2026-03-10T16:00:00Z") << 1 << day("2026-03-14");
        // Built without utc() so that the value keeps its offset. 20:30 at -05:00 is 01:30 UTC on
        // 11 March and 09:30 in Beijing, so the result is 14 March.
        QTest::newRow("an answer given with another offset")
            << 0 << true << QDateTime::fromString(QStringLiteral("2026-03-10T20:30:00-05:00"), Qt::ISODate)
            << 1 << day("2026-03-14");
        QTest::newRow("across the year's end")
            << 4 << true << utc("2026-12-20T02:00:00Z") << 4 << day("2027-01-19");
    }
    void next()
    {
        QFETCH(int, step);
        QFETCH(bool, right);
        QFETCH(QDateTime, answeredAt);
        QFETCH(int, nextStep);
        QFETCH(QDate, due);
        // The table column is a plain int, so -1 stands in for a question with no earlier step and
        // becomes an empty optional here.
        const std::optional<int> from = step < 0 ? std::nullopt : std::optional<int>(step);
        QCOMPARE(reviewSchedule::next(from, right, answeredAt), (reviewSchedule::Slot { nextStep, due }));
    }

    void isDue_data()
    {
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("expected");
        // A question is due from the first moment of its Beijing day and remains due on later days
        // until it is answered.
        QTest::newRow("a second before midnight in Beijing")
            << day("2026-03-11") << utc("2026-03-10T15:59:59Z") << false;
        QTest::newRow("midnight in Beijing") << day("2026-03-11") << utc("2026-03-10T16:00:00Z") << true;
        QTest::newRow("later that day") << day("2026-03-11") << utc("2026-03-11T15:59:59Z") << true;
        QTest::newRow("days late") << day("2026-03-11") << utc("2026-04-01T00:00:00Z") << true;
        QTest::newRow("the UTC day, not yet Beijing's")
            << day("2026-03-11") << utc("2026-03-10T08:00:00Z") << false;
    }
    void isDue()
    {
        QFETCH(QDate, due);
        QFETCH(QDateTime, now);
        QFETCH(bool, expected);
        QCOMPARE(reviewSchedule::isDue(due, now), expected);
    }
};

QTEST_GUILESS_MAIN(TestReviewSchedule)
#include "test_review_schedule.moc"
