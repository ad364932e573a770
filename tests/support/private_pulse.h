#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A PulseAudio server of one test program's own, so that tests record and play real
// sound without a sound card and without touching the desktop's audio. It offers:
//   "spk"      a null sink, the default output; what is played shows on "spk.monitor";
//   "sine"     an input with a steady 440 Hz tone at half scale, the default input;
//   "silence"  an input that delivers zeros.
// Both inputs deliver in real time, a period at a time, like a microphone; but "sine"
// gives its first period only up to two seconds after a capture opens (its tone sink
// renders two seconds ahead while nobody listens), so wait for sound, not for time.
//
// Create it before anything in the program uses QtMultimedia: it points the process at
// the server (PULSE_SERVER), which the library reads once, when it first connects. A
// member of the test object serves, as QTEST_MAIN creates that object before any test.
// The server ends with this object, or with the program if that dies first.
// A Windows test under Wine cannot start a Linux server: its CTest fixture starts one
// outside (tests/windows/pulse_server) and names it in PULSE_SERVER, which winepulse reads;
// there the server's devices stay as they are (loading and unloading modules fails).
class PrivatePulse final {
public:
    PrivatePulse();
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse &) = delete;
    PrivatePulse &operator=(const PrivatePulse &) = delete;

    [[nodiscard]] bool running() const { return m_failure.isEmpty(); }
    // Why no server runs (pulseaudio missing, or it did not come up); for QSKIP.
    [[nodiscard]] const QString &failure() const { return m_failure; }

    // Loads a module ("module-null-source", "source_name=mic"): its index, or -1 with
    // a warning.
    [[nodiscard]] int loadModule(const QString &name, const QString &arguments);
    // Unloads a module; the devices it made disappear. False, with a warning, on failure.
    bool unloadModule(int index);
    // Unloads every module of that name, the server's own ones too.
    bool unloadModules(const QString &name);

private:
    bool _start();
    // Runs pactl against this server: its output, or nothing with a warning.
    [[nodiscard]] std::optional<QByteArray> _pactl(const QStringList &arguments);

    QTemporaryDir m_runtime;
    QProcess m_server;
    QString m_address;
    QString m_failure;
};
