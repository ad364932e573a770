/*
 * Builds the TLS configuration once, on the first call, and hands out copies of it.
 */
#include "app/tls.h"

#include "app/build_settings.h"

#include <QSslCertificate>

QSslConfiguration trustedSslConfiguration()
{
    static const QSslConfiguration configuration = [] {
        QSslConfiguration result = QSslConfiguration::defaultConfiguration();
        const QByteArray pem = buildSettings::extraCaPem();
        // A blank PEM leaves Qt's default authorities as they are.
        if (!pem.trimmed().isEmpty())
            result.addCaCertificates(QSslCertificate::fromData(pem, QSsl::Pem));
        return result;
    }();
    return configuration;
}
