/*
 * Runs the Linux service from a Windows test program under Wine, through a detached Unix shell and
 * a temporary folder. The constructor writes "in" and starts the script, which leaves "out",
 * "err", "pid" and "rc" beside it. The other methods work from these files: a growing "out" is new
 * output, "rc" marks the end of the run, and "pid" names the process to signal.
 */
#include "tests/support/service_side.h"

#include "tests/support/test_paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtDebug>

#include <windows.h>

namespace {

constexpr int stopLimitMs = 5000;
constexpr int pollMs = 10;

// Wine's CreateProcess runs a Linux program but gives it none of the caller's handles, so the
// streams go through files; "rc" appears, whole, when the program has ended.
const QString runScript = QStringLiteral(
    "cd \"$1\" || exit 1; shift; \"$@\" <in >out 2>err & echo $! >pid.part && mv pid.part pid; "
    "wait $!; echo $? >rc.part && mv rc.part rc");

// Wine maps drive Z: to the Unix root by default, so "sh" becomes the system's /bin/sh.
QString unixShell(const QString &program)
{
    return QStringLiteral("Z:/bin/") + program;
}

// Reads what was added behind the offset and moves the offset past it, so the next call goes on
// from there. A file that cannot be opened gives no bytes and leaves the offset alone.
QByteArray bytesFrom(const QString &path, qint64 &offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    const QByteArray bytes = file.readAll();
    offset += bytes.size();
    return bytes;
}

// Whether the condition holds before the limit, looked at every few milliseconds: a file
// written by a Linux process gives Windows no signal to wait on.
template<typename Condition> bool pollFor(int limitMs, Condition condition)
{
    const QDeadlineTimer deadline(limitMs);
    // The condition is tested before the deadline, so even a limit of 0 looks once.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pollMs);
    }
    return true;
}

} // namespace

struct ServiceSide::State {
    QTemporaryDir folder;
    qint64 outputRead = 0;
    qint64 errorsRead = 0;
    // Stays false when the folder or the shell failed; running() is then false too, and nothing
    // waits for an "rc" that will not come.
    bool started = false;

    [[nodiscard]] QString file(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }
    [[nodiscard]] bool ended() const { return QFile::exists(file("rc")); }
    void signal(const char *name) const
    {
        QFile pid(file("pid"));
        // The script may not have written "pid" yet. It is renamed into place, so once it exists
        // it holds the whole number.
        if (!pollFor(stopLimitMs, [&] { return pid.exists(); }) || !pid.open(QIODevice::ReadOnly))
            return;
        QProcess::startDetached(unixShell(QStringLiteral("kill")),
            { QStringLiteral("-") + QString::fromLatin1(name),
                QString::fromLatin1(pid.readAll().trimmed()) });
    }
};

ServiceSide::ServiceSide(
    const QStringList &arguments, const QByteArray &input, const QProcessEnvironment &environment)
    : m(std::make_unique<State>())
{
    QFile in(m->file("in"));
    if (!m->folder.isValid() || !in.open(QIODevice::WriteOnly) || in.write(input) != input.size()) {
        qWarning() << "no folder for the local service's streams:" << m->folder.errorString();
        return;
    }
    // Closing flushes the input, so the shell finds all of it when it opens "in".
    in.close();
    QProcess shell;
    shell.setProgram(unixShell(QStringLiteral("sh")));
    // sh takes the word after the script as $0. The folder is therefore $1, and after the script's
    // shift "$@" is the program with its arguments.
    shell.setArguments(QStringList { QStringLiteral("-c"), runScript, QStringLiteral("sh"),
                           pathFor(m->folder.path()), testPaths::serviceProgram() }
        + arguments);
    shell.setProcessEnvironment(environment);
    m->started = shell.startDetached();
    if (!m->started)
        qWarning() << "the Unix shell did not start:" << shell.errorString();
}

ServiceSide::~ServiceSide()
{
    if (!running())
        return;
    m->signal("TERM");
    if (!waitForEnd(stopLimitMs))
        kill();
}

bool ServiceSide::waitForOutput(int limitMs)
{
    const qint64 before = m->outputRead;
    const QString out = m->file("out");
    bool ended = false;
    // The size is looked at first, so output written just before the end still counts: with 40
    // bytes read and 55 in the file the answer is true, even if "rc" exists.
    return pollFor(limitMs, [&] { return QFileInfo(out).size() > before || (ended = m->ended()); }) && !ended;
}

bool ServiceSide::waitForEnd(int limitMs)
{
    return pollFor(limitMs, [&] { return !running(); });
}

bool ServiceSide::running()
{
    return m->started && !m->ended();
}

QByteArray ServiceSide::readOutput()
{
    return bytesFrom(m->file("out"), m->outputRead);
}

QByteArray ServiceSide::readErrors()
{
    return bytesFrom(m->file("err"), m->errorsRead);
}

int ServiceSide::exitCode()
{
    QFile rc(m->file("rc"));
    if (!rc.open(QIODevice::ReadOnly))
        return -1;
    bool read = false;
    // For example, 3 stays 3, while 143 is 128 + 15 for SIGTERM and gives -1.
    const int code = rc.readAll().trimmed().toInt(&read);
    // The shell reports an end by signal N as 128 + N.
    return read && code < 128 ? code : -1;
}

void ServiceSide::kill()
{
    if (running())
        m->signal("KILL");
    // The signal is sent by a detached process, so its effect shows later, when the script writes
    // "rc".
    waitForEnd(stopLimitMs);
}

QString ServiceSide::pathFor(const QString &path)
{
    // Wine's own export; Windows has none, and no Linux program to run either.
    using Convert = char *(CDECL *)(LPCWSTR);
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr)
        qFatal("the local service is a Linux program: these tests run under Wine");
    const QString native = QDir::toNativeSeparators(path);
    char *converted = convert(reinterpret_cast<LPCWSTR>(native.utf16()));
    if (converted == nullptr)
        return {};
    const QString unixPath = QString::fromUtf8(converted);
    // The name was allocated on the process heap by Wine and belongs to the caller, so it is freed
    // after the copy.
    HeapFree(GetProcessHeap(), 0, converted);
    return unixPath;
}
