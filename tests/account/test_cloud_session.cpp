/*
 * Checks how CloudSessionStore saves, loads, replaces and clears the sign-in token, and how it
 * turns an account id into a store with its own folder. init() gives every test a new data folder
 * and store, while one config folder holds the protection key for the whole run, so a second store
 * can read what the first one sealed. The tests see results as strings: failureIn turns an
 * exception into text inside the coroutine, and failureOf and loadOf wait for it.
 */
#include "app/net/cloud_client.h"
#include "app/core/failures.h"
#include "app/data/storage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The failure of a task as "<kind>: <message>", empty on success. QCoro::waitFor
// cannot carry an exception out of a task.
QCoro::Task<QString> failureIn(QCoro::Task<> task)
{
    try {
        // Handlers are tried from top to bottom, so the two specific kinds stand before the
        // general Failure.
        co_await task;
    } catch (const FormatFailure &failure) {
        co_return QStringLiteral("format: ") + failure.message();
    } catch (const StateFailure &failure) {
        co_return QStringLiteral("state: ") + failure.message();
    } catch (const Failure &failure) {
        co_return QStringLiteral("other: ") + failure.message();
    } catch (...) {
        co_return QStringLiteral("foreign exception");
    }
    co_return QString();
}

QString failureOf(QCoro::Task<> task)
{
    return QCoro::waitFor(failureIn(std::move(task)));
}

// The loaded token, "<none>", or the failure.
QString loadOf(CloudSessionStore &store)
{
    QString result;
    // failureOf takes only tasks without a value, so the token leaves through the captured result.
    // The lambda is a local variable because its captures must live until the coroutine has ended.
    auto loading
        = [&]() -> QCoro::Task<> { result = (co_await store.load()).value_or(QStringLiteral("<none>")); };
    const QString failure = failureOf(loading());
    return failure.isEmpty() ? result : failure;
}

} // namespace

class TestCloudSession final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loadWithoutFileLeavesProtectionAlone();
    void saveCreatesRootAndLoadsBack();
    void saveReplacesTheSession();
    void clearRemovesTheSession();
    void unreadableSessionFails_data();
    void unreadableSessionFails();
    void userStore_data();
    void userStore();

private:
    // Lets a test see whether the key was created at all.
    [[nodiscard]] QString keyFile() const
    {
        return m_config.path() + QStringLiteral("/palmcraft-keys/secret.key");
    }

    QTemporaryDir m_config;
    // Held by pointer so that init() can replace it for each test, which also deletes the folder
    // of the test before.
    std::unique_ptr<QTemporaryDir> m_data;
    QString m_root;
    std::unique_ptr<CloudSessionStore> m_store;
};

void TestCloudSession::initTestCase()
{
    // The protection key of the tests, not the user's.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestCloudSession::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid());
    // The folders on this path do not exist yet, so the tests can tell which calls create them.
    m_root = m_data->path() + QStringLiteral("/roaming/cn.norvale/palmcraft");
    m_store = std::make_unique<CloudSessionStore>(std::make_shared<LocalStore>(m_root));
}

void TestCloudSession::loadWithoutFileLeavesProtectionAlone()
{
    QCOMPARE(m_store->session(), m_root + QStringLiteral("/cloud-session.dpapi"));
    // A missing file means that there is no session, which is not a failure. With nothing to
    // unseal, loading creates neither the key nor the root folder.
    QCOMPARE(loadOf(*m_store), QStringLiteral("<none>"));
    QVERIFY(!QFile::exists(keyFile()));
    QVERIFY(!QDir(m_root).exists());
}

void TestCloudSession::saveCreatesRootAndLoadsBack()
{
    // Characters outside ASCII and 300 more behind them show that the token survives the
    // conversion to bytes and back at full length.
    const QString token = QStringLiteral("tok_令牌-") + QString(300, u'x');
    QCOMPARE(failureOf(m_store->save(token)), QString());

    QFile file(m_store->session());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The text must be a single line, because load() refuses a line break, as the "trailing line
    // break" row shows.
    QVERIFY(!text.contains('\n') && !text.contains('\r'));
    QVERIFY(!text.contains(token.toUtf8()));
    QVERIFY(!QByteArray::fromBase64(text).isEmpty());
    QVERIFY(!QFile::exists(m_store->session() + QStringLiteral(".tmp")));
    // The session file is all that remains in the root after a save.
    QCOMPARE(QDir(m_root).entryList(QDir::Files), QStringList { QStringLiteral("cloud-session.dpapi") });

    // A second store on the same root, as after a restart.
    CloudSessionStore restarted(std::make_shared<LocalStore>(m_root));
    QCOMPARE(loadOf(restarted), token);
}

void TestCloudSession::saveReplacesTheSession()
{
    // The first token is longer than the second, so any bytes left over from the old file would
    // spoil the load.
    QCOMPARE(failureOf(m_store->save(QStringLiteral("first-account"))), QString());
    QCOMPARE(failureOf(m_store->save(QStringLiteral("second"))), QString());
    QCOMPARE(loadOf(*m_store), QStringLiteral("second"));
    QVERIFY(!QFile::exists(m_store->session() + QStringLiteral(".tmp")));
}

void TestCloudSession::clearRemovesTheSession()
{
    QCOMPARE(failureOf(m_store->save(QStringLiteral("t"))), QString());
    QCOMPARE(failureOf(m_store->clear()), QString());
    QVERIFY(!QFile::exists(m_store->session()));
    QCOMPARE(loadOf(*m_store), QStringLiteral("<none>"));
    // Nothing to delete is not a failure.
    QCOMPARE(failureOf(m_store->clear()), QString());
}

void TestCloudSession::unreadableSessionFails_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kind");

    // "format" means that the text is not strict Base64; "state" means that it could be decoded
    // but not unsealed.
    QTest::newRow("not Base64") << QByteArray("not base64!") << "format: ";
    // The first four characters alone are valid Base64, so the last byte is what makes this row
    // fail.
    QTest::newRow("malformed UTF-8") << QByteArray("QUJD\xff") << "format: ";
    QTest::newRow("trailing line break") << QByteArray("QUJDRA==\n") << "format: ";
    // Proper Base64, so it passes the format check and fails only when it is unsealed.
    QTest::newRow("Base64 of foreign bytes")
        << QByteArray("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=") << "state: ";
}

void TestCloudSession::unreadableSessionFails()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);

    // Nothing has been saved yet, so the root has to be made by hand before the file can be
    // opened.
    QVERIFY(QDir().mkpath(m_root));
    QFile file(m_store->session());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out the buffered bytes, which load() is about to read through a file object
    // of its own.
    file.close();

    const QString loaded = loadOf(*m_store);
    QVERIFY2(loaded.startsWith(kind), qPrintable(loaded));
    // A failed restore keeps the file; the next login overwrites it.
    QVERIFY(QFile::exists(m_store->session()));
}

void TestCloudSession::userStore_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("accepted");

    // The rule has two parts: exactly 36 characters, each of them 0-9, a-f or a hyphen. Where the
    // hyphens stand does not matter.
    QTest::newRow("UUID form") << "0f8fad5b-d9cb-469f-a165-70867728950e" << true;
    QTest::newRow("36 hex digits, no hyphen") << "0123456789abcdef0123456789abcdef0123" << true;
    QTest::newRow("hyphens anywhere") << "------------------------------------" << true;
    QTest::newRow("one upper-case letter") << "0123456789Abcdef0123456789abcdef0123" << false;
    QTest::newRow("35 characters") << "0123456789abcdef0123456789abcdef012" << false;
    QTest::newRow("37 characters") << "0123456789abcdef0123456789abcdef01234" << false;
    // 35 good characters and the line break make 36, so only the check of each character refuses
    // it.
    QTest::newRow("trailing line break") << "0123456789abcdef0123456789abcdef012\n" << false;
    // Twelve times "../" is 36 characters, again the right length.
    QTest::newRow("parent folder") << "../../../../../../../../../../../../" << false;
    QTest::newRow("slash") << "0123456789abcdef/0123456789abcdef012" << false;
    QTest::newRow("letter after f") << "0123456789abcdeg0123456789abcdef0123" << false;
    // Unicode counts the full-width zero as a digit, so the rule has to compare with the ASCII
    // digits themselves.
    QTest::newRow("full-width digit") << QStringLiteral("０123456789abcdef0123456789abcdef0123") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestCloudSession::userStore()
{
    QFETCH(QString, identifier);
    QFETCH(bool, accepted);

    // userStore() is a plain call and not a task, so its exception can be caught here directly.
    // Each branch checks accepted, and the test fails both for a bad id let through and for a good
    // one refused.
    try {
        const std::shared_ptr<LocalStore> store = m_store->userStore(identifier);
        QVERIFY(accepted);
        QCOMPARE(store->directory(), m_root + QStringLiteral("/accounts/") + identifier);
        // Asking for the store does not create its folder.
        QVERIFY(!QDir(store->directory()).exists());
    } catch (const FormatFailure &failure) {
        QVERIFY(!accepted);
        QCOMPARE(failure.message(), QStringLiteral("账号标识不正确"));
    }
}

// No widgets are involved, so a QCoreApplication is enough; it supplies the event loop that
// QCoro::waitFor needs.
QTEST_GUILESS_MAIN(TestCloudSession)
#include "test_cloud_session.moc"
