/*
 * Keeps one TLS configuration for the whole process, built on first use; callers get copies, so
 * authorities added later reach only configurations fetched afterwards.
 */
#include "app/net/tls.h"

#include "app/core/build_settings.h"

#include <QSslCertificate>

namespace {

QSslConfiguration &configuration()
{
    static QSslConfiguration result = [] {
        QSslConfiguration initial = QSslConfiguration::defaultConfiguration();
        const QByteArray pem = buildSettings::extraCaPem();
        // Blank text leaves the system's defaults as they are.
        if (!pem.trimmed().isEmpty())
            initial.addCaCertificates(QSslCertificate::fromData(pem, QSsl::Pem));
        return initial;
    }();
    return result;
}

} // namespace

QSslConfiguration trustedSslConfiguration()
{
    return configuration();
}

bool addTrustedAuthorities(const QByteArray &pem)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    // Text without a certificate leaves the shared configuration unchanged.
    if (certificates.isEmpty())
        return false;
    configuration().addCaCertificates(certificates);
    return true;
}
