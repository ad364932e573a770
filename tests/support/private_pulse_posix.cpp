/*
 * Runs pulseaudio as a child process and steers it through pactl. The constructor leaves the work
 * to _start, which checks the programs and the folder, launches the server, waits for its socket,
 * publishes the address in PULSE_SERVER and asks for info as proof of an answer; if that fails,
 * the constructor stops whatever was started. Module calls go through _pactl, which passes
 * m_address to each command. m_failure keeps the first reason noted, and running() is true as long
 * as it is empty.
 */
#include "tests/support/private_pulse.h"
#include "tests/support/test_paths.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QtDebug>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int startLimitMs = 10000;
constexpr int commandLimitMs = 10000;

QStringList serverArguments()
{
    // The server stays in the foreground so that m_server is the server itself, loads the given
    // script instead of the default one, and neither ends when idle nor exits at a client's
    // request.
    return { QStringLiteral("-n"), QStringLiteral("-F"), testPaths::pulseScript(),
        QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("--disallow-exit") };
}

} // namespace

PrivatePulse::PrivatePulse()
{
    if (_start())
        return;
    // _pactl fills m_failure only when the server has stopped, so a live server that fails the
    // info command needs a reason here, or running() would be true.
    if (m_failure.isEmpty())
        m_failure = QStringLiteral("the private PulseAudio server did not answer");
    m_server.kill();
    m_server.waitForFinished();
}

PrivatePulse::~PrivatePulse()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

bool PrivatePulse::_start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
        m_failure = QStringLiteral("pulseaudio or pactl is missing (packages pulseaudio, pulseaudio-utils)");
        return false;
    }
    if (!m_runtime.isValid()) {
        m_failure = QStringLiteral("no temporary folder for the PulseAudio server");
        return false;
    }

    // The server keeps its socket and cookie in this folder, never in the user's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("HOME"), m_runtime.path());
    environment.remove(QStringLiteral("PULSE_SERVER"));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // A test program that crashes takes its server with it.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server.start(program, serverArguments());

    const QString socket = m_runtime.filePath(QStringLiteral("pulse/native"));
    const QDeadlineTimer deadline(startLimitMs);
    while (!QFileInfo::exists(socket)) {
        // waitForFinished doubles as the 25 ms pause between looks; the state check catches a
        // server that never started, for which that call returns at once.
        if (m_server.waitForFinished(25) || m_server.state() == QProcess::NotRunning
            || deadline.hasExpired()) {
            m_failure = QStringLiteral("pulseaudio did not open its socket: ")
                + QString::fromLocal8Bit(m_server.readAll());
            return false;
        }
    }
    m_address = QStringLiteral("unix:") + socket;
    qputenv("PULSE_SERVER", m_address.toLocal8Bit());

    // A connection made before the server's loop runs waits in the socket's backlog.
    return _pactl({ QStringLiteral("info") }).has_value();
}

int PrivatePulse::loadModule(const QString &name, const QString &arguments)
{
    // pactl prints the new module's index: "23" with a line break is trimmed and gives 23, while
    // no output or text that is no number gives -1.
    const std::optional<QByteArray> index = _pactl({ QStringLiteral("load-module"), name, arguments });
    bool number = false;
    const int value = index ? index->trimmed().toInt(&number) : -1;
    return number ? value : -1;
}

bool PrivatePulse::unloadModule(int index)
{
    return _pactl({ QStringLiteral("unload-module"), QString::number(index) }).has_value();
}

bool PrivatePulse::unloadModules(const QString &name)
{
    return _pactl({ QStringLiteral("unload-module"), name }).has_value();
}

std::optional<QByteArray> PrivatePulse::_pactl(const QStringList &arguments)
{
    QProcess pactl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), m_address);
    pactl.setProcessEnvironment(environment);
    pactl.start(QStringLiteral("pactl"), arguments);
    // A killed pactl ends with CrashExit, so a command that overruns the limit takes the failure
    // path below.
    if (!pactl.waitForFinished(commandLimitMs)) {
        pactl.kill();
        pactl.waitForFinished();
    }
    if (pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0)
        return pactl.readAllStandardOutput();
    const QString failure
        = QStringLiteral("pactl %1 failed: %2")
              .arg(arguments.join(u' '), QString::fromLocal8Bit(pactl.readAllStandardError()));
    qWarning().noquote() << failure;
    // A refused command leaves running() true while the server lives; an earlier reason is kept.
    if (m_failure.isEmpty() && m_server.state() == QProcess::NotRunning)
        m_failure = failure;
    return std::nullopt;
}
