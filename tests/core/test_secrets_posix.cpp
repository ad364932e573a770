// The key file of the Linux secrets store: where it lives, its modes and owners,
// and what the store does when it is missing, damaged or unsafe.

#include "app/core/failures.h"
#include "app/core/secrets.h"
#include "tests/support/secret_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace secretChecks;

// The path is spelled out here and not asked of the store, so moving the key folder makes these
// tests fail.
QString keyFolder(const QString &configRoot)
{
    return configRoot + QStringLiteral("/palmcraft-keys");
}
QString keyFile(const QString &configRoot)
{
    return keyFolder(configRoot) + QStringLiteral("/secret.key");
}

// Uses lstat, so a symlink is judged itself and not its target. The mask drops the file type and
// keeps the permission and special bits. A failed call gives 0, which matches neither 0600 nor
// 0700, so a missing path fails the comparisons.
mode_t modeOf(const QString &path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A failed QVERIFY marks the running test as failed but returns only from this helper; the caller
// goes on to its next line.
void setMode(const QString &path, mode_t mode)
{
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

using Sabotage = bool (*)(const QString &configRoot);

// The real file or folder keeps its bytes, owner and mode under the ".real" name, so the link is
// the one thing wrong with the path.
bool replaceByLink(const QString &path)
{
    const QString moved = path + QStringLiteral(".real");
    return QFile::rename(path, moved) && QFile::link(moved, path);
}

// Names of the keys that were set aside as damaged. The list is also empty when the folder does
// not exist.
QStringList damagedKeys(const QString &configRoot)
{
    return QDir(keyFolder(configRoot)).entryList({ QStringLiteral("secret.key.damaged-*") }, QDir::Files);
}

// Handing a file to another owner needs root, hence the needsRoot column in the table that uses
// this.
bool giveAway(const QString &path)
{
    return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}

} // namespace

// Lets a test table store the function pointer in a column. It has to stand outside the namespace
// and before the first use of the type as a column.
Q_DECLARE_METATYPE(Sabotage)

class TestSecretsPosix : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void keyFileLocationAndFormat_data();
    void keyFileLocationAndFormat();
    void anotherOrMissingKeyIsRefused_data();
    void anotherOrMissingKeyIsRefused();
    void unsafeKeyStorageIsRefused_data();
    void unsafeKeyStorageIsRefused();
    void damagedKeyIsReplaced_data();
    void damagedKeyIsReplaced();
    void damagedPartIsRefused_data();
    void damagedPartIsRefused();

private:
    QTemporaryDir m_config;
};

void TestSecretsPosix::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Never touch the real user's key.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

// `subfolder` is the expected config root relative to the temporary one: the root itself with
// XDG_CONFIG_HOME, and ".config" below it when only HOME is set.
void TestSecretsPosix::keyFileLocationAndFormat_data()
{
    QTest::addColumn<bool>("useXdg");
    QTest::addColumn<QString>("subfolder");
    QTest::newRow("XDG_CONFIG_HOME") << true << QString();
    QTest::newRow("HOME/.config without XDG_CONFIG_HOME") << false << QStringLiteral("/.config");
}

void TestSecretsPosix::keyFileLocationAndFormat()
{
    QFETCH(bool, useXdg);
    QFETCH(QString, subfolder);
    KeyHome home;
    const QByteArray previousHome = qgetenv("HOME");
    // A guard, because a failing check returns early and the later tests would otherwise run with
    // the changed HOME.
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", previousHome); });
    if (!useXdg) {
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.root()));
    }
    const QString root = home.root() + subfolder;
    // No key exists yet, so the file and modes checked below come from the one protectSecret call.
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
    // The sum above is 44 bytes. The version sits in front, so a change of the sealed form shows
    // up at the first byte.
    QCOMPARE(sealed.at(0), char(1));
}

void TestSecretsPosix::anotherOrMissingKeyIsRefused_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("another valid key") << true;
    QTest::newRow("key removed") << false;
}

// Removes the key after sealing and, in one row, puts a different one in its place. Both cases
// have to end in the same refusal.
void TestSecretsPosix::anotherOrMissingKeyIsRefused()
{
    QFETCH(bool, replace);
    KeyHome home;
    const QString sealed = protectSecret(QStringLiteral("会话令牌"));
    QVERIFY(QFile::remove(keyFile(home.root())));
    if (replace) {
        QFile other(keyFile(home.root()));
        QVERIFY(other.open(QIODevice::WriteOnly));
        // Right size and, after setMode, the right mode: the store accepts this key, and opening
        // fails only because the secret was sealed with another one.
        QCOMPARE(other.write(QByteArray(32, '\x5a')), 32);
        other.close();
        // A newly created file takes its mode from the umask, which may leave it readable by
        // others.
        setMode(keyFile(home.root()), 0600);
    }
    QCOMPARE(refusalOfUnprotect(sealed), protectionFailed);
    // Reading never creates a key; with a valid key in place new secrets work.
    QCOMPARE(QFile::exists(keyFile(home.root())), replace);
    // With the key removed, this save creates a new one; with the replacement in place, that key
    // is used.
    QCOMPARE(unprotectSecret(protectSecret(QStringLiteral("新的"))), QStringLiteral("新的"));
}

void TestSecretsPosix::unsafeKeyStorageIsRefused_data()
{
    QTest::addColumn<Sabotage>("sabotage");
    QTest::addColumn<bool>("needsRoot");
    QTest::newRow("key file mode 0644")
        << Sabotage([](const QString &r) { return ::chmod(QFile::encodeName(keyFile(r)), 0644) == 0; })
        << false;
    // Stricter than 0600 and still refused, so the mode is not merely checked for being too open.
    QTest::newRow("key file mode 0400")
        << Sabotage([](const QString &r) { return ::chmod(QFile::encodeName(keyFile(r)), 0400) == 0; })
        << false;
    QTest::newRow("key folder open to group")
        << Sabotage([](const QString &r) { return ::chmod(QFile::encodeName(keyFolder(r)), 0750) == 0; })
        << false;
    // Others get just the right to enter the folder, not to list it, and that is already too much.
    QTest::newRow("key folder open to others")
        << Sabotage([](const QString &r) { return ::chmod(QFile::encodeName(keyFolder(r)), 0701) == 0; })
        << false;
    QTest::newRow("key file is a symlink")
        << Sabotage([](const QString &r) { return replaceByLink(keyFile(r)); }) << false;
    QTest::newRow("key folder is a symlink")
        << Sabotage([](const QString &r) { return replaceByLink(keyFolder(r)); }) << false;
    // A wrong size alone gets a key set aside and replaced on the next save, as
    // damagedKeyIsReplaced shows. The open mode has to win over that, so this key is refused and
    // left where it is.
    QTest::newRow("key file of the wrong size and open to others") << Sabotage([](const QString &r) {
        return QFile::resize(keyFile(r), 33) && ::chmod(QFile::encodeName(keyFile(r)), 0644) == 0;
    }) << false;
    // The folder gets mode 0600, so a check of the mode alone would let it pass; the file type has
    // to be looked at.
    QTest::newRow("key file is a folder") << Sabotage([](const QString &r) {
        return QFile::remove(keyFile(r)) && ::mkdir(QFile::encodeName(keyFile(r)), 0600) == 0;
    }) << false;
    QTest::newRow("key file owned by another user")
        << Sabotage([](const QString &r) { return giveAway(keyFile(r)); }) << true;
    QTest::newRow("key folder owned by another user")
        << Sabotage([](const QString &r) { return giveAway(keyFolder(r)); }) << true;
}

// Seals a secret first, so that a valid key exists to be tampered with, then expects both opening
// and saving to fail and nothing to be set aside.
void TestSecretsPosix::unsafeKeyStorageIsRefused()
{
    QFETCH(Sabotage, sabotage);
    QFETCH(bool, needsRoot);
    // Skips just the rows that change the owner; the others run for an ordinary user as well.
    if (needsRoot && ::geteuid() != 0)
        QSKIP("Changing the owner needs root.");
    KeyHome home;
    const QString sealed = protectSecret(QStringLiteral("会话令牌"));
    QVERIFY(sabotage(home.root()));
    QCOMPARE(refusalOfUnprotect(sealed), protectionFailed);
    // A save must not fall back to a new key here, unlike with a key that merely has the wrong
    // size.
    QCOMPARE(failureOf<StateFailure>([] { (void)protectSecret(QStringLiteral("x")); }), protectionFailed);
    // Never replaced: someone else may have put it there.
    QCOMPARE(damagedKeys(home.root()), QStringList());
}

void TestSecretsPosix::damagedKeyIsReplaced_data()
{
    QTest::addColumn<int>("size");
    // Growing the file adds a zero byte and leaves the 32 original ones in front, yet the key
    // counts as damaged: the size has to match exactly.
    QTest::newRow("one byte longer") << 33;
    QTest::newRow("one byte short") << 31;
    QTest::newRow("empty") << 0;
}

// Secrets sealed with a damaged key are lost anyway; the next save must not be.
void TestSecretsPosix::damagedKeyIsReplaced()
{
    QFETCH(int, size);
    KeyHome home;
    const QString sealed = protectSecret(QStringLiteral("会话令牌"));
    // Cut or lengthened in place: owner and mode stay right.
    QVERIFY(QFile::resize(keyFile(home.root()), size));
    QFile damaged(keyFile(home.root()));
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    // Kept to prove at the end that the damaged file was set aside with its content unchanged.
    const QByteArray damagedBytes = damaged.readAll();
    damaged.close();

    // Reading never replaces a key.
    QCOMPARE(refusalOfUnprotect(sealed), protectionFailed);
    QCOMPARE(damagedKeys(home.root()), QStringList());

    // Saving is the step that moves the damaged key aside and creates a new one.
    const QString fresh = protectSecret(QStringLiteral("新的令牌"));
    QCOMPARE(unprotectSecret(fresh), QStringLiteral("新的令牌"));
    // The old secret stays closed, since the new key did not seal it.
    QCOMPARE(refusalOfUnprotect(sealed), protectionFailed);
    QCOMPARE(modeOf(keyFile(home.root())), mode_t(0600));
    QCOMPARE(QFileInfo(keyFile(home.root())).size(), 32);
    const QStringList aside = damagedKeys(home.root());
    // One file is kept even in the "empty" row, where there are no bytes to save.
    QCOMPARE(aside.size(), 1);
    QFile kept(keyFolder(home.root()) + QLatin1Char('/') + aside.front());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), damagedBytes);
}

// One row for the nonce, one for the ciphertext and one for surplus bytes after the tag.
void TestSecretsPosix::damagedPartIsRefused_data()
{
    QTest::addColumn<Damage>("damage");
    // 53 bytes: version, nonce 1..24, ciphertext 25..36, tag 37..52.
    QTest::newRow("nonce byte") << Damage([](QByteArray b) { return flipped(b, 10); });
    QTest::newRow("ciphertext byte") << Damage([](QByteArray b) { return flipped(b, 30); });
    QTest::newRow("bytes appended") << Damage([](QByteArray b) { return b + "xy"; });
}

void TestSecretsPosix::damagedPartIsRefused()
{
    QFETCH(Damage, damage);
    const QString secret = QStringLiteral("推拿秘钥");
    const QByteArray sealed = QByteArray::fromBase64(protectSecret(secret).toLatin1());
    // Four characters of three bytes each give 12, so 1 + 24 + 12 + 16 = 53. If this changes,
    // offsets 10 and 30 in the table may no longer hit the parts they are named after.
    QCOMPARE(sealed.size(), 53);
    QCOMPARE(unprotectSecret(QString::fromLatin1(sealed.toBase64())), secret);
    QCOMPARE(refusalOfUnprotect(QString::fromLatin1(damage(sealed).toBase64())), protectionFailed);
}

QTEST_GUILESS_MAIN(TestSecretsPosix)
#include "test_secrets_posix.moc"
