#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

// One run of the local service program, which is a Linux program on both systems. On Linux it
// is a QProcess. Under Wine, whose QProcess can neither give a Linux child pipes nor end it,
// it runs through the Unix /bin/sh with its streams in files of a folder of its own, and is
// ended with kill(1). A run still going when this goes away gets SIGTERM, then SIGKILL.
class ServiceSide final {
public:
    // Starts the program with the arguments, this standard input (closed after it) and this
    // environment.
    ServiceSide(const QStringList &arguments, const QByteArray &input = {},
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    ~ServiceSide();
    ServiceSide(const ServiceSide &) = delete;
    ServiceSide &operator=(const ServiceSide &) = delete;

    // Waits until more standard output came: false at the limit or when the run ended.
    bool waitForOutput(int limitMs);
    // Waits for the run's end: false at the limit.
    bool waitForEnd(int limitMs);
    [[nodiscard]] bool running();
    // What the program wrote since the last call.
    [[nodiscard]] QByteArray readOutput();
    [[nodiscard]] QByteArray readErrors();
    // The exit code of a normal end; -1 when a signal ended it or it still runs.
    [[nodiscard]] int exitCode();
    // Ends the run with SIGKILL, as a crash or a power cut would, and waits for its end.
    void kill();

    // A file or folder of this system as the Linux program names it.
    [[nodiscard]] static QString pathFor(const QString &path);

private:
    struct State;
    std::unique_ptr<State> m;
};
