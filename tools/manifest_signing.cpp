#include "tools/manifest_signing.h"

#include "app/core/failures.h"
#include "app/update/update_protocol.h"

#include <sodium.h>

namespace {

// DER header of a PKCS#8 Ed25519 private key; the 32-byte seed follows it.
const QByteArray pkcs8Header = QByteArray::fromHex("302e020100300506032b657004220420");

void requireSodium()
{
    if (sodium_init() < 0)
        throw StateFailure(QStringLiteral("无法初始化加密库"));
}

unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

} // namespace

ManifestSigningKey::ManifestSigningKey(QByteArray secretKey)
    : m_secretKey(std::move(secretKey))
{
}

ManifestSigningKey ManifestSigningKey::fromPem(const QByteArray &pem)
{
    const QByteArray begin = "-----BEGIN PRIVATE KEY-----";
    const QByteArray end = "-----END PRIVATE KEY-----";
    const QByteArray trimmed = pem.trimmed();
    const QByteArray body = trimmed.startsWith(begin) && trimmed.endsWith(end)
        ? trimmed.sliced(begin.size(), trimmed.size() - begin.size() - end.size())
        : QByteArray();
    const auto der = QByteArray::fromBase64Encoding(
        body.simplified().replace(' ', ""), QByteArray::AbortOnBase64DecodingErrors);
    if (!der || der.decoded.size() != pkcs8Header.size() + crypto_sign_SEEDBYTES
        || !der.decoded.startsWith(pkcs8Header))
        throw FormatFailure(QStringLiteral("私钥文件不是 Ed25519 PEM 私钥"));
    requireSodium();
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    crypto_sign_seed_keypair(
        bytes(publicKey), bytes(secretKey), bytes(der.decoded.sliced(pkcs8Header.size())));
    return ManifestSigningKey(secretKey);
}

QString ManifestSigningKey::sign(const Json &release) const
{
    const QByteArray message = canonicalJson(release);
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(
        bytes(signature), nullptr, bytes(message), std::size_t(message.size()), bytes(m_secretKey));
    return QString::fromLatin1(signature.toBase64());
}

Json signedManifest(const Json &release, const ManifestSigningKey &key)
{
    return Json { { "release", release }, { "signature", toStd(key.sign(release)) } };
}
