/*
 * Runs LegacyClaim against real files in a temporary folder and checks how an old history.json at
 * the data root is handed to one account. The tests lay out the old file, backup, marker and
 * account history by hand, call claim or available, then read the files back. The marker carries
 * the state: absent means unclaimed, pending lets its owner finish, complete closes the claim.
 * Turns are written and compared as indices into one fixed pool, so an expected merge is a short
 * list of numbers.
 */
#include "app/account/legacy_claim.h"
#include "app/data/storage.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sample_history.h"
#include "tests/support/task_failure.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using Indices = QList<int>;
// Lets the merge table hold an optional list as a column. The macro specialises a Qt template, so
// it stands at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<Indices>)

namespace {

// Both ids are lower-case UUID text, a form claim accepts; firstClaim shows that a plain AAAA is
// refused.
const QString owner = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString other = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
const QString takenMessage = QStringLiteral("旧记录已由另一个账号认领");
const QString changedMessage = QStringLiteral("旧记录备份不一致，已停止导入");
const QString busyMessage = QStringLiteral("无法锁定文件 legacy-claim.lock：另一个程序正在认领旧记录");

// Six distinct turns, one of them a quick answer; tests name turns by their index.
const std::vector<StudyTurn> &pool()
{
    // Built once on first use, so an index names the same turn throughout the run.
    static const std::vector<StudyTurn> turns = sampleHistory::history(3, 6, true);
    return turns;
}

// Written indented, so a copy that re-encodes the JSON would not be equal byte for byte.
QByteArray historyBytes(const Indices &indices)
{
    Json array = Json::array();
    // A repeated index writes the turn twice, which a merge row relies on. The lookup is
    // unchecked, so an index must lie within the pool.
    for (int index : indices)
        array.push_back(pool()[std::size_t(index)].toJson());
    return QByteArray::fromStdString(array.dump(2));
}

// Compact text with owner before state. The marker is compared with it byte for byte, so key order
// and the lack of spaces are pinned too.
QByteArray markerBytes(const QString &who, const char *state)
{
    return QByteArray::fromStdString(Json { { "owner", toStd(who) }, { "state", state } }.dump());
}

} // namespace

class TestLegacyClaim final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no marker,
    // backup or lock file carries over from one case to the next.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_root = std::make_shared<LocalStore>(m_folder->path() + QStringLiteral("/data"));
        m_claim = std::make_unique<LegacyClaim>(m_root);
    }

    void firstClaim()
    {
        const QByteArray old = historyBytes({ 0, 1, 2 });
        writeBytes(path("history.json"), old);
        writeBytes(accountPath(owner), historyBytes({ 3 }));

        // A malformed id is refused, and the owner's claim right after it succeeds, so the refusal
        // has not used up the claim.
        QCOMPARE(
            taskFailure::messageOf(m_claim->claim(QStringLiteral("AAAA"))), QStringLiteral("账号标识不正确"));
        QCOMPARE(taskFailure::messageOf(m_claim->claim(owner)), QString());

        // The backup is a byte copy and the old file stays where it was: claiming copies, it does
        // not move.
        QCOMPARE(readBytes(path("legacy-backup/history.json")), old);
        QCOMPARE(readBytes(path("history.json")), old);
        QCOMPARE(readBytes(m_claim->marker()), markerBytes(owner, "complete"));
        // Turn 3 was the account's own and keeps its place in front; 0, 1 and 2 follow in the old
        // file's order.
        QCOMPARE(accountTurns(owner), Indices({ 3, 0, 1, 2 }));
        // The owner gets a no as well: available tells whether something is left to claim, not who
        // claimed it.
        QVERIFY(!QCoro::waitFor(m_claim->available(owner)));
        QVERIFY(!QCoro::waitFor(m_claim->available(other)));

        // A complete claim has nothing left to do for its owner and is closed to everyone else.
        QCOMPARE(taskFailure::messageOf(m_claim->claim(owner)), QString());
        QCOMPARE(accountTurns(owner), Indices({ 3, 0, 1, 2 }));
        QCOMPARE(taskFailure::messageOf(m_claim->claim(other)), takenMessage);
        QVERIFY(!QFile::exists(accountPath(other)));
    }

    void merge_data()
    {
        QTest::addColumn<std::optional<Indices>>("account"); // none: no history file yet
        QTest::addColumn<Indices>("old");
        QTest::addColumn<Indices>("expected");
        QTest::newRow("new account") << std::optional<Indices>() << Indices { 0, 4 } << Indices { 0, 4 };
        // The account holds 1 and 5. From the old 0, 1, 2, 5 the claim skips 1 and 5 and appends 0
        // and 2, giving 1, 5, 0, 2.
        QTest::newRow("turns already held are not added again")
            << std::optional<Indices>(Indices { 1, 5 }) << Indices { 0, 1, 2, 5 } << Indices { 1, 5, 0, 2 };
        // Duplicates are also caught among the turns being added: after 3 come 0 and 2, the second
        // 0 is skipped, 4 is added, then 2 and 3 are skipped.
        QTest::newRow("a turn held twice by the old file comes once") << std::optional<Indices>(
            Indices { 3 }) << Indices { 0, 2, 0, 4, 2, 3 } << Indices { 3, 0, 2, 4 };
    }

    void merge()
    {
        QFETCH(std::optional<Indices>, account);
        QFETCH(Indices, old);
        QFETCH(Indices, expected);
        writeBytes(path("history.json"), historyBytes(old));
        // Without a value no file is written at all, which is a different start from a file
        // holding an empty list.
        if (account)
            writeBytes(accountPath(owner), historyBytes(*account));

        QCOMPARE(taskFailure::messageOf(m_claim->claim(owner)), QString());
        QCOMPARE(accountTurns(owner), expected);
    }

    // An interrupted claim: the marker says pending, the backup is the truth even
    // though the old file has changed since.
    void pendingClaimIsFinishedByItsOwnerOnly()
    {
        const QByteArray backup = historyBytes({ 0, 1 });
        writeBytes(path("legacy-backup/history.json"), backup);
        // Turn 2 is in the changed old file alone. A claim that read this file instead of the
        // backup would bring 2 into the account.
        writeBytes(path("history.json"), historyBytes({ 2 }));
        writeBytes(m_claim->marker(), markerBytes(owner, "pending"));
        // The account already holds 1 from the backup, as after a claim that stopped part way, so
        // finishing must add just 0.
        writeBytes(accountPath(owner), historyBytes({ 1 }));

        QVERIFY(QCoro::waitFor(m_claim->available(owner)));
        QVERIFY(!QCoro::waitFor(m_claim->available(other)));
        // Being turned away must change nothing: no history file for the other account, and a
        // marker still pending in the owner's name, so that the owner can finish below.
        QCOMPARE(taskFailure::messageOf(m_claim->claim(other)), takenMessage);
        QVERIFY(!QFile::exists(accountPath(other)));
        QCOMPARE(readBytes(m_claim->marker()), markerBytes(owner, "pending"));

        QCOMPARE(taskFailure::messageOf(m_claim->claim(owner)), QString());
        QCOMPARE(accountTurns(owner), Indices({ 1, 0 }));
        QCOMPARE(readBytes(path("legacy-backup/history.json")), backup);
        QCOMPARE(readBytes(m_claim->marker()), markerBytes(owner, "complete"));
    }

    void changedOldFileIsRefusedEveryTime()
    {
        const QByteArray old = historyBytes({ 1 });
        writeBytes(path("legacy-backup/history.json"), historyBytes({ 0 }));
        writeBytes(path("history.json"), old);

        // The second attempt shows that the first refusal neither replaced the backup with the new
        // bytes nor left a marker; either could let a retry go through.
        for (int attempt = 0; attempt < 2; ++attempt)
            QCOMPARE(taskFailure::messageOf(m_claim->claim(owner)), changedMessage);
        QVERIFY(!QFile::exists(m_claim->marker()));
        QVERIFY(!QFile::exists(accountPath(owner)));
        QCOMPARE(readBytes(path("history.json")), old);
        QVERIFY(QCoro::waitFor(m_claim->available(owner)));
    }

    // The claim takes the lock without waiting; failing, it closes only its own
    // open of the file, so the other process keeps its lock.
    void lockHeldByAnotherProcess()
    {
        writeBytes(path("history.json"), historyBytes({ 0 }));
        // If a check below fails and returns early, the QProcess destructor kills the helper, so
        // it does not outlive the test.
        QProcess holder;
        holder.start(testPaths::program(QStringLiteral("lock_holder")), { path("legacy-claim.lock") });
        QVERIFY(holder.waitForStarted());
        // Without this wait the claim could run before the helper has taken the lock.
        QTRY_VERIFY(holder.canReadLine());
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked")); // CR LF on Windows

        QCOMPARE(taskFailure::messageOf(m_claim->claim(owner)), busyMessage);
        QCOMPARE(taskFailure::messageOf(m_claim->claim(owner)), busyMessage);
        QVERIFY(!QFile::exists(m_claim->marker()));
        QCOMPARE(holder.state(), QProcess::Running);

        // The spy is connected before the channel closes, because the end of its input is what
        // lets the helper exit.
        QSignalSpy finished(&holder, &QProcess::finished);
        holder.closeWriteChannel();
        QVERIFY(finished.wait());
        QCOMPARE(holder.exitCode(), 0);
        // The same LegacyClaim object succeeds once the lock is free, so a busy failure leaves
        // nothing behind that blocks it.
        QCOMPARE(taskFailure::messageOf(m_claim->claim(owner)), QString());
        QCOMPARE(readBytes(m_claim->marker()), markerBytes(owner, "complete"));
    }

    void available_data()
    {
        QTest::addColumn<QByteArray>("marker"); // empty: no marker file
        QTest::addColumn<bool>("oldFile");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("expected"); // "yes", "no" or the failure's message
        QTest::newRow("nothing to claim") << QByteArray() << false << owner << QStringLiteral("no");
        QTest::newRow("unclaimed") << QByteArray() << true << other << QStringLiteral("yes");
        QTest::newRow("pending, owner")
            << markerBytes(owner, "pending") << true << owner << QStringLiteral("yes");
        // A pending claim is finished from the backup, so it is still on offer when the old file
        // is gone.
        QTest::newRow("pending, without the old file")
            << markerBytes(owner, "pending") << false << owner << QStringLiteral("yes");
        QTest::newRow("pending, another account")
            << markerBytes(owner, "pending") << true << other << QStringLiteral("no");
        QTest::newRow("complete, owner")
            << markerBytes(owner, "complete") << true << owner << QStringLiteral("no");
        // Text that cannot be parsed is a failure with a message, not a plain no.
        QTest::newRow("marker not JSON")
            << QByteArray("{\"owner\":") << true << owner << QStringLiteral("数据不是有效的 JSON");
        // Valid JSON of another shape is pending for no one and fails no sign-in.
        const QByteArray ownerText = "\"" + owner.toLatin1() + "\"";
        QTest::newRow("no owner") << QByteArray(R"({"state":"complete"})") << true << owner
                                  << QStringLiteral("no");
        QTest::newRow("no state") << "{\"owner\":" + ownerText + "}" << true << owner << QStringLiteral("no");
        QTest::newRow("owner not text")
            << QByteArray(R"({"owner":7,"state":"pending"})") << true << owner << QStringLiteral("no");
        QTest::newRow("state not text") << "{\"owner\":" + ownerText + R"(,"state":["pending"]})" << true
                                        << owner << QStringLiteral("no");
        QTest::newRow("empty object") << QByteArray("{}") << true << owner << QStringLiteral("no");
        QTest::newRow("list") << QByteArray(R"(["pending"])") << true << owner << QStringLiteral("no");
        QTest::newRow("null") << QByteArray("null") << true << owner << QStringLiteral("no");
        // Additional keys are ignored; owner and state decide.
        QTest::newRow("pending with more keys")
            << "{\"at\":1,\"owner\":" + ownerText + R"(,"state":"pending"})" << true << owner
            << QStringLiteral("yes");
    }

    void available()
    {
        QFETCH(QByteArray, marker);
        QFETCH(bool, oldFile);
        QFETCH(QString, account);
        QFETCH(QString, expected);
        if (!marker.isEmpty())
            writeBytes(m_claim->marker(), marker);
        if (oldFile)
            writeBytes(path("history.json"), historyBytes({ 0 }));

        // Stays empty when the call throws, which is how the last line tells an answer from a
        // failure.
        std::optional<bool> answer;
        // The lambda takes parameters instead of capturing: parameters live in the coroutine's own
        // frame, captures in the closure object, which a suspended coroutine can outlive. The two
        // references point to objects that last until the end of this test.
        const QString failure = taskFailure::messageOf(
            [](LegacyClaim &claim, QString account, std::optional<bool> &answer) -> QCoro::Task<> {
                answer = co_await claim.available(std::move(account));
            }(*m_claim, account, answer));
        QCOMPARE(answer ? QString::fromLatin1(*answer ? "yes" : "no") : failure, expected);
    }

private:
    [[nodiscard]] QString path(const char *name) const { return m_root->path(QString::fromUtf8(name)); }
    [[nodiscard]] QString accountPath(const QString &account) const
    {
        return m_root->path(QStringLiteral("accounts/") + account + QStringLiteral("/history.json"));
    }

    // The account's history as pool indices, -1 for a turn not from the pool.
    Indices accountTurns(const QString &account)
    {
        // Reads through a separate store opened on the account's folder, so the turns come from
        // disk by way of the app's own loader.
        LocalStore store(m_root->path(QStringLiteral("accounts/") + account));
        Indices indices;
        for (const StudyTurn &turn : QCoro::waitFor(store.loadHistory())) {
            // Turns are matched by their JSON form, so a field changed on the way makes the turn
            // unknown.
            const auto found = std::find_if(pool().begin(), pool().end(),
                [&turn](const StudyTurn &known) { return known.toJson() == turn.toJson(); });
            indices.push_back(found == pool().end() ? -1 : int(found - pool().begin()));
        }
        return indices;
    }

    // Declared first and so destroyed last: the folder is removed after the claim and this class's
    // hold on the store are gone.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<LocalStore> m_root;
    std::unique_ptr<LegacyClaim> m_claim;
};

// The guiless main still creates a QCoreApplication, which the waits on coroutines and on the
// helper process need.
QTEST_GUILESS_MAIN(TestLegacyClaim)
#include "test_legacy_claim.moc"
