/*
 * Exercises the sealing of secret text into base64 and back, together with the key file that
 * sealing creates on first use. The key is found through XDG_CONFIG_HOME or HOME, so the tests
 * redirect these variables: initTestCase sets a folder shared by the whole run, and tests that
 * inspect or damage the key create a KeyHome on top of it. A typical test seals a text, changes
 * the sealed bytes or the key storage, and then compares the failure's message. StateFailure
 * stands for refused data or keys, FormatFailure for text that is not base64 or content that is
 * not UTF-8.
 */
#include "app/core/failures.h"
#include "app/core/secrets.h"
#include "app/platform/secret_protection.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Messages are compared exactly. Damaged data, a wrong or missing key and refused key storage all
// give this same text, so a test can't tell from the message which check refused.
const QString protectionFailed = QStringLiteral("Windows凭据保护失败");
const QString badFormat = QStringLiteral("凭据文件格式不正确");
const QString badText = QStringLiteral("凭据内容不是有效的文本");

// The message of the failure of type F that `call` raises, or a marker.
template<typename F, typename Call> QString failureOf(Call call)
{
    // The handler for F has to come before the general one, which would otherwise catch it as
    // well. Both markers differ from the expected messages, so a wrong failure type or a missing
    // failure shows up in the comparison.
    try {
        call();
    } catch (const F &failure) {
        return failure.message();
    } catch (const std::exception &other) {
        return QStringLiteral("other failure: ") + QString::fromUtf8(other.what());
    }
    return QStringLiteral("no failure");
}

QString refusalOfUnprotect(const QString &text)
{
    return failureOf<StateFailure>([&] { (void)unprotectSecret(text); });
}

QString keyFolder(const QString &configRoot)
{
    return configRoot + QStringLiteral("/palmcraft-keys");
}
QString keyFile(const QString &configRoot)
{
    return keyFolder(configRoot) + QStringLiteral("/secret.key");
}

// Uses lstat, so a symlink is reported itself and not its target. The mask drops the file type and
// keeps the permission bits. A missing path gives 0, which never equals the modes expected here.
mode_t modeOf(const QString &path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A failed check marks the running test as failed but returns only from this helper; the caller
// goes on.
void setMode(const QString &path, mode_t mode)
{
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

// A fresh configuration root for one test, so key-file damage stays local.
class KeyHome final {
public:
    // The old value is saved before the variable is changed. The temporary folder already exists
    // when root() is called, because members are constructed before this body runs.
    KeyHome()
        : m_previous(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root()));
    }
    // Puts back the folder set by initTestCase, so a KeyHome must not outlive the test that
    // created it. The body runs before m_dir deletes the temporary folder.
    ~KeyHome() { qputenv("XDG_CONFIG_HOME", m_previous); }
    KeyHome(const KeyHome &) = delete;
    KeyHome &operator=(const KeyHome &) = delete;

    [[nodiscard]] QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

using Damage = QByteArray (*)(QByteArray sealed);
using Sabotage = bool (*)(const QString &configRoot);

// Changes one bit in its own copy and keeps the length, so a size check alone can't notice the
// damage. The index must lie inside the array.
QByteArray flipped(QByteArray bytes, qsizetype index)
{
    bytes[index] = static_cast<char>(bytes[index] ^ 0x01);
    return bytes;
}

// The real file or folder moves aside with its content and mode intact, and a link takes its old
// name. Only the link itself can then be the reason for a refusal.
bool replaceByLink(const QString &path)
{
    const QString moved = path + QStringLiteral(".real");
    return QFile::rename(path, moved) && QFile::link(moved, path);
}

QStringList damagedKeys(const QString &configRoot)
{
    return QDir(keyFolder(configRoot)).entryList({ QStringLiteral("secret.key.damaged-*") }, QDir::Files);
}

// Changes user and group but not the permission bits. This needs root, so rows that use it set
// needsRoot.
bool giveAway(const QString &path)
{
    return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}

} // namespace

// Lets the function pointers be stored in test data columns. The lambdas in the rows convert to
// them only because they capture nothing.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(Sabotage)

class TestSecrets : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before the first test, so even tests without a KeyHome use the temporary
    // folder.
    void initTestCase();

    void roundTrip_data();
    void roundTrip();
    void outputIsStandardBase64AndFresh();
    void keyFileLocationAndFormat_data();
    void keyFileLocationAndFormat();
    void concurrentFirstUseSharesOneKey();

    void damagedDataIsRefused_data();
    void damagedDataIsRefused();
    void anotherOrMissingKeyIsRefused_data();
    void anotherOrMissingKeyIsRefused();
    void unsafeKeyStorageIsRefused_data();
    void unsafeKeyStorageIsRefused();
    void damagedKeyIsReplaced_data();
    void damagedKeyIsReplaced();
    void badBase64IsFormatFailure_data();
    void badBase64IsFormatFailure();
    void malformedUtf8IsFormatFailure_data();
    void malformedUtf8IsFormatFailure();

private:
    // Holds the key shared by the tests that create no KeyHome. It lives as long as the test
    // object, so one key serves them all.
    QTemporaryDir m_config;
};

void TestSecrets::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Never touch the real user's key.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestSecrets::roundTrip_data()
{
    QTest::addColumn<QString>("secret");
    QTest::newRow("ascii key") << QStringLiteral("sk-3f9a0c1d2e");
    QTest::newRow("chinese") << QStringLiteral("推拿学习密钥：一指禅推法");
    QTest::newRow("empty") << QString();
    QTest::newRow("emoji, padding signs, controls") << QStringLiteral("🔑 +/= \n\t\"'");
    // A decoder that takes this character for an encoding signature would drop it, and the text
    // would come back shorter.
    QTest::newRow("leading byte-order mark") << QStringLiteral("\uFEFFkey");
    QTest::newRow("long") << QString(20000, QLatin1Char('x'));
}

void TestSecrets::roundTrip()
{
    QFETCH(QString, secret);
    const QString sealed = protectSecret(secret);
    // Every string contains the empty string, so the empty row needs the exception.
    QVERIFY(!sealed.contains(secret) || secret.isEmpty());
    QCOMPARE(unprotectSecret(sealed), secret);
}

void TestSecrets::outputIsStandardBase64AndFresh()
{
    const QString first = protectSecret(QStringLiteral("同一个秘密"));
    const QString second = protectSecret(QStringLiteral("同一个秘密"));
    // Whole groups of four, then at most one padded group. The text here is 15 bytes in UTF-8,
    // sealed to 1 + 24 + 15 + 16 = 56 bytes, which gives 76 characters ending in one equals sign.
    static const QRegularExpression standardBase64(
        QStringLiteral("^(?:[A-Za-z0-9+/]{4})*"
                       "(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$"));
    QVERIFY2(standardBase64.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(standardBase64.match(second).hasMatch(), qPrintable(second));
    // The same text sealed twice must differ, which depends on a new nonce for each call.
    QVERIFY(first != second);
    QCOMPARE(unprotectSecret(second), QStringLiteral("同一个秘密"));
}

void TestSecrets::keyFileLocationAndFormat_data()
{
    QTest::addColumn<bool>("useXdg");
    QTest::addColumn<QString>("subfolder");
    QTest::newRow("XDG_CONFIG_HOME") << true << QString();
    QTest::newRow("HOME/.config without XDG_CONFIG_HOME") << false << QStringLiteral("/.config");
}

void TestSecrets::keyFileLocationAndFormat()
{
    QFETCH(bool, useXdg);
    QFETCH(QString, subfolder);
    KeyHome home;
    const QByteArray previousHome = qgetenv("HOME");
    // Declared after home, so HOME is restored first and XDG_CONFIG_HOME afterwards by KeyHome,
    // even when a check returns early.
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", previousHome); });
    if (!useXdg) {
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.root()));
    }
    const QString root = home.root() + subfolder;
    // Shows that the sealing below creates the key. In the second row the .config folder doesn't
    // exist yet either.
    QVERIFY(!QFile::exists(keyFile(root)));

    const QByteArray sealed = QByteArray::fromBase64(protectSecret(QStringLiteral("abc")).toLatin1());

    QCOMPARE(modeOf(keyFolder(root)), mode_t(0700));
    QCOMPARE(modeOf(keyFile(root)), mode_t(0600));
    QCOMPARE(QFileInfo(keyFile(root)).size(), 32);
    // Nothing left over from the durable write.
    QCOMPARE(QDir(keyFolder(root)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { QStringLiteral("secret.key") });
    // Version byte, 24-byte nonce, 3 text bytes, 16-byte tag.
    QCOMPARE(sealed.size(), 1 + 24 + 3 + 16);
    QCOMPARE(sealed.at(0), char(1));
}

void TestSecrets::concurrentFirstUseSharesOneKey()
{
    KeyHome home;
    QList<QFuture<QString>> runs;
    // All runs may find no key at the same time. If two of them kept different keys, a text sealed
    // with the one that lost could not be opened below.
    for (int i = 0; i < 8; ++i)
        runs.append(QtConcurrent::run([i] { return protectSecret(QStringLiteral("秘密%1").arg(i)); }));
    for (int i = 0; i < runs.size(); ++i)
        QCOMPARE(unprotectSecret(runs[i].result()), QStringLiteral("秘密%1").arg(i));
}

void TestSecrets::damagedDataIsRefused_data()
{
    QTest::addColumn<Damage>("damage");
    // 53 bytes: version, nonce 1..24, ciphertext 25..36, tag 37..52.
    QTest::newRow("first byte") << Damage([](QByteArray b) { return flipped(b, 0); });
    QTest::newRow("nonce byte") << Damage([](QByteArray b) { return flipped(b, 10); });
    QTest::newRow("ciphertext byte") << Damage([](QByteArray b) { return flipped(b, 30); });
    QTest::newRow("last byte") << Damage([](QByteArray b) { return flipped(b, b.size() - 1); });
    QTest::newRow("last byte cut") << Damage([](QByteArray b) { return b.chopped(1); });
    // Version and nonce without a tag: 1 + 24 bytes.
    QTest::newRow("header only") << Damage([](QByteArray b) { return b.left(25); });
    QTest::newRow("one byte") << Damage([](QByteArray b) { return b.left(1); });
    // Encodes to empty text, which must be refused as a protection failure and not as bad base64.
    QTest::newRow("nothing") << Damage([](QByteArray) { return QByteArray(); });
    QTest::newRow("bytes appended") << Damage([](QByteArray b) { return b + "xy"; });
}

void TestSecrets::damagedDataIsRefused()
{
    QFETCH(Damage, damage);
    const QString secret = QStringLiteral("推拿秘钥");
    const QByteArray sealed = QByteArray::fromBase64(protectSecret(secret).toLatin1());
    // Four characters of 3 bytes each make 12 bytes of ciphertext: 1 + 24 + 12 + 16 = 53. The
    // offsets in the rows depend on this length.
    QCOMPARE(sealed.size(), 53);
    // The undamaged bytes must open after the same re-encoding, so the refusal below can only come
    // from the damage.
    QCOMPARE(unprotectSecret(QString::fromLatin1(sealed.toBase64())), secret);
    QCOMPARE(refusalOfUnprotect(QString::fromLatin1(damage(sealed).toBase64())), protectionFailed);
}

void TestSecrets::anotherOrMissingKeyIsRefused_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("another valid key") << true;
    QTest::newRow("key removed") << false;
}

void TestSecrets::anotherOrMissingKeyIsRefused()
{
    QFETCH(bool, replace);
    KeyHome home;
    const QString sealed = protectSecret(QStringLiteral("会话令牌"));
    QVERIFY(QFile::remove(keyFile(home.root())));
    if (replace) {
        QFile other(keyFile(home.root()));
        QVERIFY(other.open(QIODevice::WriteOnly));
        QCOMPARE(other.write(QByteArray(32, '\x5a')), 32);
        other.close();
        // Without the exact mode the key would be refused for its permissions, and the test would
        // no longer show that a wrong key is refused.
        setMode(keyFile(home.root()), 0600);
    }
    QCOMPARE(refusalOfUnprotect(sealed), protectionFailed);
    // Reading never creates a key; with a valid key in place new secrets work.
    QCOMPARE(QFile::exists(keyFile(home.root())), replace);
    // This has to follow the existence check, because sealing creates a new key when none is
    // there.
    QCOMPARE(unprotectSecret(protectSecret(QStringLiteral("新的"))), QStringLiteral("新的"));
}

void TestSecrets::unsafeKeyStorageIsRefused_data()
{
    QTest::addColumn<Sabotage>("sabotage");
    QTest::addColumn<bool>("needsRoot");
    QTest::newRow("key file mode 0644")
        << Sabotage([](const QString &r) { return ::chmod(QFile::encodeName(keyFile(r)), 0644) == 0; })
        << false;
    // Stricter than 0600 and still refused.
    QTest::newRow("key file mode 0400")
        << Sabotage([](const QString &r) { return ::chmod(QFile::encodeName(keyFile(r)), 0400) == 0; })
        << false;
    QTest::newRow("key folder open to group")
        << Sabotage([](const QString &r) { return ::chmod(QFile::encodeName(keyFolder(r)), 0750) == 0; })
        << false;
    QTest::newRow("key folder open to others")
        << Sabotage([](const QString &r) { return ::chmod(QFile::encodeName(keyFolder(r)), 0701) == 0; })
        << false;
    QTest::newRow("key file is a symlink")
        << Sabotage([](const QString &r) { return replaceByLink(keyFile(r)); }) << false;
    QTest::newRow("key folder is a symlink")
        << Sabotage([](const QString &r) { return replaceByLink(keyFolder(r)); }) << false;
    // A wrong size alone leads to replacement on the next save, as damagedKeyIsReplaced shows.
    // With an open mode as well, the refusal must win and the file must stay.
    QTest::newRow("key file of the wrong size and open to others") << Sabotage([](const QString &r) {
        return QFile::resize(keyFile(r), 33) && ::chmod(QFile::encodeName(keyFile(r)), 0644) == 0;
    }) << false;
    QTest::newRow("key file is a folder") << Sabotage([](const QString &r) {
        // The folder gets the mode expected of the key file, so its permission bits don't give it
        // away.
        return QFile::remove(keyFile(r)) && ::mkdir(QFile::encodeName(keyFile(r)), 0600) == 0;
    }) << false;
    QTest::newRow("key file owned by another user")
        << Sabotage([](const QString &r) { return giveAway(keyFile(r)); }) << true;
    QTest::newRow("key folder owned by another user")
        << Sabotage([](const QString &r) { return giveAway(keyFolder(r)); }) << true;
}

void TestSecrets::unsafeKeyStorageIsRefused()
{
    QFETCH(Sabotage, sabotage);
    QFETCH(bool, needsRoot);
    // Checked before any key is created; QSKIP leaves the test for this row.
    if (needsRoot && ::geteuid() != 0)
        QSKIP("Changing the owner needs root.");
    KeyHome home;
    const QString sealed = protectSecret(QStringLiteral("会话令牌"));
    QVERIFY(sabotage(home.root()));
    QCOMPARE(refusalOfUnprotect(sealed), protectionFailed);
    // Sealing must refuse as well, rather than use the key or quietly make a new one.
    QCOMPARE(failureOf<StateFailure>([] { (void)protectSecret(QStringLiteral("x")); }), protectionFailed);
    // Never replaced: someone else may have put it there.
    QCOMPARE(damagedKeys(home.root()), QStringList());
}

void TestSecrets::damagedKeyIsReplaced_data()
{
    // A valid key has 32 bytes, so the rows cover one more, one fewer and none.
    QTest::addColumn<int>("size");
    QTest::newRow("one byte longer") << 33;
    QTest::newRow("one byte short") << 31;
    QTest::newRow("empty") << 0;
}

// Secrets sealed with a damaged key are lost anyway; the next save must not be.
void TestSecrets::damagedKeyIsReplaced()
{
    QFETCH(int, size);
    KeyHome home;
    const QString sealed = protectSecret(QStringLiteral("会话令牌"));
    // Cut or lengthened in place: owner and mode stay right.
    QVERIFY(QFile::resize(keyFile(home.root()), size));
    QFile damaged(keyFile(home.root()));
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    // Read before the next save moves the file, so the copy set aside can be compared with it at
    // the end.
    const QByteArray damagedBytes = damaged.readAll();
    damaged.close();

    // Reading never replaces a key.
    QCOMPARE(refusalOfUnprotect(sealed), protectionFailed);
    QCOMPARE(damagedKeys(home.root()), QStringList());

    // Sealing, unlike reading, sets the damaged file aside under a new name and creates a fresh
    // key.
    const QString fresh = protectSecret(QStringLiteral("新的令牌"));
    QCOMPARE(unprotectSecret(fresh), QStringLiteral("新的令牌"));
    // The new key can't open what the old one sealed.
    QCOMPARE(refusalOfUnprotect(sealed), protectionFailed);
    QCOMPARE(modeOf(keyFile(home.root())), mode_t(0600));
    QCOMPARE(QFileInfo(keyFile(home.root())).size(), 32);
    const QStringList aside = damagedKeys(home.root());
    // Also guards aside.front() below, since a failed comparison returns from the test.
    QCOMPARE(aside.size(), 1);
    QFile kept(keyFolder(home.root()) + QLatin1Char('/') + aside.front());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), damagedBytes);
}

void TestSecrets::badBase64IsFormatFailure_data()
{
    QTest::addColumn<QString>("text");
    // QUJD is valid base64 for ABC. A lenient decoder would skip the star and accept the text, so
    // these rows require strict decoding.
    QTest::newRow("punctuation") << QStringLiteral("QUJD*");
    QTest::newRow("chinese") << QStringLiteral("推拿秘钥");
    QTest::newRow("url-safe alphabet") << QStringLiteral("-_-_");
    QTest::newRow("padding in the middle") << QStringLiteral("QQ==QQ==");
    // A single byte needs two padding signs, as in QQ==.
    QTest::newRow("missing padding") << QStringLiteral("QQ");
    QTest::newRow("line break") << QStringLiteral("QUJD\nQUJD");
    QTest::newRow("surrounding space") << QStringLiteral(" QUJD ");
}

void TestSecrets::badBase64IsFormatFailure()
{
    QFETCH(QString, text);
    QCOMPARE(failureOf<FormatFailure>([&] { (void)unprotectSecret(text); }), badFormat);
}

void TestSecrets::malformedUtf8IsFormatFailure_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("invalid lead bytes") << QByteArray("\xff\xfe\x80");
    QTest::newRow("cut multi-byte character") << QByteArray("\xe6\x8e");
    // The two bytes carry the bits of 0x2F, the slash, which UTF-8 allows only as a single byte.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
}

void TestSecrets::malformedUtf8IsFormatFailure()
{
    QFETCH(QByteArray, bytes);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    // protectSecret takes a QString, which can't carry these raw bytes, so they are sealed one
    // level lower. The result is binary and has to be encoded as base64 here before
    // unprotectSecret can read it.
    const auto sealed = runProtectionStep(ProtectionDirection::Protect, { data, std::size_t(bytes.size()) });
    QVERIFY(sealed);
    const QByteArray sealedBytes(reinterpret_cast<const char *>(sealed->data()), qsizetype(sealed->size()));
    // The data opens correctly with the shared key, so the failure concerns the decoded text and
    // carries badText, not badFormat.
    QCOMPARE(
        failureOf<FormatFailure>([&] { (void)unprotectSecret(QString::fromLatin1(sealedBytes.toBase64())); }),
        badText);
}

QTEST_GUILESS_MAIN(TestSecrets)
#include "test_secrets.moc"
