#pragma once

#include <QByteArray>
#include <QSslConfiguration>

// The system's trusted authorities plus the build's extra CA. Certificate
// checks always stay on; every HTTPS request of the app uses this configuration.
[[nodiscard]] QSslConfiguration trustedSslConfiguration();

// Trusts the certificate authorities of this PEM text as well, for requests
// built from now on (the command-line tool's --ca-file). False when it holds none.
bool addTrustedAuthorities(const QByteArray &pem);
