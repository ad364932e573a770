/*
 * Supplies the build-time values as Qt strings. Apart from the version, each goes through setting,
 * where an environment variable can take precedence if the build allows overrides.
 */
#include "app/core/build_settings.h"

#include "build_settings_values.h"

#include <QFile>
#include <QtGlobal>

namespace {

QString setting(const char *environmentName, const char *builtValue)
{
#ifdef PALMCRAFT_ALLOW_ENV_OVERRIDES
    // Being set is what counts: a variable set to an empty text still replaces the built value.
    if (qEnvironmentVariableIsSet(environmentName))
        return qEnvironmentVariable(environmentName);
#else
    Q_UNUSED(environmentName);
#endif
    return QString::fromUtf8(builtValue);
}

} // namespace

namespace buildSettings {

QString appVersion() { return QString::fromLatin1(built::appVersion); }

QString cloudBaseUrl() { return setting("PALMCRAFT_CLOUD_BASE_URL", built::cloudBaseUrl); }
QString updateHost() { return setting("PALMCRAFT_UPDATE_HOST", built::updateHost); }
QString updatePublicKey() { return setting("PALMCRAFT_UPDATE_PUBLIC_KEY", built::updatePublicKey); }
QString workspaceId() { return setting("PALMCRAFT_WORKSPACE_ID", built::workspaceId); }
QString book35Path() { return setting("PALMCRAFT_BOOK35_PATH", built::book35Path); }
QString book36Path() { return setting("PALMCRAFT_BOOK36_PATH", built::book36Path); }
QString microphoneSetupAutopilot() { return setting("PALMCRAFT_MICROPHONE_SETUP_AUTOPILOT", ""); }

QByteArray extraCaPem()
{
    // Without overrides this is always empty, so the built-in PEM text is used.
    const QString file = setting("PALMCRAFT_EXTRA_CA_FILE", "");
    if (!file.isEmpty()) {
        QFile pem(file);
        // A file that cannot be opened falls through to the built-in text, with no error reported.
        if (pem.open(QIODevice::ReadOnly))
            return pem.readAll();
    }
    return QByteArray(built::extraCaPem);
}

} // namespace buildSettings
