#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What one run of palmcraft-tool is asked to do.
struct ToolOptions final {
    enum class Command { ask, speak, transcribe, verifyManifest, signManifest };

    Command command = Command::ask;
    QString baseUrl; // without a trailing slash
    QString caFile; // an extra CA to trust, or empty
    QString username;
    QString question; // ask, speak
    QString mode; // ask, speak
    bool thought = false; // ask, speak
    QString audioFile; // speak: the WAV written; transcribe: the WAV read

    QString updateHost; // verify-manifest, sign-manifest; empty: the build's
    QString manifestFile; // verify-manifest
    QString publicKey; // verify-manifest: Base64; empty: the build's
    QString privateKeyFile; // sign-manifest: PEM
    QString packageFile; // sign-manifest
    QString version; // sign-manifest
    QString minVersion; // sign-manifest
    std::optional<QString> notes; // sign-manifest

    // Whether the command talks to the cloud service, signed in with the password
    // from standard input.
    [[nodiscard]] bool signsIn() const
    {
        return command != Command::verifyManifest && command != Command::signManifest;
    }
};

// The usage text, for any command line that does not parse.
extern const char toolUsage[];

// None when the command line does not name a command with its required parts.
[[nodiscard]] std::optional<ToolOptions> parseToolOptions(const QStringList &arguments);
