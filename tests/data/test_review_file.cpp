/*
 * Tests how the store keeps the review items and the streak in review.json. A file is written by
 * one store and read by another, or put on disk by hand and then loaded, and the result is
 * compared as values, as JSON or byte by byte. A failed load marks the review as unreadable, and
 * from then on saves are refused until a load succeeds. The tasks are run to their end with
 * QCoro::waitFor, which throws what the task threw; messageOf turns such a failure into its text.
 */
#include "app/core/failures.h"
#include "app/data/storage.h"
#include "tests/support/file_bytes.h"
#include "tests/support/task_failure.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString refusedMessage = QStringLiteral("原复习记录损坏，已阻止覆盖");

ReviewItem item(const QString &turnId, int step, bool correct)
{
    // The texts hold a line break, quotation marks and Chinese, and the time has milliseconds, so
    // a loss in escaping or precision shows up in the round trip.
    ReviewItem item;
    item.turnId = turnId;
    item.lessonTitle = QStringLiteral("滚法 · 要领");
    item.question = QStringLiteral("滚法的着力部位是什么？\n请用一句话回答。");
    item.options = { QStringLiteral("小鱼际掌背侧"), QStringLiteral("掌根\"引号\"") };
    item.answer = QStringLiteral("小鱼际");
    item.correct = correct;
    item.feedback = QStringLiteral("小鱼际掌背侧。");
    item.answeredAt = QDateTime(QDate(2026, 3, 10), QTime(23, 59, 58, 123), Qt::UTC);
    item.reviews = 2;
    item.step = step;
    item.due = QDate(2026, 3, 14);
    return item;
}

} // namespace

class TestReviewFile final : public QObject {
    Q_OBJECT

private slots:
    void roundTrip()
    {
        QTemporaryDir folder;
        // The subfolder does not exist yet: loading must cope with that, and the first save has to
        // create it.
        LocalStore store(folder.path() + QStringLiteral("/account"));
        QCOMPARE(QCoro::waitFor(store.loadReview()), ReviewFile()); // no file yet
        // The first and third items share a turn id. They must stay two items in their order, not
        // be merged into one.
        ReviewFile review { { item(QStringLiteral("a1"), 0, false), item(QStringLiteral("b2"), 4, true),
                                item(QStringLiteral("a1"), 0, false) },
            ReviewStreak { QDate(2026, 3, 10), 3 } };
        // An empty list of options, and the empty answer set below, have to come back as empty and
        // not be taken for damage.
        review.items[1].options.clear();
        // A card made from an answer, beside the quiz of the same turn.
        review.items[2].cardId = QStringLiteral("card-00ff");
        review.items[2].answer.clear();
        // The second source has no page, which must be told apart from a page number after
        // reading.
        review.items[2].sources
            = { ReviewSource { QStringLiteral("e1"), QStringLiteral("book35_p101-140.pdf"), 3 },
                  ReviewSource { QStringLiteral("e2"), QStringLiteral("讲义"), std::nullopt } };
        QCoro::waitFor(store.saveReview(review));

        const QString file = store.path(QStringLiteral("review.json"));
        const Json saved = parseJson(readBytes(file));
        // value() returns 0 when the key is missing, so this fails on a file without a version as
        // well as on a wrong one.
        QCOMPARE(saved.value("version", 0), 1);
        QCOMPARE(saved["items"].size(), std::size_t(3));
        QCOMPARE(
            saved["items"][0].value("answeredAt", std::string()), std::string("2026-03-10T23:59:58.123Z"));
        // A save goes through a .tmp file beside the target; once it has succeeded none may be
        // left behind.
        QVERIFY(!QFileInfo::exists(file + QStringLiteral(".tmp")));
        // A quiz is written as files before cards were; what is new stands apart.
        QVERIFY(!saved["items"][0].contains("cardId") && !saved["items"][0].contains("sources"));
        QCOMPARE(saved["items"][2].value("cardId", std::string()), std::string("card-00ff"));
        QCOMPARE(saved["streak"], (Json { { "lastDay", "2026-03-10" }, { "days", 3 } }));

        // A second store on the same folder has nothing in memory, so what it returns comes from
        // the file.
        LocalStore reopened(store.directory());
        QCOMPARE(QCoro::waitFor(reopened.loadReview()), review);
    }

    // Written before cards and the streak: every question reads as it was, with no streak.
    void earlierFileLoads()
    {
        QTemporaryDir folder;
        LocalStore store(folder.path());
        const QByteArray earlier
            = R"({"version": 1, "items": [{"turnId": "t-1", "lessonTitle": "揉法",)"
              R"( "question": "揉法的频率？", "options": ["60", "120"], "answer": "120",)"
              R"( "correct": true, "feedback": "约每分钟120次。",)"
              R"( "answeredAt": "2025-03-07T09:05:31.042Z", "reviews": 2, "step": 1,)"
              R"( "due": "2025-03-10"}]})";
        writeBytes(store.path(QStringLiteral("review.json")), earlier);
        const ReviewFile review = QCoro::waitFor(store.loadReview());
        QVERIFY(!review.streak);
        QCOMPARE(review.items.size(), std::size_t(1));
        const ReviewItem &read = review.items.front();
        // Without a card id, the key of an item is its turn id alone.
        QCOMPARE(read.key(), QStringLiteral("t-1"));
        QVERIFY(read.cardId.isEmpty() && read.sources.empty());
        QCOMPARE(read.options, (std::vector<QString> { QStringLiteral("60"), QStringLiteral("120") }));
        QCOMPARE(read.answeredAt, QDateTime(QDate(2025, 3, 7), QTime(9, 5, 31, 42), Qt::UTC));
        QCOMPARE(read.due, QDate(2025, 3, 10));
        // Saved again, it is the same file but for the spacing.
        QCoro::waitFor(store.saveReview(review));
        // Both sides are parsed first, so spacing does not count. An added key would: the save may
        // not write an empty streak, card id or list of sources into such a file.
        QCOMPARE(parseJson(readBytes(store.path(QStringLiteral("review.json")))), parseJson(earlier));
    }

    // The store's rule for the history holds here too: a file that does not load is
    // left exactly as it was, and no save replaces it.
    void unreadableFileIsKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"version\": 1, \"items\": [");
        QTest::newRow("another version") << QByteArray("{\"version\": 2, \"items\": []}");
        QTest::newRow("items not a list") << QByteArray("{\"version\": 1, \"items\": {}}");
        // The rows below start from a file that the program itself would write and change one
        // value each, so the refusal can come from that value alone.
        const Json good = reviewFileJson({ { item(QStringLiteral("a1"), 1, true) } });
        const auto broken = [&good](const char *key, const Json &value) {
            // Works on a copy; the good file stays intact for the next row.
            Json file = good;
            file["items"][0][key] = value;
            return dumpJson(file);
        };
        // The key stays in the file with null as its value, which counts as missing text.
        QTest::newRow("question missing") << broken("question", nullptr);
        QTest::newRow("negative step") << broken("step", -1);
        QTest::newRow("step as text") << broken("step", "1");
        QTest::newRow("correct as text") << broken("correct", "true");
        // The text has the form of a date, but February has no 30th day, so the calendar is
        // checked too.
        QTest::newRow("no such day") << broken("due", "2026-02-30");
        QTest::newRow("time not a time") << broken("answeredAt", "昨天");
        QTest::newRow("card id not text") << broken("cardId", 7);
        QTest::newRow("sources not a list") << broken("sources", "e1");
        QTest::newRow("a source without its document")
            << broken("sources", Json::array({ Json { { "id", "e1" } } }));
        const auto streak = [&good](const Json &value) {
            Json file = good;
            file["streak"] = value;
            return dumpJson(file);
        };
        QTest::newRow("streak not an object") << streak(3);
        // A streak that exists covers at least one day; having none is expressed by leaving the
        // streak out.
        QTest::newRow("streak of no days") << streak(Json { { "lastDay", "2026-03-10" }, { "days", 0 } });
        QTest::newRow("streak day not a day") << streak(Json { { "lastDay", "昨天" }, { "days", 2 } });
        QTest::newRow("an option not text") << broken("options", Json::array({ 1 }));
        // Valid as written, but in UTC past the year 9999: no ISO text to save it back as.
        QTest::newRow("time past the last year in UTC")
            << broken("answeredAt", "9999-12-31T23:59:59.999-01:00");
    }
    void unreadableFileIsKept()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        LocalStore store(folder.path());
        const QString file = store.path(QStringLiteral("review.json"));
        writeBytes(file, content);

        // messageOf gives an empty text when the task succeeds, so a non-empty one proves that the
        // load failed.
        const QString failure = taskFailure::messageOf(store.loadReview());
        QVERIFY(!failure.isEmpty());
        QVERIFY(!store.reviewReadable());
        // The item to be saved is valid. The refusal comes from the state left by the failed load,
        // not from the data.
        QCOMPARE(taskFailure::messageOf<StateFailure>(
                     store.saveReview({ { item(QStringLiteral("n"), 0, true) } })),
            refusedMessage);
        QCOMPARE(readBytes(file), content);

        // Mended by hand, it loads and saves again.
        writeBytes(file, dumpJson(reviewFileJson({})));
        // The same store is used on purpose: a successful load lifts the block, without the need
        // for a new object. The load has to come before the save.
        QVERIFY(QCoro::waitFor(store.loadReview()).items.empty());
        QCOMPARE(
            taskFailure::messageOf(store.saveReview({ { item(QStringLiteral("n"), 0, true) } })), QString());
        QCOMPARE(QCoro::waitFor(store.loadReview()).items.size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestReviewFile)
#include "test_review_file.moc"
