#include "app/core/secrets.h"

#include "app/core/failures.h"
#include "app/platform/secret_protection.h"

#include <QScopeGuard>
#include <QStringDecoder>

#include <sodium.h>

namespace {

// Plain secret bytes do not outlive the call.
void wipe(QByteArray &bytes)
{
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

QByteArray runStep(ProtectionDirection direction, const QByteArray &input)
{
    const auto *data = reinterpret_cast<const unsigned char *>(input.constData());
    auto output = runProtectionStep(direction, { data, static_cast<std::size_t>(input.size()) });
    if (!output)
        throw StateFailure(QStringLiteral("Windows凭据保护失败"));
    QByteArray result(reinterpret_cast<const char *>(output->data()), static_cast<qsizetype>(output->size()));
    sodium_memzero(output->data(), output->size());
    return result;
}

} // namespace

QString protectSecret(const QString &secret)
{
    QByteArray plain = secret.toUtf8();
    const auto wiper = qScopeGuard([&plain] { wipe(plain); });
    const QByteArray sealed = runStep(ProtectionDirection::Protect, plain);
    return QString::fromLatin1(sealed.toBase64(QByteArray::Base64Encoding));
}

QString unprotectSecret(const QString &protectedText)
{
    // Non-Latin-1 characters become '?', which strict decoding rejects. Qt
    // accepts missing padding; standard Base64 text always comes padded.
    const auto decoded = QByteArray::fromBase64Encoding(
        protectedText.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || protectedText.size() % 4 != 0)
        throw FormatFailure(QStringLiteral("凭据文件格式不正确"));
    QByteArray plain = runStep(ProtectionDirection::Unprotect, decoded.decoded);
    const auto wiper = qScopeGuard([&plain] { wipe(plain); });
    // Stateless: a cut character at the end is an error, not pending input.
    // A leading byte-order mark is part of the secret and is kept.
    QStringDecoder utf8(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString secret = utf8.decode(plain);
    if (utf8.hasError())
        throw FormatFailure(QStringLiteral("凭据内容不是有效的文本"));
    return secret;
}
