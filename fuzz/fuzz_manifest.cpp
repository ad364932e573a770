// Release manifests on any text: only our failures come out. The canonical form
// of any JSON value reads back to the same form, and a manifest signed over its
// release's canonical form passes the signature check, so that the field rules
// behind it are reached; a release that passes keeps the rules it was checked by.

#include "app/update/update_protocol.h"
#include "fuzz/fuzz_check.h"

#include <QRegularExpression>

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// Each input takes two paths. The raw bytes go to verify() as they came, and then, if they parse
// as JSON, the value goes through checkCanonical() and, when it holds a "release" object, is
// signed with a key pair made here and verified again. Both paths share the one Signer, whose
// trust names its own public key, and a release accepted on either goes on to checkRelease(). The
// text below is compared whole with what outcomeOf() returns, so it must match the app's failure
// type and message exactly, or the signature check in verify() stops noticing refusals.
const QString wrongSignature = QStringLiteral("FormatFailure: 更新清单签名不正确");

struct Signer final {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    UpdateTrust trust;
};

// Builds the keys on the first call and hands out the same ones afterwards. The seed is fixed and
// Ed25519 signing is deterministic, so an input that fails once gives the same signature when it
// is run again.
const Signer &signer()
{
    static const Signer made = [] {
        Signer signer {};
        unsigned char seed[crypto_sign_SEEDBYTES] = { 7 };
        if (sodium_init() < 0 || crypto_sign_seed_keypair(signer.publicKey, signer.secretKey, seed) != 0)
            std::abort();
        // The public key is raw bytes that may contain zeros, so its length is passed along
        // instead of being found from a terminator.
        signer.trust = { QString::fromLatin1(QByteArray(
                             reinterpret_cast<const char *>(signer.publicKey), crypto_sign_PUBLICKEYBYTES)
                                                 .toBase64()),
            QStringLiteral("updates.example.cn"), QStringLiteral("1.4.0") };
        return signer;
    }();
    return made;
}

void checkCanonical(const Json &value)
{
    std::optional<QByteArray> canonical;
    (void)fuzzCheck::outcomeOf([&] { canonical.emplace(canonicalJson(value)); });
    // A value that canonicalJson() refuses has no form to compare, so it ends here without a
    // failure.
    if (!canonical)
        return;
    std::optional<Json> reread;
    fuzzCheck::requireEqual("the canonical form is JSON", QString(),
        fuzzCheck::outcomeOf([&] { reread.emplace(parseJson(*canonical)); }));
    fuzzCheck::requireEqual("the canonical form reads back to itself", QString::fromUtf8(*canonical),
        QString::fromUtf8(canonicalJson(*reread)));
}

void checkRelease(const UpdateRelease &release, const UpdateTrust &trust)
{
    if (release.bytes < 1 || release.bytes > packageByteLimit)
        fuzzCheck::fail("a release announces a package of an allowed size", QString::number(release.bytes));
    if (!QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(release.digest).hasMatch())
        fuzzCheck::fail("a release names its package by a SHA-256 digest", release.digest);
    if (release.url.scheme() != u"https"
        || release.url.host().compare(trust.updateHost, Qt::CaseInsensitive) != 0)
        fuzzCheck::fail("a release comes from the update host over HTTPS", release.url.toString());
    // Only whether the comparison throws matters here; its result is dropped, so nothing is said
    // about which version is newer.
    fuzzCheck::requireEqual("a release's version reads as a version", QString(),
        fuzzCheck::outcomeOf([&] { (void)compareVersions(release.version, trust.runningVersion); }));
    // The manifest is dumped afresh, so its bytes may differ from the input in spacing. The
    // comparison after this dereferences `again`, which relies on requireEqual() not returning
    // when the second verification failed.
    std::optional<UpdateRelease> again;
    fuzzCheck::requireEqual("a verified manifest verifies again as written", QString(),
        fuzzCheck::outcomeOf(
            [&] { again.emplace(UpdateRelease::verify(dumpJson(release.manifest), trust)); }));
    fuzzCheck::requireEqual("a manifest verified again gives the same release",
        release.version + u' ' + release.url.toString() + u' ' + release.digest + u' ' + release.notes,
        again->version + u' ' + again->url.toString() + u' ' + again->digest + u' ' + again->notes);
}

void verify(QByteArrayView manifest, const UpdateTrust &trust, bool signedOverRelease)
{
    std::optional<UpdateRelease> release;
    const QString outcome
        = fuzzCheck::outcomeOf([&] { release.emplace(UpdateRelease::verify(manifest, trust)); });
    // Other refusals are fine even for a signed manifest, since the signature says nothing about
    // whether the release's fields are allowed.
    if (signedOverRelease && outcome == wrongSignature)
        fuzzCheck::fail("a manifest signed over its release's canonical form passes the signature check",
            QString::fromUtf8(manifest.toByteArray()));
    if (release)
        checkRelease(*release, trust);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Signer &keys = signer();
    const QByteArrayView bytes(data, qsizetype(size));
    verify(bytes, keys.trust, false);

    std::optional<Json> value;
    (void)fuzzCheck::outcomeOf([&] { value.emplace(parseJson(bytes)); });
    if (!value)
        return 0;
    checkCanonical(*value);
    if (!value->is_object() || !valueOrNull(*value, "release").is_object())
        return 0;
    // The object check above must come first: nlohmann's operator[] with a key throws on a value
    // such as an array or a string.
    std::optional<QByteArray> signedBytes;
    (void)fuzzCheck::outcomeOf([&] { signedBytes.emplace(canonicalJson((*value)["release"])); });
    if (!signedBytes)
        return 0;
    unsigned char signature[crypto_sign_BYTES];
    // Only the release is signed, so storing the signature beside it afterwards, over any the
    // input had, does not change the signed bytes. A detached signature has a fixed length, hence
    // the null length pointer.
    crypto_sign_detached(signature, nullptr,
        reinterpret_cast<const unsigned char *>(signedBytes->constData()), std::size_t(signedBytes->size()),
        keys.secretKey);
    (*value)["signature"]
        = QByteArray(reinterpret_cast<const char *>(signature), crypto_sign_BYTES).toBase64().toStdString();
    const QByteArray manifest = dumpJson(*value);
    // The 64 signature bytes become 88 Base64 characters, so a manifest that fitted before may now
    // exceed the limit; it is then skipped.
    if (manifest.size() <= manifestByteLimit)
        verify(manifest, keys.trust, true);
    return 0;
}
