/*
 * Checks how a signed release manifest is accepted or refused, and how a downloaded package is
 * compared with it. A key pair made at the start signs manifests that are put together as text, so
 * what is sent and what is signed can differ on purpose. UpdateRelease::verify() then gets the
 * manifest with the matching public key, host and running version, and must either accept it or
 * fail with the exact message in the table. Separate tables cover the canonical JSON that is
 * signed, the ordering of versions, and size and digest of package files.
 */
#include "app/core/failures.h"
#include "app/update/update_protocol.h"
#include "tests/support/task_failure.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

namespace {

// One text for each group of rules. The tests compare them exactly, so they also tell which check
// refused a manifest, not merely that one did.
const QString manifestMessage = QStringLiteral("更新签名配置或清单不正确");
const QString signatureMessage = QStringLiteral("更新清单签名不正确");
const QString platformMessage = QStringLiteral("更新不属于本软件平台");
const QString channelMessage = QStringLiteral("更新渠道或架构不匹配");
const QString versionMessage = QStringLiteral("版本格式不正确");
const QString bridgeMessage = QStringLiteral("请先从官网下载兼容的过渡版本");
const QString packageMessage = QStringLiteral("安装包摘要或大小不正确");
const QString sourceMessage = QStringLiteral("更新下载来源不可信");

const char updateHost[] = "update.example.com";
// Lies between the base release's minimum version, 1.0.0, and its version, 1.5.0, so the unchanged
// base release is acceptable.
const char runningVersion[] = "1.4.2";
// The host, version and platform in this address have to agree with updateHost and with the
// members of baseRelease(); verify() compares them.
const char packageUrl[]
    = "https://update.example.com/orbitine/updates/windows/apps/palm-craft/1.5.0/windows-x64/setup-1.5.0.exe";
// 64 lowercase hex digits. verify() is given no package, so the manifest tests need only the right
// form.
const char digest[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The release from which nearly all manifests are derived by one change. Its members are
// deliberately not in sorted order, so its plain dump differs from its canonical form. A change
// here must be repeated in baseCanonical.
Json baseRelease()
{
    return Json { { "product", "palm-craft" }, { "platform", "windows-x64" }, { "channel", "stable" },
        { "arch", "x64" }, { "version", "1.5.0" }, { "minVersion", "1.0.0" }, { "bytes", 1048576 },
        { "sha256", digest }, { "url", packageUrl }, { "notes", "修复若干问题" } };
}

// baseRelease() in its canonical form, written out by hand so that the signer does
// not share the code under test.
const QByteArray baseCanonical = QByteArray(R"({"arch":"x64","bytes":1048576,"channel":"stable",)")
    + R"("minVersion":"1.0.0","notes":"修复若干问题","platform":"windows-x64","product":"palm-craft",)"
    + R"("sha256":")" + digest + R"(","url":")" + packageUrl + R"(","version":"1.5.0"})";

// The base canonical form with members appended that sort after "version".
QByteArray baseCanonicalWith(const QByteArray &members)
{
    // Takes off the closing brace and puts it back after the new members. The caller has to give
    // them already sorted and in canonical form, since nothing here checks that.
    return baseCanonical.chopped(1) + ',' + members + '}';
}

// Works on a copy, so the base stays usable for the next row. An existing member keeps its place
// and a new one goes to the end; nullptr stores a JSON null, which is not the same as without().
Json with(Json release, const char *key, Json value)
{
    release[key] = std::move(value);
    return release;
}

// Also changes only a copy. Taking the key out tests an absent member, where with() and nullptr
// would test a null one.
Json without(Json release, const char *key)
{
    release.erase(key);
    return release;
}

// The object's text without its closing brace. Callers append members as raw text, which keeps
// spellings such as 5e-1 or 1e400 that would not survive being stored as a number.
QByteArray withoutEnd(const Json &value)
{
    return dumpJson(value).chopped(1);
}

// One UTF-8 file of exactly `size` bytes: mostly three-byte characters, so that a
// limit counted in characters would let it through.
QByteArray paddedTo(const QByteArray &manifest, qsizetype size)
{
    // The padding is a top-level member outside "release", so the signature stays valid at any
    // length.
    const QByteArray open = manifest.chopped(1) + R"(,"padding":")";
    // The 2 is for the closing quote and brace. The size must leave room for them after the
    // opening text.
    const qsizetype room = size - open.size() - 2;
    // Fills the room to the byte: 10 bytes become three characters of 3 bytes and one "x".
    return open + QByteArray("揉").repeated(room / 3) + QByteArray(room % 3, 'x') + "\"}";
}

} // namespace

// The keys are made in initTestCase(), which Qt Test calls before the _data slots. That order
// matters because verify_data() already signs its rows. The helpers build up from _signature()
// through _manifest() to _signed(), and _trust() supplies the other side of the check.
class TestUpdateProtocol final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void canonicalForm_data();
    void canonicalForm();
    void verify_data();
    void verify();
    void acceptedRelease();
    void compareVersions_data();
    void compareVersions();
    void verifyFile_data();
    void verifyFile();

private:
    // Takes the key as an argument so that a row can sign with a key the trust does not know.
    [[nodiscard]] QString _signature(const QByteArray &bytes, const QByteArray &secretKey) const;
    // {"release": <releaseText>, "signature": <over signedBytes>} and `extra` members.
    [[nodiscard]] QByteArray _manifest(
        const QByteArray &releaseText, const QByteArray &signedBytes, const QByteArray &extra = {}) const;
    // Signs what canonicalJson() yields, so it suits rows about other rules. Rows about the
    // canonical form itself call _manifest() with text written by hand.
    [[nodiscard]] QByteArray _signed(const Json &release) const;
    [[nodiscard]] UpdateTrust _trust() const;

    // Raw key bytes, new in each run; only _trust() turns the public one into Base64.
    QByteArray m_publicKey;
    QByteArray m_secretKey;
};

void TestUpdateProtocol::initTestCase()
{
    // Returns 0 the first time, 1 if the library was already set up and -1 on failure, so both 0
    // and 1 are fine.
    QVERIFY(sodium_init() >= 0);
    // crypto_sign_keypair() writes a fixed number of bytes through bare pointers, so both arrays
    // need their full size beforehand.
    m_publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    m_secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(m_publicKey.data()),
        reinterpret_cast<unsigned char *>(m_secretKey.data()));
}

QString TestUpdateProtocol::_signature(const QByteArray &bytes, const QByteArray &secretKey) const
{
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    // The length output can be nullptr because a detached signature has the fixed size
    // crypto_sign_BYTES.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
        reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()),
        reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return QString::fromLatin1(signature.toBase64());
}

QByteArray TestUpdateProtocol::_manifest(
    const QByteArray &releaseText, const QByteArray &signedBytes, const QByteArray &extra) const
{
    // The release text goes in untouched and need not match the signed bytes. "extra" follows the
    // signature directly, so it has to begin with its own comma.
    return R"({"release":)" + releaseText + R"(,"signature":")"
        + _signature(signedBytes, m_secretKey).toLatin1() + '"' + extra + '}';
}

QByteArray TestUpdateProtocol::_signed(const Json &release) const
{
    return _manifest(dumpJson(release), canonicalJson(release));
}

UpdateTrust TestUpdateProtocol::_trust() const
{
    // The order is public key in Base64, the allowed host, then the version that is running.
    return { QString::fromLatin1(m_publicKey.toBase64()), QString::fromLatin1(updateHost),
        QString::fromLatin1(runningVersion) };
}

void TestUpdateProtocol::canonicalForm_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("canonical");
    // Sorting applies to object members only; the order of array elements carries meaning and
    // stays.
    QTest::newRow("keys sorted, arrays kept in order")
        << QByteArray(R"({"b": [1, "x"], "a": "é"})") << QByteArray(R"({"a":"é","b":[1,"x"]})");
    // Sorting reaches objects inside arrays inside objects, and empty arrays and objects shrink to
    // [] and {}.
    QTest::newRow("nested, with whitespace everywhere")
        << QByteArray(
               " {\n\t\"z\" : { \"y\" : 1 , \"x\" : [ { \"b\" : null , \"a\" : true } , [ ] , { } ] } } ")
        << QByteArray(R"({"z":{"x":[{"a":true,"b":null},[],{}],"y":1}})");
    // UTF-16 order puts U+1D11E (a surrogate pair, D834 DD1E) before U+FF01; code point order would not.
    QTest::newRow("keys in UTF-16 code unit order") << QByteArray(R"({"！":1,"𝄞":2,"é":3,"Z":4,"a":5})")
                                                    << QByteArray(R"({"Z":4,"a":5,"é":3,"𝄞":2,"！":1})");
    QTest::newRow("escapes: quote, backslash and control characters only")
        << QByteArray(R"(["\"\\\/\b\t\n\f\r\u0000\u001f\u0020\u007f\u00e9\ud834\udd1e😀"])")
        << QByteArray("[\"\\\"\\\\/\\b\\t\\n\\f\\r\\u0000\\u001f \x7f"
                      "é𝄞😀\"]");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so integers must not pass through
    // one. The last value is the smallest 64-bit integer.
    QTest::newRow("integers as written") << QByteArray("[0,-3,100,9007199254740993,-9223372036854775808]")
                                         << QByteArray("[0,-3,100,9007199254740993,-9223372036854775808]");
    // The first two lie one step outside the signed 64-bit range on either side; the digits must
    // come back unchanged.
    QTest::newRow("integers beyond 64 bits as written")
        << QByteArray("[9223372036854775808,-9223372036854775809,123456789012345678901234567890]")
        << QByteArray("[9223372036854775808,-9223372036854775809,123456789012345678901234567890]");
    // A number written with a point or an exponent stays recognisable as a fraction: 1e2 becomes
    // 100.0, not 100. The sign of -0.0 is kept.
    QTest::newRow("fractions: shortest digits, whole values with .0")
        << QByteArray("[0.5,2.0,2.50,1e2,123.456,0.1,-0.0,1e20,0.000001,1.0e-6,0.000123]")
        << QByteArray(
               "[0.5,2.0,2.5,100.0,123.456,0.1,-0.0,100000000000000000000.0,0.000001,0.000001,0.000123]");
    // The limits are exact: 1e20 is still written out in the row above, while 1e21 is not, and
    // 0.000001 is, while 1e-7 is not. Positive exponents get a plus sign. The last two values are
    // the largest and smallest positive doubles.
    QTest::newRow("exponent form from 1e21 up and below 1e-6")
        << QByteArray("[1e21,1E+21,1.5e22,1.5e-7,1e-7,-2.5e-9,1.7976931348623157e308,5e-324]")
        << QByteArray("[1e+21,1e+21,1.5e+22,1.5e-7,1e-7,-2.5e-9,1.7976931348623157e+308,5e-324]");
    QTest::newRow("literals") << QByteArray("[true,false,null]") << QByteArray("[true,false,null]");
    // Ties baseCanonical, written by hand, to the code that the other rows rely on through
    // _signed().
    QTest::newRow("a release") << dumpJson(baseRelease()) << baseCanonical;
}

void TestUpdateProtocol::canonicalForm()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, canonical);
    // The parser matters as much as the writer: one that turned 123456789012345678901234567890
    // into a double would lose digits before canonicalJson() saw them.
    QCOMPARE(canonicalJson(parseJsonKeepingLargeIntegers(json)), canonical);
}

// The rows go from the signature and canonical form through the envelope to the single members and
// the address. From the member rows on, the changed release is signed correctly, so only the rule
// named by the row can refuse it.
void TestUpdateProtocol::verify_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("message"); // empty: accepted

    const Json base = baseRelease();
    QTest::newRow("valid") << _signed(base) << QString();

    // The signature covers the canonical form, not the text as sent.
    Json reversed = Json::object();
    // Json keeps members in the order they are added, so walking backwards gives the same release
    // with its text reversed.
    for (auto member = base.rbegin(); member != base.rend(); ++member)
        reversed[member.key()] = member.value();
    QTest::newRow("members in another order") << _manifest(dumpJson(reversed), baseCanonical) << QString();
    // The replacement touches the whole envelope as text. It is harmless only while no string
    // value in it contains a comma; otherwise it would change that value and break the signature.
    QTest::newRow("whitespace everywhere")
        << _manifest(QByteArray::fromStdString(base.dump(4)), baseCanonical).replace(",", " ,\n ")
        << QString();
    // Only the content of "release" is signed, so a foreign member beside it does not disturb the
    // check.
    QTest::newRow("unsigned top-level member added")
        << _manifest(dumpJson(base), baseCanonical, R"(,"mirror":{"note":"未签名"})") << QString();
    // Two keys go in front and one at the end of the text, while the signed form has all three
    // after "version" in UTF-16 order: é, then 𝄞, then ！.
    QTest::newRow("characters outside the BMP in keys") << _manifest(
        R"({"！":1,"𝄞":2,)" + dumpJson(base).sliced(1).chopped(1) + R"(,"é":3})",
        baseCanonicalWith(R"("é":3,"𝄞":2,"！":1)")) << QString();
    // The counterpart of the row above: the same kind of keys, but signed with U+FF01 before
    // U+1D11E, so the signature does not fit.
    QTest::newRow("signed in code point order") << _manifest(R"({"！":1,"𝄞":2,)" + dumpJson(base).sliced(1),
        baseCanonicalWith(R"("！":1,"𝄞":2)")) << signatureMessage;
    // Text and signed form spell the same values differently: 5e-1 is signed as 0.5, 2.00 as 2.0,
    // 1E21 as 1e+21 and 15e-8 as 1.5e-7, while the integer 100 stays as it is.
    QTest::newRow("numbers in an extra member")
        << _manifest(withoutEnd(base) + R"(,"zeta":[5e-1,2.00,1E21,15e-8,100,-0.0]})",
               baseCanonicalWith(R"("zeta":[0.5,2.0,1e+21,1.5e-7,100,-0.0])"))
        << QString();
    const QByteArray large = "[9223372036854775808,-9223372036854775809,123456789012345678901234567890]";
    QTest::newRow("integers beyond 64 bits in an extra member")
        << _manifest(withoutEnd(base) + R"(,"zeta":)" + large + '}', baseCanonicalWith(R"("zeta":)" + large))
        << QString();
    // 1e400 is beyond the range of a double. The manifest counts as malformed, not as wrongly
    // signed, so this is decided before the signature.
    QTest::newRow("a number that no double holds")
        << _manifest(withoutEnd(base) + R"(,"zeta":1e400})", baseCanonical) << manifestMessage;
    QTest::newRow("value changed after signing")
        << _manifest(dumpJson(with(base, "notes", "改过的说明")), baseCanonical) << signatureMessage;
    // Unlike the unsigned "mirror" member, this one is inside the release and therefore changes
    // the signed bytes.
    QTest::newRow("member added after signing")
        << _manifest(withoutEnd(base) + R"(,"zeta":1})", baseCanonical) << signatureMessage;

    // A complete second key pair: the signature it makes is well formed and fails only because the
    // trust holds another public key.
    QByteArray otherPublic(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    QByteArray otherSecret(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(otherPublic.data()),
        reinterpret_cast<unsigned char *>(otherSecret.data()));
    // Ends just before the signature's value, so that each row can supply its own, including one
    // that is not a string.
    const QByteArray envelopeStart = R"({"release":)" + dumpJson(base) + R"(,"signature":)";
    QTest::newRow("signed with another key")
        << envelopeStart + '"' + _signature(baseCanonical, otherSecret).toLatin1() + "\"}"
        << signatureMessage;
    QTest::newRow("signature not Base64") << envelopeStart + R"("@@@@"})" << signatureMessage;
    // Decodes properly but is one byte short of the 64 that the check reads, so the length has to
    // be tested before the bytes are used.
    QTest::newRow("signature of 63 bytes")
        << envelopeStart + '"' + QByteArray(63, '\x01').toBase64() + "\"}" << signatureMessage;
    QTest::newRow("signature not text") << envelopeStart + "64}" << signatureMessage;
    QTest::newRow("no signature") << R"({"release":)" + dumpJson(base) + '}' << signatureMessage;

    const QByteArray valid = _signed(base);
    // The limit itself is allowed and one byte more is not. Both manifests are otherwise valid.
    QTest::newRow("exactly 65536 bytes") << paddedTo(valid, 65536) << QString();
    QTest::newRow("65537 bytes") << paddedTo(valid, 65537) << manifestMessage;
    QTest::newRow("not JSON") << valid.chopped(1) << manifestMessage;
    QTest::newRow("envelope an array") << '[' + valid + ']' << manifestMessage;
    // The signature does match the text "palm-craft", so the refusal comes from the type of the
    // release alone.
    QTest::newRow("release not an object")
        << _manifest(R"("palm-craft")", R"("palm-craft")") << manifestMessage;

    // One changed member of the base release and the message it should cause; an empty message
    // means accepted.
    struct Field {
        const char *name;
        const char *key;
        Json value; // null with `remove`: the key is taken out
        bool remove;
        QString message;
    };
    // Missing and null are different: without "channel" or "arch" a release is accepted, but a
    // null channel is refused. Sizes run from 1 to 2147483648 and must be written as integers, so
    // 1048576.0 fails despite its whole value. The minimum version may equal the running 1.4.2. As
    // text, "1.10.0" would sort before it; by number, 10 is greater than 4, so the release needs a
    // bridge version.
    const std::vector<Field> fields {
        { "other product", "product", "palm-craft-pro", false, platformMessage },
        { "no product", "product", nullptr, true, platformMessage },
        { "other platform", "platform", "windows-arm64", false, platformMessage },
        { "beta channel", "channel", "beta", false, channelMessage },
        { "channel null", "channel", nullptr, false, channelMessage },
        { "no channel", "channel", nullptr, true, QString() },
        { "other arch", "arch", "arm64", false, channelMessage },
        { "no arch", "arch", nullptr, true, QString() },
        { "version of two parts", "version", "1.5", false, versionMessage },
        { "version with a leading zero", "version", "01.5.0", false, versionMessage },
        { "version with a line end", "version", "1.5.0\n", false, versionMessage },
        { "version not text", "version", 150, false, versionMessage },
        { "version too large for 64 bits", "version", "9223372036854775808.0.0", false, versionMessage },
        { "no minimum version", "minVersion", nullptr, true, versionMessage },
        { "minimum version of two parts", "minVersion", "1.0", false, versionMessage },
        { "minimum version is the running one", "minVersion", runningVersion, false, QString() },
        { "minimum version newer", "minVersion", "1.4.3", false, bridgeMessage },
        { "minimum version newer by number, not by text", "minVersion", "1.10.0", false, bridgeMessage },
        { "largest size", "bytes", 2147483648LL, false, QString() },
        { "size over 2^31", "bytes", 2147483649LL, false, packageMessage },
        { "size 0", "bytes", 0, false, packageMessage },
        { "negative size", "bytes", -1, false, packageMessage },
        { "size with a fraction", "bytes", 1048576.0, false, packageMessage },
        { "size of 2^63", "bytes", 9223372036854775808ULL, false, packageMessage },
        { "size as text", "bytes", "1048576", false, packageMessage },
        { "no size", "bytes", nullptr, true, packageMessage },
        { "uppercase digest", "sha256", QByteArray(digest).toUpper().toStdString(), false, packageMessage },
        { "digest of 63 characters", "sha256", std::string(digest).substr(1), false, packageMessage },
        { "digest with a line end", "sha256", std::string(digest) + "\n", false, packageMessage },
        { "no digest", "sha256", nullptr, true, packageMessage },
        { "no notes", "notes", nullptr, true, QString() },
        { "notes not text", "notes", 3, false, manifestMessage },
    };
    for (const Field &field : fields) {
        // For a removed member the value is ignored. Otherwise nullptr is stored as a null.
        const Json release = field.remove ? without(base, field.key) : with(base, field.key, field.value);
        QTest::newRow(field.name) << _signed(release) << field.message;
    }

    // An address for the base release and whether it is acceptable. All refusals share one
    // message, so a flag is enough.
    struct Address {
        const char *name;
        std::string url;
        bool accepted;
    };
    const std::string host = "https://update.example.com";
    // Ends in the version and platform of the base release; an accepted address has a file
    // directly inside this folder.
    const std::string folder = "/orbitine/updates/windows/apps/palm-craft/1.5.0/windows-x64/";
    // Scheme and host ignore case, and port 443 is the same as none for https. An empty "?", "#"
    // or "@" is refused although it adds nothing, so its mere presence has to be noticed. The file
    // name needs at least one character before ".exe", without underscores or spaces.
    const std::vector<Address> addresses {
        { "http", "http://update.example.com" + folder + "setup.exe", false },
        { "host in other case", "https://UPDATE.Example.com" + folder + "setup.exe", true },
        { "scheme in other case", "HTTPS://update.example.com" + folder + "setup.exe", true },
        { "other host", "https://update.example.org" + folder + "setup.exe", false },
        { "host with a longer name", "https://update.example.com.evil.net" + folder + "setup.exe", false },
        { "port 443 stated", "https://update.example.com:443" + folder + "setup.exe", true },
        { "port 8443", "https://update.example.com:8443" + folder + "setup.exe", false },
        { "user information", "https://user@update.example.com" + folder + "setup.exe", false },
        { "empty user information", "https://@update.example.com" + folder + "setup.exe", false },
        { "query", host + folder + "setup.exe?a=1", false },
        { "empty query", host + folder + "setup.exe?", false },
        { "fragment", host + folder + "setup.exe#top", false },
        { "empty fragment", host + folder + "setup.exe#", false },
        { "other version in the path",
            host + "/orbitine/updates/windows/apps/palm-craft/1.4.0/windows-x64/setup.exe", false },
        { "other platform in the path",
            host + "/orbitine/updates/windows/apps/palm-craft/1.5.0/windows-x86/setup.exe", false },
        { "path outside the folder", host + "/updates/windows/apps/palm-craft/1.5.0/windows-x64/setup.exe",
            false },
        { "file in a subfolder", host + folder + "old/setup.exe", false },
        { "file name with an underscore", host + folder + "set_up.exe", false },
        { "file name with a space", host + folder + "set%20up.exe", false },
        { "msi package", host + folder + "setup.msi", false },
        { "no file name", host + folder + ".exe", false },
        { "not an address", "https://[update.example.com" + folder + "setup.exe", false },
    };
    for (const Address &address : addresses)
        QTest::newRow(address.name) << _signed(with(base, "url", address.url))
                                    << (address.accepted ? QString() : sourceMessage);
    QTest::newRow("address not text") << _signed(with(base, "url", 443)) << sourceMessage;

    // Address, size and architecture are all wrong, and the architecture is reported: it is
    // checked before the other two. Changing the order of the checks changes the message a user
    // sees.
    QTest::newRow("the first broken rule decides")
        << _signed(with(with(with(base, "url", "ftp://x"), "bytes", 0), "arch", "arm64")) << channelMessage;
}

void TestUpdateProtocol::verify()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, message);
    try {
        const UpdateRelease release = UpdateRelease::verify(manifest, _trust());
        // Reached only when nothing was thrown. A row that expects a refusal fails here and names
        // the message that did not come.
        QVERIFY2(message.isEmpty(), qPrintable(QStringLiteral("accepted; expected: ") + message));
    } catch (const FormatFailure &failure) {
        // An accepted row has an empty message, so an unexpected refusal fails here and shows its
        // text. Exceptions of other types are not caught and fail the test.
        QCOMPARE(failure.message(), message);
    }
}

void TestUpdateProtocol::acceptedRelease()
{
    // The unsigned "mirror" member is there to show which parts of the result keep it.
    const QByteArray manifest = _manifest(dumpJson(baseRelease()), baseCanonical, R"(,"mirror":"b")");
    const UpdateRelease release = UpdateRelease::verify(manifest, _trust());
    // The manifest is kept whole, unsigned member included, while "release" below holds only the
    // signed part.
    QCOMPARE(release.manifest, parseJson(manifest));
    QCOMPARE(release.release, baseRelease());
    QCOMPARE(release.version, QStringLiteral("1.5.0"));
    QCOMPARE(release.url, QUrl(QString::fromLatin1(packageUrl)));
    QCOMPARE(release.bytes, qint64(1048576));
    QCOMPARE(release.digest, QString::fromLatin1(digest));
    QCOMPARE(release.notes, QStringLiteral("修复若干问题"));
    const UpdateRelease withoutNotes
        = UpdateRelease::verify(_signed(without(baseRelease(), "notes")), _trust());
    // Notes are optional: a release without them is accepted and yields an empty string.
    QCOMPARE(withoutNotes.notes, QString());

    // Passed on whole (into plan.json): an integer beyond 64 bits stays as it was written.
    const QByteArray releaseText = withoutEnd(baseRelease()) + R"(,"zeta":-123456789012345678901234567890})";
    const UpdateRelease large = UpdateRelease::verify(
        _manifest(releaseText, baseCanonicalWith(R"("zeta":-123456789012345678901234567890)")), _trust());
    // The comma after the release text belongs to the check: it shows that the member ends there,
    // with no digit changed or added. The dump has to keep the member order as well for this
    // prefix to match.
    QVERIFY2(dumpJson(large.manifest).startsWith(R"({"release":)" + releaseText + ','),
        dumpJson(large.manifest).constData());
}

void TestUpdateProtocol::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // 2: a format failure
    QTest::newRow("equal") << "1.2.3"
                           << "1.2.3" << 0;
    // Compared as text, "1.10.0" would come before "1.9.9", since "1" sorts before "9".
    QTest::newRow("components compare as numbers") << "1.10.0"
                                                   << "1.9.9" << 1;
    QTest::newRow("and the other way") << "1.9.9"
                                       << "1.10.0" << -1;
    QTest::newRow("major decides first") << "2.0.0"
                                         << "1.99.99" << 1;
    QTest::newRow("patch last") << "0.0.0"
                                << "0.0.1" << -1;
    // The two majors differ only in their last digit, which a comparison through double would
    // lose.
    QTest::newRow("largest 64-bit component") << "9223372036854775807.0.0"
                                              << "9223372036854775806.9.9" << 1;
    // 10 + 1 + 10 + 1 + 8 characters, the longest version accepted. One more digit in the next row
    // makes it malformed, although each component would still fit in 64 bits.
    QTest::newRow("30 characters") << "1000000000.1000000000.10000000"
                                   << "1.0.0" << 1;
    QTest::newRow("31 characters") << "1000000000.1000000000.100000000"
                                   << "1.0.0" << 2;
    // One more than the largest signed 64-bit value; it must be refused and not wrap round to a
    // negative number.
    QTest::newRow("component over 64 bits") << "9223372036854775808.0.0"
                                            << "1.0.0" << 2;
    QTest::newRow("leading zero") << "01.0.0"
                                  << "1.0.0" << 2;
    QTest::newRow("two components") << "1.0"
                                    << "1.0.0" << 2;
    QTest::newRow("four components") << "1.0.0.0"
                                     << "1.0.0" << 2;
    QTest::newRow("empty component") << "1..0"
                                     << "1.0.0" << 2;
    QTest::newRow("sign") << "+1.0.0"
                          << "1.0.0" << 2;
    // Regular expressions can let "$" match before a final line end, so this form needs its own
    // row.
    QTest::newRow("line end") << "1.0.0\n"
                              << "1.0.0" << 2;
    QTest::newRow("blank") << " 1.0.0"
                           << "1.0.0" << 2;
    // Arabic-Indic digits are digits in Unicode, but a version takes only 0 to 9.
    QTest::newRow("other digits") << QStringLiteral("١.٠.٠") << "1.0.0" << 2;
    // The first version is fine here, so this shows that the second one is checked too.
    QTest::newRow("second malformed") << "1.0.0"
                                      << "1.0.0-beta" << 2;
}

void TestUpdateProtocol::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    try {
        // A three-way result is -1, 0 or 1, so a row with 2 fails unless the call throws. The "::"
        // reaches past this slot to the function of the same name.
        QCOMPARE(::compareVersions(a, b), order);
    } catch (const FormatFailure &failure) {
        // Reached only after a failure, so a row that expected an order fails here.
        QCOMPARE(order, 2);
        QCOMPARE(failure.message(), versionMessage);
    }
}

void TestUpdateProtocol::verifyFile_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<bool>("matches");
    // The published SHA-256 test value for "abc", so this row does not depend on any code here to
    // compute it.
    const QString abc = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTest::newRow("the package") << QByteArray("abc") << qint64(3) << abc << true;
    // The digest is right and only the stated size is off by one; the next row has it the other
    // way round, with a changed byte at the right length.
    QTest::newRow("wrong size") << QByteArray("abc") << qint64(4) << abc << false;
    QTest::newRow("wrong digest") << QByteArray("abd") << qint64(3) << abc << false;
    QTest::newRow("no file") << QByteArray() << qint64(3) << abc << false;

    // Longer than one read: every piece goes into the digest.
    QByteArray large(5 * 1024 * 1024 / 2, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, which does not line up with blocks of a power of two.
    // Blocks that were skipped, repeated or swapped would therefore change the digest.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 % 251);
    QByteArray largeDigest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    // Hashes the 2621440 bytes in a single call, as a reference for the code that reads the file
    // piece by piece.
    crypto_hash_sha256(reinterpret_cast<unsigned char *>(largeDigest.data()),
        reinterpret_cast<const unsigned char *>(large.constData()), std::size_t(large.size()));
    QTest::newRow("several reads") << large << qint64(large.size())
                                   << QString::fromLatin1(largeDigest.toHex()) << true;
}

void TestUpdateProtocol::verifyFile()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, bytes);
    QFETCH(QString, digest);
    QFETCH(bool, matches);
    // A new folder for each row, so the file of an earlier row cannot stand in for the missing
    // one.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("setup-1.5.0.exe"));
    if (!content.isEmpty()) {
        // The file closes at the end of this block, which puts the bytes on disk before
        // verifyFile() reads them.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    // Only size and digest are filled in, and they suffice for checking a file. The object has to
    // outlive the task made from it, which holds because messageOf() waits for the end.
    UpdateRelease release;
    release.bytes = bytes;
    release.digest = digest;
    // A missing file, a wrong size and a wrong digest all give the same message, which asks for a
    // new download.
    QCOMPARE(taskFailure::messageOf<FormatFailure>(release.verifyFile(path)),
        matches ? QString() : QStringLiteral("安装包校验失败，请重新下载"));
    // fileSha256() has to give the same lowercase hex form that the manifest uses, or comparing
    // the two as strings would fail.
    if (matches)
        QCOMPARE(fileSha256(path), digest);
}

// Provides a QCoreApplication without a display; verifyFile() returns a task that has to be waited
// for.
QTEST_GUILESS_MAIN(TestUpdateProtocol)
#include "test_update_protocol.moc"
