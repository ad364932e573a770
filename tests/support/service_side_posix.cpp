/*
 * Runs the service program as a direct QProcess child and reads its output through pipes. The
 * destructor first asks the program to end and kills it when it outlasts the limit.
 */
#include "tests/support/service_side.h"

#include "tests/support/test_paths.h"

#include <QProcess>

namespace {

constexpr int stopLimitMs = 5000;

} // namespace

struct ServiceSide::State {
    QProcess process;
};

ServiceSide::ServiceSide(
    const QStringList &arguments, const QByteArray &input, const QProcessEnvironment &environment)
    : m(std::make_unique<State>())
{
    m->process.setProcessEnvironment(environment);
    m->process.start(testPaths::serviceProgram(), arguments);
    // The bytes may still be queued when the channel is closed; QProcess closes the pipe after
    // writing them, so the program reads its whole input and then the end of file.
    m->process.write(input);
    m->process.closeWriteChannel();
}

ServiceSide::~ServiceSide()
{
    if (!running())
        return;
    m->process.terminate();
    if (!m->process.waitForFinished(stopLimitMs))
        kill();
}

bool ServiceSide::waitForOutput(int limitMs)
{
    return m->process.waitForReadyRead(limitMs);
}

bool ServiceSide::waitForEnd(int limitMs)
{
    // waitForFinished gives false for a process that has already ended, so that case is answered
    // first.
    return !running() || m->process.waitForFinished(limitMs);
}

bool ServiceSide::running()
{
    return m->process.state() != QProcess::NotRunning;
}

QByteArray ServiceSide::readOutput()
{
    return m->process.readAllStandardOutput();
}

QByteArray ServiceSide::readErrors()
{
    return m->process.readAllStandardError();
}

int ServiceSide::exitCode()
{
    // After a crash exit the process's exit code has no meaning, so -1 stands in for it.
    return !running() && m->process.exitStatus() == QProcess::NormalExit ? m->process.exitCode() : -1;
}

void ServiceSide::kill()
{
    m->process.kill();
    m->process.waitForFinished(stopLimitMs);
}

QString ServiceSide::pathFor(const QString &path)
{
    return path;
}
