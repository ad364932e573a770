/*
 * Tests the history of study turns: grouping by date, searching, headings, and keeping the times
 * on disk. The date tests call historyDates directly with two moments. The model tests fill a
 * HistoryModel, which lists the newest turn first, and read its rows through roles; TurnIndexRole
 * gives a turn's place in the original vector, so an expected list such as 1, 0 names turns and
 * not rows. The storage tests write through one LocalStore and read through a new one, so the
 * result comes from the files history.json and history-times.json.
 */
#include "app/data/storage.h"
#include "app/teaching/study_page/history_dates.h"
#include "app/teaching/study_page/history_model.h"
#include "app/teaching/study_page/history_search.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sample_history.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace {

// Takes a time with an offset or with Z and gives milliseconds since the epoch, so rows may mix
// the two: 2026-12-16T00:00:00+08:00 and 2026-12-15T16:00:00Z are the same value.
qint64 at(const QString &isoTime)
{
    const QDateTime time = QDateTime::fromString(isoTime, Qt::ISODate);
    Q_ASSERT(time.isValid());
    return time.toMSecsSinceEpoch();
}

// The title comes before the text here, while fakeAnswers::quick() takes the text first. The turn
// gets no time; tests that need one set askedAt afterwards.
StudyTurn quickTurn(const QString &question, const QString &title, const QString &text)
{
    return StudyTurn { question, teachingMode::explain, fakeAnswers::quick(text, title) };
}

// Three turns, oldest first, whose words sit in different places.
std::vector<StudyTurn> smallHistory()
{
    // The expected lists below name these turns as 0, 1 and 2, so adding or moving one changes
    // them. The emphasis marks and backquotes in the first answer are there for the search to see
    // past.
    return {
        quickTurn(QStringLiteral("揉法的频率是多少？"), QStringLiteral("揉法要点"),
            QStringLiteral("每分钟**一百二十**至一百六十次。Rolling keeps `contact`.")),
        StudyTurn { QStringLiteral("滚法怎么做？"), teachingMode::review,
            fakeAnswers::lesson(QStringLiteral("滚法")) },
        quickTurn(QStringLiteral("What is Tuina?"), QStringLiteral("推拿简介"),
            QStringLiteral("TUINA is Chinese therapeutic massage.")),
    };
}

std::vector<int> shownTurns(const HistoryModel &model)
{
    std::vector<int> turns;
    for (int row = 0; row < model.rowCount(); ++row)
        turns.push_back(model.index(row).data(HistoryModel::TurnIndexRole).toInt());
    return turns;
}

// One entry for each row, with an empty string where a row does not open a group.
QStringList headings(const HistoryModel &model)
{
    QStringList found;
    for (int row = 0; row < model.rowCount(); ++row)
        found << model.index(row).data(HistoryModel::HeadingRole).toString();
    return found;
}

} // namespace

class TestHistorySearch final : public QObject {
    Q_OBJECT

private slots:
    // Beijing's calendar decides, whatever the UTC date; weeks start on Monday.
    void groupsInBeijingTime_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("now");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("time");
        const int today = int(HistoryGroup::today), yesterday = int(HistoryGroup::yesterday),
                  week = int(HistoryGroup::thisWeek), earlier = int(HistoryGroup::earlier);
        // Midnight itself belongs to the new day, here with a question one second old.
        QTest::newRow("midnight starts today") << "2026-12-16T00:00:00+08:00"
                                               << "2026-12-16T00:00:01+08:00" << today << "00:00";
        QTest::newRow("a second before midnight") << "2026-12-15T23:59:59+08:00"
                                                  << "2026-12-16T00:00:00+08:00" << yesterday << "23:59";
        // In Beijing these are 23:30 on the 16th and 00:30 on the 17th. A grouping by UTC date
        // would call both the 16th and say today.
        QTest::newRow("one UTC day, two Beijing days") << "2026-12-16T15:30:00Z"
                                                       << "2026-12-16T16:30:00Z" << yesterday << "23:30";
        QTest::newRow("UTC evening is Beijing morning") << "2026-12-15T16:30:00Z"
                                                        << "2026-12-16T10:00:00+08:00" << today << "00:30";
        // Inside the week the weekday stands before the clock time; today and yesterday show the
        // clock time alone.
        QTest::newRow("Monday of this week") << "2026-12-14T09:05:00+08:00"
                                             << "2026-12-17T10:00:00+08:00" << week << "周一 09:05";
        // Three days back, yet in the week before: the 16th is a Wednesday and its week began on
        // Monday the 14th. Earlier turns show a date and no clock time.
        QTest::newRow("Sunday before is earlier") << "2026-12-13T20:00:00+08:00"
                                                  << "2026-12-16T10:00:00+08:00" << earlier << "12月13日";
        // Yesterday is decided before the week, so a Sunday seen from Monday does not drop to the
        // earlier group.
        QTest::newRow("on Monday, Sunday is yesterday")
            << "2026-12-13T22:00:00+08:00"
            << "2026-12-14T08:00:00+08:00" << yesterday << "22:00";
        QTest::newRow("new year: last night") << "2026-12-31T23:50:00+08:00"
                                              << "2027-01-01T00:30:00+08:00" << yesterday << "23:50";
        // 1 January 2027 is a Friday, so its week began on Monday 28 December; the change of year
        // does not cut the week.
        QTest::newRow("new year: a week across it") << "2026-12-28T09:00:00+08:00"
                                                    << "2027-01-01T12:00:00+08:00" << week << "周一 09:00";
        // Five days back but in another calendar year, so the date carries its year, unlike 12月13日
        // above.
        QTest::newRow("new year: last year") << "2026-12-27T10:00:00+08:00"
                                             << "2027-01-01T12:00:00+08:00" << earlier << "2026年12月27日";
        QTest::newRow("new year in Beijing, not yet in UTC")
            << "2026-12-31T16:10:00Z"
            << "2027-01-01T03:00:00+08:00" << today << "00:10";
        // Same day and month, so a comparison that forgot the year would take this for today.
        QTest::newRow("a year ago") << "2025-12-16T10:00:00+08:00"
                                    << "2026-12-16T10:00:00+08:00" << earlier << "2025年12月16日";
        // A question stamped five minutes after now, as when the clock was set back, must still
        // find a group.
        QTest::newRow("a clock ahead counts as today") << "2026-12-16T10:05:00+08:00"
                                                       << "2026-12-16T10:00:00+08:00" << today << "10:05";
    }
    void groupsInBeijingTime()
    {
        QFETCH(QString, asked);
        QFETCH(QString, now);
        QFETCH(int, group);
        QFETCH(QString, time);
        QCOMPARE(int(historyDates::group(at(asked), at(now))), group);
        QCOMPARE(historyDates::timeText(at(asked), at(now)), time);
        // A turn without a time belongs to the last group and shows no time text.
        QCOMPARE(int(historyDates::group(std::nullopt, at(now))), int(HistoryGroup::earlier));
        QCOMPARE(historyDates::timeText(std::nullopt, at(now)), QString());
        const qint64 midnight = historyDates::nextMidnight(at(now));
        // Strictly later than now, and at most one day away. The upper bound is reached when now
        // is itself midnight, as in the row "a second before midnight": the next one is then a
        // full day ahead.
        QVERIFY(midnight > at(now) && midnight - at(now) <= historyDates::dayMsecs);
        // One millisecond before the returned moment is already yesterday as seen from it, which
        // shows that it lies exactly on a Beijing day boundary.
        QCOMPARE(int(historyDates::group(midnight - 1, midnight)), int(HistoryGroup::yesterday));
    }

    // Typed one character at a time (each keystroke narrows the last search), then
    // erased back: the same turns as a search in one go, newest first.
    void searchFilters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::vector<int>>("turns");
        QTest::newRow("CJK substring of a question") << "频率" << std::vector<int> { 0 };
        QTest::newRow("CJK substring of a title") << "简介" << std::vector<int> { 2 };
        QTest::newRow("a term only in an answer") << "一百六十" << std::vector<int> { 0 };
        // The answer holds **一百二十**至, so the marks must be taken out before matching or the phrase
        // would be broken up.
        QTest::newRow("a phrase across emphasis") << "一百二十至" << std::vector<int> { 0 };
        QTest::newRow("a term only in a lesson") << "皮下组织" << std::vector<int> { 1 };
        QTest::newRow("Latin, any case") << "tuINA" << std::vector<int> { 2 };
        QTest::newRow("Latin in an answer") << "ROLLING" << std::vector<int> { 0 };
        // The terms may match in different places of one turn: 揉法 stands in the question and
        // title, Rolling in the answer.
        QTest::newRow("every term must match") << "揉法 rolling" << std::vector<int> { 0 };
        QTest::newRow("full-width space between terms") << "揉法\u3000rolling" << std::vector<int> { 0 };
        QTest::newRow("shared word, newest first") << "法" << std::vector<int> { 1, 0 };
        QTest::newRow("no result") << "拔罐" << std::vector<int> {};
        // Without a space the query is one term and must appear as written. Turn 0 holds both
        // characters, but as 揉法.
        QTest::newRow("its characters, not in that order") << "法揉" << std::vector<int> {};
        QTest::newRow("single characters as terms") << "频 揉" << std::vector<int> { 0 };
        // 揉 is found in turn 0 and 简 in turn 2. The terms have to meet within one turn, so nothing
        // is shown.
        QTest::newRow("single characters, never together") << "揉 简" << std::vector<int> {};
        QTest::newRow("blank shows all") << "  " << std::vector<int> { 2, 1, 0 };
    }
    void searchFilters()
    {
        QFETCH(QString, query);
        QFETCH(std::vector<int>, turns);
        HistoryModel model;
        model.setTurns(smallHistory());
        // Passes through each beginning of the query, for 频率 first 频 and then 频率, so the final
        // result rests on a chain of narrowed searches.
        for (qsizetype length = 1; length <= query.size(); ++length)
            model.setFilter(query.left(length));
        QCOMPARE(shownTurns(model), turns);
        // indexOfTurn() has to find the row a turn has under the filter; reading the turn index
        // back from that row must give the same number.
        for (int index : turns)
            QCOMPARE(model.indexOfTurn(index).data(HistoryModel::TurnIndexRole).toInt(), index);
        // Erasing widens the search again.
        for (qsizetype length = query.size() - 1; length >= 0; --length)
            model.setFilter(query.left(length));
        // The last step of the loop sets an empty filter, so all three turns are back and the
        // model no longer counts as filtering.
        QCOMPARE(shownTurns(model), (std::vector<int> { 2, 1, 0 }));
        QVERIFY(!model.filtering());
    }

    // A year of study: one turn among ten thousand, and turns asked while a search is open.
    void manyTurns()
    {
        std::vector<StudyTurn> turns;
        for (int i = 0; i < 10000; ++i)
            turns.push_back(sampleHistory::quickTurn(1, i));
        // Replaces one sample turn, so the words searched for below exist in a single place among
        // the ten thousand.
        turns[7345] = quickTurn(
            QStringLiteral("一指禅"), QStringLiteral("推法"), QStringLiteral("沉肩垂肘 Wrist-Swing"));
        HistoryModel model;
        model.setTurns(turns);
        model.setFilter(QStringLiteral("wrist-swing"));
        QCOMPARE(shownTurns(model), std::vector<int> { 7345 });
        // A turn hidden by the filter has no row, and asking for it gives an invalid index.
        QVERIFY(!model.indexOfTurn(7344).isValid());

        // Created after the filter is set, so it counts just the rows that the appended turns
        // bring.
        QSignalSpy inserted(&model, &HistoryModel::rowsInserted);
        model.appendTurn(
            quickTurn(QStringLiteral("别的"), QStringLiteral("摩法"), QStringLiteral("环形抚摩")));
        // The turn is kept but does not match the open search, so no row may be announced to a
        // view.
        QCOMPARE(inserted.size(), 0);
        model.appendTurn(
            quickTurn(QStringLiteral("再问"), QStringLiteral("推法"), QStringLiteral("WRIST-SWING again")));
        QCOMPARE(inserted.size(), 1);
        // The sample turns are 0 to 9999 and the turn that did not match took 10000, so this one
        // is 10001. It goes on top as the newest.
        QCOMPARE(shownTurns(model), (std::vector<int> { 10001, 7345 }));
        // The narrowed search still knows the turn that came during it.
        model.setFilter(QStringLiteral("wrist-swing again"));
        QCOMPARE(shownTurns(model), std::vector<int> { 10001 });

        model.setFilter(QString());
        // Clearing the filter brings out the unmatched turn as well: 10000 and the two appended.
        QCOMPARE(model.rowCount(), 10002);
        QCOMPARE(model.index(0).data(HistoryModel::TurnIndexRole).toInt(), 10001);
        model.setFilter(QStringLiteral("快问"));
        // The sample turns without the one replaced above; neither appended turn holds the word.
        QCOMPARE(model.rowCount(), 9999);
    }

    // A heading on the first row of each group, in a search too; none for a history without times.
    void headingsFollowGroups()
    {
        const qint64 now = at(QStringLiteral("2027-01-01T12:00:00+08:00"));
        std::vector<StudyTurn> turns = smallHistory();
        // Goes in front and stays without a time, which moves the three turns of smallHistory() to
        // places 1 to 3.
        turns.insert(
            turns.begin(), quickTurn(QStringLiteral("旧的"), QStringLiteral("旧题"), QStringLiteral("旧答")));
        turns.push_back(quickTurn(QStringLiteral("今天的"), QStringLiteral("新题"), QStringLiteral("频率")));
        // Seen from Friday 1 January 2027, turns 1 to 4 fall in one group each: earlier, this week
        // (from Monday 28 December), yesterday and today.
        turns[1].askedAt = at(QStringLiteral("2026-12-27T10:00:00+08:00"));
        turns[2].askedAt = at(QStringLiteral("2026-12-28T10:00:00+08:00"));
        turns[3].askedAt = at(QStringLiteral("2026-12-31T23:59:00+08:00"));
        turns[4].askedAt = at(QStringLiteral("2027-01-01T08:00:00+08:00"));
        HistoryModel model;
        // The clock is set before the turns, so the grouping does not depend on the day the test
        // runs.
        model.setClock([now] { return now; });
        model.setTurns({ turns[0] });
        QCOMPARE(headings(model), QStringList { QString() });
        model.setTurns(turns);
        // Read from the newest turn down. The turn without a time shares the earlier group with
        // turn 1, which already carries the heading, so its own is empty.
        QCOMPARE(headings(model), (QStringList { "今天", "昨天", "本周", "更早", QString() }));
        QCOMPARE(model.index(0).data(HistoryModel::TimeRole).toString(), QStringLiteral("08:00"));
        QCOMPARE(model.index(4).data(HistoryModel::TimeRole).toString(), QString());
        model.setFilter(QStringLiteral("频率"));
        // Turns 4 and 1 match. With the rows between them gone, each is the first of its group and
        // carries the heading.
        QCOMPARE(headings(model), (QStringList { "今天", "更早" }));
        // After midnight the same rows move on without a reset.
        model.setClock([now] { return now + historyDates::dayMsecs; });
        // On 2 January the turn of the 1st has become yesterday's, while that of 27 December is
        // still earlier. The headings follow the clock when they are read.
        QCOMPARE(headings(model), (QStringList { "昨天", "更早" }));
    }

    void questionShownWhereItDiffers()
    {
        HistoryModel model;
        model.setTurns(
            { quickTurn(QStringLiteral("揉法要点"), QStringLiteral("揉法要点"), QStringLiteral("答")),
                quickTurn(
                    QStringLiteral("  揉法\n怎么练？ "), QStringLiteral("揉法要点"), QStringLiteral("答")) });
        // Row 0 is the second turn, as the newest comes first. Its outer spaces are cut and the
        // line break becomes one space.
        QCOMPARE(model.index(0).data(HistoryModel::QuestionRole).toString(), QStringLiteral("揉法 怎么练？"));
        // The question is the same as the title, so it is left empty instead of being shown twice.
        QCOMPARE(model.index(1).data(HistoryModel::QuestionRole).toString(), QString());
    }

    // The times are kept beside the history: the history file keeps the turns' form,
    // a history without times writes no times file, and times come back after a
    // restart and a second save.
    void timesAreKeptBeside()
    {
        QTemporaryDir dir;
        std::vector<StudyTurn> turns = smallHistory();
        LocalStore store(dir.path());
        QCoro::waitFor(store.saveHistory(turns));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("history-times.json"))));
        const QByteArray untimed = readBytes(dir.filePath(QStringLiteral("history.json")));

        turns[2].askedAt = at(QStringLiteral("2026-12-16T10:00:00+08:00"));
        QCoro::waitFor(store.saveHistory(turns));
        // Compared byte for byte: giving a turn a time must leave no trace in history.json.
        QCOMPARE(readBytes(dir.filePath(QStringLiteral("history.json"))), untimed);
        std::vector<StudyTurn> loaded = QCoro::waitFor(LocalStore(dir.path()).loadHistory());
        QCOMPARE(loaded.size(), std::size_t(3));
        // One timed turn does not lend its time to the others; the first is still without one.
        QVERIFY(!loaded[0].askedAt);
        QCOMPARE(loaded[2].askedAt, turns[2].askedAt);

        // Saves what was loaded, so a time that got lost or changed in reading would show after
        // this second round.
        QCoro::waitFor(store.saveHistory(loaded));
        QCOMPARE(QCoro::waitFor(LocalStore(dir.path()).loadHistory())[2].askedAt, turns[2].askedAt);
    }

    // A times file that does not fit the history gives the turns no time where it does
    // not fit, and never stops the history from loading; one that does not load at
    // all is kept as it is, while the history is still saved.
    void timesThatDoNotFit_data()
    {
        QTest::addColumn<QByteArray>("times");
        QTest::addColumn<bool>("firstTimed");
        QTest::addColumn<bool>("kept");
        // An entry names its question beside the time, which lets the store check that it belongs
        // to the turn at its place.
        const QByteArray first = "{\"question\":\"揉法的频率是多少？\",\"askedAt\":1765850400000}";
        QTest::newRow("fits") << "[" + first + "]" << true << false;
        // The question is that of turn 0 but the entry stands at place 1. Place and question must
        // both agree, so neither turn gets the time.
        QTest::newRow("another question at the place")
            << QByteArray("[null,") + first + "]" << false << false;
        // Five entries for three turns: the first still fits and the surplus is ignored.
        QTest::newRow("longer than the history") << "[" + first + ",null,null,null,null]" << true << false;
        QTest::newRow("time not a number")
            << QByteArray("[{\"question\":\"揉法的频率是多少？\",\"askedAt\":\"昨天\"}]") << false << false;
        QTest::newRow("not JSON") << QByteArray("[{\"question\":") << false << true;
        // Valid JSON, but not a list. It is treated like a file that cannot be parsed, and its
        // bytes are left alone.
        QTest::newRow("not a list") << QByteArray("{}") << false << true;
    }
    void timesThatDoNotFit()
    {
        QFETCH(QByteArray, times);
        QFETCH(bool, firstTimed);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        QCoro::waitFor(LocalStore(dir.path()).saveHistory(smallHistory()));
        const QString timesFile = dir.filePath(QStringLiteral("history-times.json"));
        // Written after the history was saved and before the store below is made, so that store
        // meets this file on its first load.
        writeBytes(timesFile, times);
        LocalStore store(dir.path());
        std::vector<StudyTurn> loaded = QCoro::waitFor(store.loadHistory());
        QCOMPARE(loaded.size(), std::size_t(3));
        QCOMPARE(loaded[0].askedAt.has_value(), firstTimed);
        QVERIFY(!loaded[1].askedAt);
        // A bad times file must not mark the history itself as unreadable.
        QVERIFY(store.historyReadable());

        // A changed question shows that the history is still written, and the new time gives the
        // save a reason to write the times file.
        loaded[2].question = QStringLiteral("新的问题");
        loaded[2].askedAt = at(QStringLiteral("2026-12-16T10:00:00+08:00"));
        QCoro::waitFor(store.saveHistory(loaded));
        const std::vector<StudyTurn> reloaded = QCoro::waitFor(LocalStore(dir.path()).loadHistory());
        QCOMPARE(reloaded[2].question, loaded[2].question);
        // A file that did not load stays byte for byte the same, at the price of losing the new
        // time. In the other rows the file is rewritten and the time comes back.
        if (kept)
            QCOMPARE(readBytes(timesFile), times);
        else
            QCOMPARE(reloaded[2].askedAt, loaded[2].askedAt);
    }
};

QTEST_MAIN(TestHistorySearch)
#include "test_history_search.moc"
