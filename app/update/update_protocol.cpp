/*
 * Decides whether an update manifest and its downloaded package may be used. Verification parses
 * the manifest with a size limit, rewrites its release object in one canonical form and checks the
 * signature over those bytes. Only then are the platform, channel, versions, size, digest and
 * download address judged, each by its own rule and each failing with an exception. The resulting
 * release carries the expected size and digest, which a later step compares with the file on disk.
 * Canonical output must stay byte for byte the same, or signatures stop matching.
 */
#include "app/update/update_protocol.h"

#include "app/core/build_settings.h"
#include "app/core/failures.h"
#include "app/core/off_thread.h"

#include <QFile>
#include <QRegularExpression>

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr qsizetype versionLengthLimit = 30;
// Package files are hashed in pieces of 1 MiB, so memory use does not grow with the size of the
// file.
constexpr qint64 readChunk = 1024 * 1024;
const char packagePathPrefix[] = "/orbitine/updates/windows/apps/palm-craft/";

FormatFailure badManifest()
{
    return FormatFailure(QStringLiteral("更新签名配置或清单不正确"));
}

FormatFailure badSignature()
{
    return FormatFailure(QStringLiteral("更新清单签名不正确"));
}

FormatFailure badVersion()
{
    return FormatFailure(QStringLiteral("版本格式不正确"));
}

FormatFailure untrustedSource()
{
    return FormatFailure(QStringLiteral("更新下载来源不可信"));
}

FormatFailure badPackage()
{
    return FormatFailure(QStringLiteral("安装包校验失败，请重新下载"));
}

// The pattern must cover the text from its first character to its last: 64 hex digits followed by
// a line feed do not pass as a digest.
bool matchesWhole(const QString &pattern, const QString &text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// ---- canonical form ------------------------------------------------------------

void appendString(std::string &out, const std::string &text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // Strings hold valid UTF-8 (the parser refuses anything else), so no unpaired
    // surrogate can occur; every other character goes out as it is.
    for (const char character : text) {
        switch (character) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (static_cast<unsigned char>(character) < 0x20) {
                out += "\\u00";
                out += hex[character >> 4];
                out += hex[character & 0xf];
            } else {
                out += character;
            }
        }
    }
    out += '"';
}

// The shortest digits that read back as the same double, laid out as JavaScript
// lays out numbers, with ".0" after a whole number written without an exponent.
void appendDouble(std::string &out, double value)
{
    // JSON has no form for infinity or NaN, so such a value refuses the whole manifest.
    if (!std::isfinite(value))
        throw badManifest();
    if (std::signbit(value))
        out += '-';
    // Negative zero also compares equal to 0; its sign is already written, so it comes out as
    // "-0.0".
    if (value == 0) {
        out += "0.0";
        return;
    }
    char buffer[32];
    // Without a precision, to_chars gives the fewest digits that read back exactly. The sign was
    // handled above, so only the magnitude is formatted: 123.45 gives "1.2345e+02", hence the
    // digits "12345" and exponent 2.
    const auto written
        = std::to_chars(std::begin(buffer), std::end(buffer), std::abs(value), std::chars_format::scientific);
    const std::string_view scientific(buffer, std::size_t(written.ptr - buffer)); // "d.ddde±xx"
    const std::size_t e = scientific.find('e');
    std::string digits(scientific.substr(0, e));
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    int exponent = 0;
    // from_chars does not accept a leading "+", so that sign is skipped, while a "-" is left in
    // place to be read as part of the number.
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), scientific.end(), exponent);

    const int count = int(digits.size());
    const int point = exponent + 1; // the value is 0.<digits> × 10^point
    // Exponent form starts at 1e21 and below 1e-6, as in JavaScript. 1e21 has point 22 and gives
    // "1e+21", while 1e20 has point 21 and is written out in full. 1e-7 has point -6 and gives
    // "1e-7"; 1e-6 has point -5 and gives "0.000001".
    if (point > 21 || point <= -6) {
        out += digits.front();
        if (count > 1)
            out += '.' + digits.substr(1);
        out += exponent > 0 ? "e+" : "e-";
        out += std::to_string(std::abs(exponent));
    } else if (count <= point) {
        // All digits stand before the point: 150 has digits "15" and point 3, so one zero is added
        // and the result is "150.0".
        out += digits + std::string(std::size_t(point - count), '0') + ".0";
    } else if (point > 0) {
        // The point falls inside the digits: "12345" with point 3 becomes "123.45".
        out += digits.substr(0, std::size_t(point)) + '.' + digits.substr(std::size_t(point));
    } else {
        out += "0." + std::string(std::size_t(-point), '0') + digits;
    }
}

// Writes the value recursively without any whitespace. Appending to one string lets nested values
// share the buffer; when a value has no canonical form this throws, and the partial text must not
// be used.
void appendCanonical(std::string &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        std::vector<std::pair<std::u16string, Json::const_iterator>> members;
        members.reserve(value.size());
        for (auto member = value.begin(); member != value.end(); ++member)
            members.emplace_back(QString::fromStdString(member.key()).toStdU16String(), member);
        // Members are ordered by UTF-16 code units, which is not the order of UTF-8 bytes. U+10000
        // begins with the unit D800 and so sorts before U+FFFD, though its UTF-8 bytes sort after.
        std::sort(
            members.begin(), members.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        out += '{';
        for (const auto &[utf16, member] : members) {
            // The comma is left out only for the first member in sorted order, which need not be
            // the first one in the object.
            if (member != members.front().second)
                out += ',';
            appendString(out, member.key());
            out += ':';
            appendCanonical(out, member.value());
        }
        out += '}';
        break;
    }
    case Json::value_t::array:
        out += '[';
        for (auto element = value.begin(); element != value.end(); ++element) {
            if (element != value.begin())
                out += ',';
            appendCanonical(out, *element);
        }
        out += ']';
        break;
    case Json::value_t::string:
        appendString(out, value.get_ref<const std::string &>());
        break;
    case Json::value_t::number_float:
        appendDouble(out, value.get<double>());
        break;
    case Json::value_t::binary: // only an integer beyond 64 bits, kept as written
        if (const std::optional<std::string> digits = largeIntegerText(value))
            out += *digits;
        else
            throw badManifest();
        break;
    default: // integers, booleans and null: nlohmann writes them in their only form
        out += value.dump();
    }
}

// ---- manifest rules -----------------------------------------------------------

// Canonical Base64 text of exactly `size` bytes, or none.
std::optional<QByteArray> decodeBase64(const QString &text, qsizetype size)
{
    // fromBase64 skips characters it does not know, so decoding alone proves little. Encoding the
    // bytes again and comparing refuses stray characters, missing padding and other spellings of
    // the same bytes.
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    if (bytes.size() != size || QString::fromLatin1(bytes.toBase64()) != text)
        return std::nullopt;
    return bytes;
}

// The signature covers the canonical bytes of the release, so whitespace and member order in the
// received manifest do not affect it. An unusable key or a failed library start counts as a
// configuration error, not as a wrong signature.
void requireSignature(const Json &release, const Json &signature, const QString &publicKey)
{
    const std::optional<QByteArray> key = decodeBase64(publicKey, crypto_sign_PUBLICKEYBYTES);
    if (!key || sodium_init() < 0)
        throw badManifest();
    const QByteArray signedBytes = canonicalJson(release);
    const std::optional<QByteArray> signatureBytes = signature.is_string()
        ? decodeBase64(toQString(signature.get_ref<const std::string &>()), crypto_sign_BYTES)
        : std::nullopt;
    // The test for a decoded signature must come first, since the call after it reads through the
    // optional. The library returns 0 only for a valid signature.
    if (!signatureBytes
        || crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signatureBytes->constData()),
               reinterpret_cast<const unsigned char *>(signedBytes.constData()),
               std::size_t(signedBytes.size()), reinterpret_cast<const unsigned char *>(key->constData()))
            != 0)
        throw badSignature();
}

bool textEquals(const Json &object, const char *key, const char *expected)
{
    const Json &value = valueOrNull(object, key);
    return value.is_string() && value.get_ref<const std::string &>() == expected;
}

// A present key must hold the one value allowed; an absent one is fine.
bool absentOrEquals(const Json &object, const char *key, const char *expected)
{
    return !object.contains(key) || textEquals(object, key, expected);
}

QString versionText(const Json &release, const char *key)
{
    const Json &value = valueOrNull(release, key);
    if (!value.is_string())
        throw badVersion();
    return toQString(value.get_ref<const std::string &>());
}

qint64 packageBytes(const Json &release)
{
    const Json &value = valueOrNull(release, "bytes");
    // Anything but an integer becomes 0 and fails the lower limit. An unsigned value of 2^63 or
    // more turns negative in the conversion and fails there too.
    const qint64 bytes = value.is_number_integer() ? value.get<qint64>() : 0;
    const Json &digest = valueOrNull(release, "sha256");
    if (bytes < 1 || bytes > packageByteLimit || !digest.is_string()
        || !matchesWhole(QStringLiteral("[a-f0-9]{64}"), toQString(digest.get_ref<const std::string &>())))
        throw FormatFailure(QStringLiteral("安装包摘要或大小不正确"));
    return bytes;
}

// The version becomes part of the expected folder, so its format must have been checked before
// this call; verify does so through compareVersions.
QUrl packageUrl(const Json &release, const QString &version, const QString &updateHost)
{
    const Json &value = valueOrNull(release, "url");
    if (!value.is_string())
        throw untrustedSource();
    const QUrl url(toQString(value.get_ref<const std::string &>()), QUrl::StrictMode);
    const QString folder = QLatin1String(packagePathPrefix) + version + QStringLiteral("/windows-x64/");
    // The path is compared in encoded form, so an encoded slash stays "%2F" and the file name
    // pattern, which has no "%", refuses it. The name is cut off only after the folder prefix has
    // matched, which keeps the cut within the path.
    const QString path = url.path(QUrl::FullyEncoded);
    // "https://@host/" has empty user information, which still counts as stated.
    const bool trusted = url.isValid() && url.scheme() == u"https" && !url.host().isEmpty()
        && url.host().compare(updateHost, Qt::CaseInsensitive) == 0 && url.port(443) == 443
        && !url.authority(QUrl::FullyEncoded).contains(u'@') && !url.hasQuery() && !url.hasFragment()
        && path.startsWith(folder)
        && matchesWhole(QStringLiteral("[A-Za-z0-9.-]+\\.exe"), path.sliced(folder.size()));
    if (!trusted)
        throw untrustedSource();
    return url;
}

// Notes are optional: an absent member gives an empty text, but a present one that is not a string
// refuses the manifest.
QString releaseNotes(const Json &release)
{
    if (!release.contains("notes"))
        return {};
    const Json &notes = release["notes"];
    if (!notes.is_string())
        throw badManifest();
    return toQString(notes.get_ref<const std::string &>());
}

// ---- package ------------------------------------------------------------------

// SHA-256 of what is left in the file, or none when reading fails.
std::optional<QString> readSha256(QFile &file)
{
    if (sodium_init() < 0)
        return std::nullopt;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    QByteArray chunk(readChunk, Qt::Uninitialized);
    for (;;) {
        // The last piece is usually shorter than the buffer, so the hash takes only the count just
        // read. Zero means the end of the file, a negative count an error.
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        crypto_hash_sha256_update(
            &state, reinterpret_cast<const unsigned char *>(chunk.constData()), std::size_t(read));
    }
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char *>(digest.data()));
    return QString::fromLatin1(digest.toHex());
}

// Size is compared before hashing, so a truncated download fails without being read. A file that
// cannot be opened or read ends in the same failure as a wrong digest, because an empty optional
// never equals the expected text. The lambda holds its own copies for the work off the thread.
QCoro::Task<> checkPackage(QString path, qint64 bytes, QString digest)
{
    auto matches = [path, bytes, digest] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.size() == bytes && readSha256(file) == digest;
    };
    QCoro::Task<bool> checking = offThread(std::move(matches));
    const bool matched = co_await checking;
    if (!matched)
        throw badPackage();
}

} // namespace

// The configured host is a URL of which only the host name is kept. Without a scheme that name
// would be empty, and packageUrl would then refuse every address.
UpdateTrust UpdateTrust::fromBuild()
{
    return { buildSettings::updatePublicKey(), QUrl(buildSettings::updateHost()).host(),
        buildSettings::appVersion() };
}

UpdateRelease UpdateRelease::verify(QByteArrayView manifest, const UpdateTrust &trust)
{
    // The size is checked before parsing, so an oversized manifest costs no parsing work.
    if (manifest.size() > manifestByteLimit)
        throw badManifest();
    Json envelope;
    try {
        // Integers of any size: each member's own rule judges them, and the envelope goes on whole.
        envelope = parseJsonKeepingLargeIntegers(manifest);
    } catch (const FormatFailure &) {
        throw badManifest();
    }
    if (!envelope.is_object() || !valueOrNull(envelope, "release").is_object())
        throw badManifest();
    const Json &release = envelope["release"];
    // No member of the release is judged before this call succeeds; keep new rules below it.
    requireSignature(release, valueOrNull(envelope, "signature"), trust.publicKey);

    if (!textEquals(release, "product", "palm-craft") || !textEquals(release, "platform", "windows-x64"))
        throw FormatFailure(QStringLiteral("更新不属于本软件平台"));
    if (!absentOrEquals(release, "channel", "stable") || !absentOrEquals(release, "arch", "x64"))
        throw FormatFailure(QStringLiteral("更新渠道或架构不匹配"));
    const QString version = versionText(release, "version");
    (void)compareVersions(version, trust.runningVersion); // the format check alone
    // A running 1.9.0 with a minVersion of 1.10.0 compares as -1 and is refused. A missing
    // minVersion is a format failure, not a release without a minimum.
    if (compareVersions(trust.runningVersion, versionText(release, "minVersion")) < 0)
        throw FormatFailure(QStringLiteral("请先从官网下载兼容的过渡版本"));
    const qint64 bytes = packageBytes(release);
    QUrl url = packageUrl(release, version, trust.updateHost);

    // The digest can be read as a string without another check because packageBytes has already
    // required one.
    return { envelope, release, version, std::move(url), bytes,
        toQString(release["sha256"].get_ref<const std::string &>()), releaseNotes(release) };
}

QCoro::Task<> UpdateRelease::verifyFile(QString file) const
{
    // A plain function hands copies to the coroutine, which may outlive this release.
    return checkPackage(std::move(file), bytes, digest);
}

// Components are compared as numbers from left to right, so 1.10.0 is newer than 1.9.3. Either
// text being malformed throws, which verify also uses as a plain format check.
int compareVersions(const QString &a, const QString &b)
{
    const auto components = [](const QString &version) {
        if (version.size() > versionLengthLimit
            || !matchesWhole(QStringLiteral("(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)"), version))
            throw badVersion();
        std::vector<qint64> numbers;
        for (const QStringView part : QStringView(version).split(u'.')) {
            bool fits = false;
            // The length limit still admits a component of 20 digits, which passes the pattern but
            // does not fit 64 bits; it is refused here.
            numbers.push_back(part.toLongLong(&fits));
            if (!fits)
                throw badVersion();
        }
        return numbers;
    };
    const std::vector<qint64> left = components(a);
    const std::vector<qint64> right = components(b);
    return left < right ? -1 : left > right ? 1 : 0;
}

QByteArray canonicalJson(const Json &value)
{
    std::string out;
    appendCanonical(out, value);
    return QByteArray(out.data(), qsizetype(out.size()));
}

// Hashes on the calling thread, unlike checkPackage. Failure to open and failure to read both end
// in the same file-system failure.
QString fileSha256(const QString &path)
{
    QFile file(path);
    std::optional<QString> digest;
    if (file.open(QIODevice::ReadOnly))
        digest = readSha256(file);
    if (!digest)
        throw FileSystemFailure(QStringLiteral("无法读取文件：%1").arg(path));
    return *digest;
}
