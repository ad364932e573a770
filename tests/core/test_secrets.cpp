/*
 * Checks that a secret sealed by protectSecret comes back unchanged from unprotectSecret, and that
 * altered input is refused with the right kind of failure. Each table method fills the rows that
 * the test of the same name, without _data, fetches. The tests share one temporary config folder,
 * set in initTestCase before anything is sealed. Malformed UTF-8 is sealed as raw bytes through
 * runProtectionStep, then opened the usual way.
 */
#include "app/core/failures.h"
#include "app/core/secrets.h"
#include "app/platform/secret_protection.h"
#include "tests/support/secret_checks.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

namespace {

using namespace secretChecks;

// Failure messages are compared whole. This one is for text that is not strict base64, the next
// for bytes that open correctly but are not UTF-8.
const QString badFormat = QStringLiteral("凭据文件格式不正确");
const QString badText = QStringLiteral("凭据内容不是有效的文本");

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void roundTrip_data();
    void roundTrip();
    void outputIsStandardBase64AndFresh();
    void concurrentFirstUseSharesOneKey();

    void damagedDataIsRefused_data();
    void damagedDataIsRefused();
    void badBase64IsFormatFailure_data();
    void badBase64IsFormatFailure();
    void malformedUtf8IsFormatFailure_data();
    void malformedUtf8IsFormatFailure();

private:
    QTemporaryDir m_config;
};

void TestSecrets::initTestCase()
{
    // Checked first, because an invalid folder would leave the variable pointing at no usable
    // place.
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
    // Comes back one character short if decoding drops a leading byte-order mark.
    QTest::newRow("leading byte-order mark") << QStringLiteral("\uFEFFkey");
    QTest::newRow("long") << QString(20000, QLatin1Char('x'));
}

void TestSecrets::roundTrip()
{
    QFETCH(QString, secret);
    const QString sealed = protectSecret(secret);
    // Every text contains the empty one, so the "empty" row needs the second condition to pass.
    QVERIFY(!sealed.contains(secret) || secret.isEmpty());
    QCOMPARE(unprotectSecret(sealed), secret);
}

void TestSecrets::outputIsStandardBase64AndFresh()
{
    const QString first = protectSecret(QStringLiteral("同一个秘密"));
    const QString second = protectSecret(QStringLiteral("同一个秘密"));
    // Whole groups of four, then at most one padded group. Empty text matches too, but two empty
    // results would fail the inequality below.
    static const QRegularExpression standardBase64(
        QStringLiteral("^(?:[A-Za-z0-9+/]{4})*"
                       "(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$"));
    QVERIFY2(standardBase64.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(standardBase64.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);
    QCOMPARE(unprotectSecret(second), QStringLiteral("同一个秘密"));
}

void TestSecrets::concurrentFirstUseSharesOneKey()
{
    // Starts without a key, so the eight tasks below race to create it.
    KeyHome home;
    QList<QFuture<QString>> runs;
    // The number is captured by value, since the loop goes on changing i while the tasks run.
    for (int i = 0; i < 8; ++i)
        runs.append(QtConcurrent::run([i] { return protectSecret(QStringLiteral("秘密%1").arg(i)); }));
    // result() waits for its task. If two tasks had sealed with different keys, at least one of
    // the texts would not open with the key that stayed.
    for (int i = 0; i < runs.size(); ++i)
        QCOMPARE(unprotectSecret(runs[i].result()), QStringLiteral("秘密%1").arg(i));
}

void TestSecrets::damagedDataIsRefused_data()
{
    QTest::addColumn<Damage>("damage");
    // Damage in any sealed form; tests/core/test_secrets_posix.cpp damages each part of the
    // Linux form.
    QTest::newRow("first byte") << Damage([](QByteArray b) { return flipped(b, 0); });
    QTest::newRow("last byte") << Damage([](QByteArray b) { return flipped(b, b.size() - 1); });
    QTest::newRow("last byte cut") << Damage([](QByteArray b) { return b.chopped(1); });
    // In the Linux form 25 bytes are the version byte and the 24-byte nonce, with no ciphertext or
    // tag left.
    QTest::newRow("header only") << Damage([](QByteArray b) { return b.left(25); });
    QTest::newRow("one byte") << Damage([](QByteArray b) { return b.left(1); });
    // Encodes to empty text, which is expected to fail as damaged data, not as bad base64.
    QTest::newRow("nothing") << Damage([](QByteArray) { return QByteArray(); });
}

void TestSecrets::damagedDataIsRefused()
{
    QFETCH(Damage, damage);
    const QString secret = QStringLiteral("推拿秘钥");
    const QByteArray sealed = QByteArray::fromBase64(protectSecret(secret).toLatin1());
    // The undamaged bytes still open after the same re-encoding, so the refusal below comes from
    // the damage alone.
    QCOMPARE(unprotectSecret(QString::fromLatin1(sealed.toBase64())), secret);
    QCOMPARE(refusalOfUnprotect(QString::fromLatin1(damage(sealed).toBase64())), protectionFailed);
}

void TestSecrets::badBase64IsFormatFailure_data()
{
    QTest::addColumn<QString>("text");
    // A lenient decoder skips the asterisk and reads "ABC", so these rows need strict decoding.
    QTest::newRow("punctuation") << QStringLiteral("QUJD*");
    QTest::newRow("chinese") << QStringLiteral("推拿秘钥");
    QTest::newRow("url-safe alphabet") << QStringLiteral("-_-_");
    QTest::newRow("padding in the middle") << QStringLiteral("QQ==QQ==");
    // "QQ==" would be the complete form of the single byte "A".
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
    // The first two of the three bytes of "推" (e6 8e a8).
    QTest::newRow("cut multi-byte character") << QByteArray("\xe6\x8e");
    // 0x2f, the slash, spread over two bytes where one is required.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf");
    // Would decode to U+D800, a surrogate, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
}

void TestSecrets::malformedUtf8IsFormatFailure()
{
    QFETCH(QByteArray, bytes);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    // The view points into `bytes`, which has to stay alive and unchanged during the call.
    const auto sealed = runProtectionStep(ProtectionDirection::Protect, { data, std::size_t(bytes.size()) });
    QVERIFY(sealed);
    const QByteArray sealedBytes(reinterpret_cast<const char *>(sealed->data()), qsizetype(sealed->size()));
    QCOMPARE(
        failureOf<FormatFailure>([&] { (void)unprotectSecret(QString::fromLatin1(sealedBytes.toBase64())); }),
        badText);
}

QTEST_GUILESS_MAIN(TestSecrets)
#include "test_secrets.moc"
