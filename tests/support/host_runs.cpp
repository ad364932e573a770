/*
 * Starts the program under test as child processes whose environment points into a temporary home.
 * The constructor prepares that environment, start() hands it to each process, and the other two
 * ways of starting build on start() and wait for a held lock or an exit. The processes stay in one
 * list until the destructor ends them.
 */
#include "tests/support/host_runs.h"

#include "tests/support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <utility>

HostRuns::HostRuns()
    : HostRuns(testPaths::hostProgram())
{
}

HostRuns::HostRuns(QString program)
    : m_program(std::move(program))
    , m_environment(QProcessEnvironment::systemEnvironment())
    , m_lockFolder(m_home.filePath(QStringLiteral("runtime")))
{
    QDir().mkpath(m_lockFolder);
    // Only the owner may enter, as the XDG rules demand of a runtime folder.
    QFile::setPermissions(m_lockFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_lockFolder);
    m_environment.insert(QStringLiteral("APPDATA"), m_home.filePath(QStringLiteral("roaming")));
    m_environment.insert(QStringLiteral("LOCALAPPDATA"), m_home.filePath(QStringLiteral("local")));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Nothing listens there: the login page must not reach a real service.
    m_environment.insert(QStringLiteral("PALMCRAFT_CLOUD_BASE_URL"), QStringLiteral("https://127.0.0.1:9"));
    m_environment.insert(QStringLiteral("PALMCRAFT_UPDATE_HOST"), QStringLiteral("https://127.0.0.1:9"));
}

HostRuns::~HostRuns()
{
    for (const auto &process : m_processes) {
        process->kill();
        // Waits for the real end, so that no child still uses the temporary home when the members
        // are destroyed after this body.
        process->waitForFinished();
    }
}

QProcess *HostRuns::start(const QStringList &arguments)
{
    // The list holds pointers, so a QProcess handed out earlier stays where it is when the list
    // grows.
    auto &process = m_processes.emplace_back(std::make_unique<QProcess>());
    // The process gets a copy: changes made through environment() afterwards reach only later
    // starts.
    process->setProcessEnvironment(m_environment);
    process->start(m_program, arguments);
    return process.get();
}

QProcess *HostRuns::startHolding(const QStringList &arguments, const QString &lockName)
{
    QProcess *process = start(arguments);
    if (!process->waitForStarted())
        return nullptr;
    const bool holding = QTest::qWaitFor([&] { return holds(*process, lockName); }, 30000);
    // The state is checked as well, since on Windows a held lock does not prove that this process
    // holds it.
    return holding && process->state() == QProcess::Running ? process : nullptr;
}

int HostRuns::exitCodeOf(const QStringList &arguments)
{
    QProcess *process = start(arguments);
    // A process that overruns the limit is left running until the destructor kills it.
    if (!process->waitForFinished(30000) || process->exitStatus() != QProcess::NormalExit)
        return -1;
    return process->exitCode();
}
