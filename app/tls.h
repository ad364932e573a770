#pragma once

#include <QSslConfiguration>

// The system's trusted authorities plus the build's extra CA. Certificate
// checks always stay on; every HTTPS request of the app uses this configuration.
[[nodiscard]] QSslConfiguration trustedSslConfiguration();
