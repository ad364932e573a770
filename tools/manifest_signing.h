#pragma once

#include "app/core/json.h"

#include <QByteArray>
#include <QString>

// The private half of the key that signs release manifests. Only palmcraft-tool holds
// it; the app gets the public half at build time and only verifies.
class ManifestSigningKey final {
public:
    // The PKCS#8 PEM text that "openssl genpkey -algorithm ed25519" writes; a format
    // failure for anything else.
    [[nodiscard]] static ManifestSigningKey fromPem(const QByteArray &pem);

    // The Base64 signature over the canonical form of `release`.
    [[nodiscard]] QString sign(const Json &release) const;

private:
    explicit ManifestSigningKey(QByteArray secretKey);

    QByteArray m_secretKey; // libsodium's form: the 32-byte seed, then the public key
};

// The envelope of a signed release: {"release": ..., "signature": ...}.
[[nodiscard]] Json signedManifest(const Json &release, const ManifestSigningKey &key);
