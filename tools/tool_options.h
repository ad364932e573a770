#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What one run of palmcraft-tool is asked to do.
struct ToolOptions final {
    enum class Command { ask, speak, transcribe };

    Command command = Command::ask;
    QString baseUrl; // without a trailing slash
    QString caFile; // an extra CA to trust, or empty
    QString username;
    QString question; // ask, speak
    QString mode; // ask, speak
    bool thought = false; // ask, speak
    QString audioFile; // speak: the WAV written; transcribe: the WAV read
};

// The usage text, for any command line that does not parse.
extern const char toolUsage[];

// None when the command line does not name a command with its required parts.
[[nodiscard]] std::optional<ToolOptions> parseToolOptions(const QStringList &arguments);
