/*
 * Table-driven checks of the review rules: when an answered item comes back, whether it is due,
 * what the next seven days hold, how long a run of days is, and how a text is cut into sentences.
 * Qt Test fills a table from each slot ending in _data, then runs the slot of the same base name
 * once per row. Moments are written mostly in UTC while the expected days are Beijing days, eight
 * hours ahead, so many rows sit on either side of 16:00 UTC, Beijing's midnight. The plan and
 * streak checks first turn moments into days with beijingDay, so they also depend on that
 * conversion.
 */
#include "app/teaching/review/card_source.h"
#include "app/teaching/review/review_plan.h"
#include "app/teaching/review/review_schedule.h"
#include "app/teaching/review/review_streak.h"

#include <QtTest>

#include <optional>

namespace {

// Text that doesn't parse gives an invalid QDateTime rather than a failure here, so a typo in a
// row shows up only through the comparison that uses it.
QDateTime utc(const char *text)
{
    QDateTime moment = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    return moment.toUTC();
}

QDate day(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Sets the due day alone and leaves the other fields at their defaults, so rows built on this can
// only exercise logic that depends on the date.
ReviewItem dueOn(const char *text)
{
    ReviewItem item;
    item.due = day(text);
    return item;
}

} // namespace

class TestReviewSchedule final : public QObject {
    Q_OBJECT

private slots:
    // Step -1: a first answer, collected from a lesson.
    void next_data()
    {
        // Column names and types must match the QFETCH lines in next(), which look values up by
        // name at run time; a mismatch isn't caught by the compiler.
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QDateTime>("answeredAt");
        QTest::addColumn<int>("nextStep");
        QTest::addColumn<QDate>("due");

        const QDateTime noon = utc("2026-03-10T04:00:00Z"); // 12:00 in Beijing
        // Right or wrong, a first answer lands on step 0 and is due the next day.
        QTest::newRow("first answer, right") << -1 << true << noon << 0 << day("2026-03-11");
        QTest::newRow("first answer, wrong") << -1 << false << noon << 0 << day("2026-03-11");
        QTest::newRow("1 day, right: 3") << 0 << true << noon << 1 << day("2026-03-13");
        QTest::newRow("3 days, right: 7") << 1 << true << noon << 2 << day("2026-03-17");
        QTest::newRow("7 days, right: 14") << 2 << true << noon << 3 << day("2026-03-24");
        QTest::newRow("14 days, right: 30") << 3 << true << noon << 4 << day("2026-04-09");
        QTest::newRow("30 days, right: stays") << 4 << true << noon << 4 << day("2026-04-09");
        // A step beyond the table is treated as the last one: 9 comes back as 4, due 30 days on,
        // 10 March to 9 April.
        QTest::newRow("past the last step, right") << 9 << true << noon << 4 << day("2026-04-09");
        QTest::newRow("3 days, wrong: back to 1") << 1 << false << noon << 0 << day("2026-03-11");
        QTest::newRow("30 days, wrong: back to 1") << 4 << false << noon << 0 << day("2026-03-11");
        // Counted from the learner's day in Beijing, not the UTC day.
        QTest::newRow("23:59 UTC is the next morning in Beijing")
            << 0 << true << utc("2026-03-10T23:59:00Z") << 1 << day("2026-03-14");
        // 23:59:59 on the 10th in Beijing, so three days on is the 13th; one second later, in the
        // next row, the count starts from the 11th and gives the 14th.
        QTest::newRow("15:59:59 UTC is still that day in Beijing")
            << 0 << true << utc("2026-03-10T15:59:59Z") << 1 << day("2026-03-13");
        QTest::newRow("16:00 UTC is midnight in Beijing")
            << 0 << true << utc("2026-03-10T16:00:00Z") << 1 << day("2026-03-14");
        // Parsed directly rather than through utc(), so the value keeps its own offset. 20:30 at
        // -05:00 is 01:30 UTC and 09:30 in Beijing, both on the 11th; counting from the written
        // date, the 10th, would give the 13th.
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
        // The table holds plain ints, so a negative step stands for an item with no earlier step
        // and becomes an empty optional.
        const std::optional<int> from = step < 0 ? std::nullopt : std::optional<int>(step);
        // The outer parentheses keep the preprocessor from splitting the macro's arguments at the
        // comma inside the braces.
        QCOMPARE(reviewSchedule::next(from, right, answeredAt), (reviewSchedule::Slot { nextStep, due }));
    }

    void isDue_data()
    {
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("expected");
        QTest::newRow("a second before midnight in Beijing")
            << day("2026-03-11") << utc("2026-03-10T15:59:59Z") << false;
        QTest::newRow("midnight in Beijing") << day("2026-03-11") << utc("2026-03-10T16:00:00Z") << true;
        QTest::newRow("later that day") << day("2026-03-11") << utc("2026-03-11T15:59:59Z") << true;
        // An item stays due after its day has passed, until it is given a new date.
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

    // The seven days after today in Beijing, with what comes due on each.
    void weekAhead_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // Today is Saturday the 2nd, so the list runs from the 3rd to the 9th: two on the 3rd, one
        // on the 6th, one on the 8th.
        QTest::newRow("Saturday evening in Beijing")
            << utc("2027-01-02T15:59:59Z") << QList<int> { 2, 0, 0, 1, 0, 1, 0 } << QStringLiteral("明天")
            << QStringLiteral("周六 1月9日");
        // One second later today is the 3rd. The two items due that day drop out because the list
        // starts tomorrow, and the 10th comes into view at the far end.
        QTest::newRow("its midnight: a day on")
            << utc("2027-01-02T16:00:00Z") << QList<int> { 0, 0, 1, 0, 1, 0, 1 } << QStringLiteral("明天")
            << QStringLiteral("周日 1月10日");
        QTest::newRow("the UTC day is not Beijing's")
            << utc("2027-01-03T20:00:00Z") << QList<int> { 0, 1, 0, 1, 0, 1, 0 } << QStringLiteral("明天")
            << QStringLiteral("周一 1月11日");
        // From 27 December the list covers the 28th to 3 January, so the item of 30 December is
        // still ahead and counts on the third day. In the other rows it is overdue and counted on
        // no day.
        QTest::newRow("a week before, one of them late")
            << utc("2026-12-27T04:00:00Z") << QList<int> { 0, 0, 1, 0, 0, 0, 2 } << QStringLiteral("明天")
            << QStringLiteral("周日 1月3日");
    }
    void weekAhead()
    {
        QFETCH(QDateTime, now);
        QFETCH(QList<int>, counts);
        QFETCH(QString, first);
        QFETCH(QString, last);
        // Two on Sunday the 3rd, then the 6th, 8th and 10th; one overdue.
        const std::vector<ReviewItem> items { dueOn("2027-01-03"), dueOn("2027-01-03"), dueOn("2027-01-06"),
            dueOn("2027-01-08"), dueOn("2027-01-10"), dueOn("2026-12-30") };
        const QDate today = reviewSchedule::beijingDay(now);
        const std::vector<reviewPlan::Day> days = reviewPlan::weekAhead(items, today);
        QList<int> shown;
        // Inside this loop the variable hides the helper function day().
        for (const reviewPlan::Day &day : days)
            shown.append(day.count);
        // Must come before front() and back(): a failed QCOMPARE leaves the function, so an empty
        // list never reaches them.
        QCOMPARE(shown, counts);
        QCOMPARE(days.front().day, today.addDays(1));
        QCOMPARE(reviewPlan::dayLabel(days.front().day, today), first);
        QCOMPARE(reviewPlan::dayLabel(days.back().day, today), last);
    }

    // Answers given in review at these moments, then the run shown at `now`.
    void streak_data()
    {
        QTest::addColumn<QList<QDateTime>>("answers");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("days");
        // In Beijing these fall on the 1st, the 1st, the 2nd at 00:30 and the 3rd at 23:00, a run
        // of three. By UTC days the 2nd would be missing.
        const QList<QDateTime> threeDays { utc("2027-01-01T02:00:00Z"), utc("2027-01-01T03:00:00Z"),
            utc("2027-01-01T16:30:00Z"), utc("2027-01-03T15:00:00Z") };
        QTest::newRow("none") << QList<QDateTime> {} << utc("2027-01-03T04:00:00Z") << 0;
        QTest::newRow("three Beijing days, today among them")
            << threeDays << utc("2027-01-03T15:59:59Z") << 3;
        // It is 16:00 on the 4th in Beijing; a run whose last day is yesterday still counts in
        // full. The next row is midnight on the 5th, with the whole of the 4th skipped, and shows
        // 0.
        QTest::newRow("not yet today: yesterday's run stands")
            << threeDays << utc("2027-01-04T08:00:00Z") << 3;
        QTest::newRow("a day missed") << threeDays << utc("2027-01-04T16:00:00Z") << 0;
        // 23:00 UTC on the 1st and 15:00 UTC on the 2nd are both the 2nd in Beijing.
        QTest::newRow("two answers, one Beijing day")
            << QList<QDateTime> { utc("2027-01-01T23:00:00Z"), utc("2027-01-02T15:00:00Z") }
            << utc("2027-01-02T15:30:00Z") << 1;
        QTest::newRow("a gap starts over") << QList<QDateTime> { utc("2027-01-01T04:00:00Z"),
            utc("2027-01-02T04:00:00Z"), utc("2027-01-04T04:00:00Z") }
                                           << utc("2027-01-04T05:00:00Z") << 1;
        // The last answer falls on the 1st, before the run's latest day, the 3rd. It neither
        // extends nor resets the run, which stays at 2.
        QTest::newRow("the clock set back leaves the run") << QList<QDateTime> { utc("2027-01-02T04:00:00Z"),
            utc("2027-01-03T04:00:00Z"), utc("2027-01-01T04:00:00Z") }
                                                           << utc("2027-01-03T05:00:00Z") << 2;
    }
    void streak()
    {
        QFETCH(QList<QDateTime>, answers);
        QFETCH(QDateTime, now);
        QFETCH(int, days);
        // Starts empty and is fed back through after() in the order of the answers, so that order
        // matters. With no answers it stays empty, and shown() must give 0 for it.
        std::optional<ReviewStreak> run;
        for (const QDateTime &answer : answers)
            run = reviewStreak::after(run, reviewSchedule::beijingDay(answer));
        QCOMPARE(reviewStreak::shown(run, reviewSchedule::beijingDay(now)), days);
    }

    void sentencesOf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sentences");
        QTest::newRow("Chinese stops") << QStringLiteral("沉肩垂肘。腕部放松！能做到吗？")
                                       << QStringList { QStringLiteral("沉肩垂肘。"),
                                              QStringLiteral("腕部放松！"), QStringLiteral("能做到吗？") };
        // A closing quote after a stop belongs to the sentence it closes, and the full-width
        // semicolon also ends a sentence.
        QTest::newRow("closing quote stays") << QStringLiteral("古称“按而留之。”后世沿用；至今。")
                                             << QStringList { QStringLiteral("古称“按而留之。”"),
                                                    QStringLiteral("后世沿用；"), QStringLiteral("至今。") };
        // A line break ends a sentence too; surrounding spaces are trimmed, empty lines yield
        // nothing, and adjacent stops such as ?! stay together.
        QTest::newRow("lines without a stop") << QStringLiteral("要点\n  沉肩  \n\n垂肘?!再练")
                                              << QStringList { QStringLiteral("要点"), QStringLiteral("沉肩"),
                                                     QStringLiteral("垂肘?!"), QStringLiteral("再练") };
        QTest::newRow("blank") << QStringLiteral(" \n 。") << QStringList { QStringLiteral("。") };
    }
    void sentencesOf()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sentences);
        QStringList cut;
        // The leading :: is needed because this slot has the same name and would hide the free
        // function.
        for (const QString &sentence : ::sentencesOf(text))
            cut.append(sentence);
        QCOMPARE(cut, sentences);
    }
};

// Supplies a main() without a GUI application, so the tests need no display. The moc include after
// it is required because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestReviewSchedule)
#include "test_review_schedule.moc"
