// Secret text decoding on any input: only our failures come out, any secret
// comes back from its protected text, and a changed sealed form never opens.

#include "app/core/secrets.h"
#include "app/platform/secret_protection.h"
#include "fuzz/fuzz_check.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

QString protectedTextOf(QByteArrayView sealed)
{
    return QString::fromLatin1(sealed.toByteArray().toBase64());
}

void checkRoundTrip(const QString &secret, std::size_t flippedBit)
{
    const QString protectedText = protectSecret(secret);
    fuzzCheck::requireEqual("a protected secret comes back", secret, unprotectSecret(protectedText));

    QByteArray sealed = QByteArray::fromBase64(protectedText.toLatin1());
    const std::size_t bit = flippedBit % (std::size_t(sealed.size()) * 8);
    sealed[qsizetype(bit / 8)] = char(sealed[qsizetype(bit / 8)] ^ (1 << (bit % 8)));
    QString opened;
    const QString outcome = fuzzCheck::outcomeOf([&] { opened = unprotectSecret(protectedTextOf(sealed)); });
    if (outcome.isEmpty())
        fuzzCheck::fail("a changed sealed form opened", opened);
}

} // namespace

// The key lives in a private folder that is removed at exit.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static QTemporaryDir configRoot;
    if (!configRoot.isValid() || setenv("XDG_CONFIG_HOME", configRoot.path().toUtf8().constData(), 1) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    // The bytes as protected text, and as a sealed form behind valid Base64.
    (void)fuzzCheck::outcomeOf([&] { (void)unprotectSecret(QString::fromUtf8(bytes)); });
    (void)fuzzCheck::outcomeOf([&] { (void)unprotectSecret(protectedTextOf(bytes)); });
    const auto *raw = reinterpret_cast<const unsigned char *>(data);
    if (runProtectionStep(ProtectionDirection::Unprotect, { raw, size }))
        fuzzCheck::fail("a sealed form opened without the key's seal", QString());

    std::size_t flippedBit = 0;
    for (std::size_t i = 0; i < size && i < sizeof flippedBit; ++i)
        flippedBit = flippedBit << 8 | data[i];
    checkRoundTrip(QString::fromUtf8(bytes), flippedBit);
    return 0;
}
