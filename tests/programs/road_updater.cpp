// The updater as far as the app can see it, for the whole update road in tests and for
// trying it by hand: started with the path of an attempt's plan.json, it
//   1. holds the attempt's lock (a second start on the same plan logs and ends);
//   2. waits until the gate file named by PALMCRAFT_TEST_UPDATER_GATE is gone, if one is set;
//   3. waits for the app process in the plan to end ("installation_timeout" after a minute);
//   4. backs up and installs (tests/support/road_installation: on Linux a marker file and the
//      new version's name, on Windows the installer run silently);
//   5. runs the health check of the installed program and checks health.json;
//   6. on success writes "completed" and removes active.json; when the installation or the
//      health check fails, restores the backup and writes "rolled_back" (active.json removed),
//      or "recovery_failed" when the restore fails (PALMCRAFT_TEST_UPDATER_RESTORE=fail),
//      keeping active.json.
// Every step is a line in updater.log beside the plan.

#include "app/core/json.h"
#include "app/update/update_files.h"
#include "tests/support/process_end.h"
#include "tests/support/road_installation.h"
#include "tests/support/test_paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

#include <chrono>
#include <functional>

namespace {

class Attempt final {
public:
    explicit Attempt(const QString &planPath)
        : m_planPath(planPath)
        , m_folder(QFileInfo(planPath).absolutePath())
    {
    }

    [[nodiscard]] QString file(const QString &name) const { return m_folder + u'/' + name; }

    void log(const QString &line) const
    {
        QFile file(this->file(QStringLiteral("updater.log")));
        if (file.open(QIODevice::Append))
            file.write(line.toUtf8() + '\n');
    }

    [[nodiscard]] bool readPlan()
    {
        QFile file(m_planPath);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        try {
            m_plan = parseJson(file.readAll());
            return m_plan.is_object();
        } catch (const std::exception &) {
            return false;
        }
    }

    [[nodiscard]] QString text(const char *key) const
    {
        const auto found = m_plan.find(key);
        return found != m_plan.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                           : QString();
    }
    [[nodiscard]] qint64 processId() const { return m_plan.value("pid", qint64(0)); }

    // Keys keep their order; only the state changes.
    void setState(const QString &state)
    {
        m_plan["state"] = state.toStdString();
        QSaveFile file(m_planPath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray::fromStdString(m_plan.dump()));
            file.commit();
        }
        log(QStringLiteral("state ") + state);
    }

private:
    QString m_planPath;
    QString m_folder;
    Json m_plan;
};

bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + limit.count();
    while (!done()) {
        if (QDateTime::currentMSecsSinceEpoch() > end)
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool healthy(const Attempt &attempt, const QString &installFolder)
{
    const QString healthFile = attempt.file(QStringLiteral("health.json"));
    const QString id = attempt.text("id");
    QProcess check;
    check.start(testPaths::programFile(installFolder, QStringLiteral("palmcraft")),
        { QStringLiteral("--update-health"), healthFile, id });
    if (!check.waitForFinished(120000) || check.exitStatus() != QProcess::NormalExit) {
        attempt.log(QStringLiteral("health check did not finish"));
        return false;
    }
    attempt.log(QStringLiteral("health check exit %1").arg(check.exitCode()));
    QFile file(healthFile);
    if (check.exitCode() != 0 || !file.open(QIODevice::ReadOnly))
        return false;
    try {
        const Json health = parseJson(file.readAll());
        return health.value("nonce", std::string()) == id.toStdString()
            && !health.value("version", std::string()).empty();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2)
        return 2;
    Attempt attempt(arguments[1]);

    QLockFile lock(attempt.file(QStringLiteral("updater.lock")));
    if (!lock.tryLock(0)) {
        attempt.log(QStringLiteral("another updater holds this attempt"));
        return 0;
    }
    attempt.log(QStringLiteral("started"));
    if (!attempt.readPlan()) {
        attempt.log(QStringLiteral("plan unreadable"));
        return 1;
    }

    const QString gate = qEnvironmentVariable("PALMCRAFT_TEST_UPDATER_GATE");
    if (!gate.isEmpty() && !waitFor([&gate] { return !QFile::exists(gate); }, std::chrono::minutes(2))) {
        attempt.log(QStringLiteral("gate stayed closed"));
        return 1;
    }
    attempt.setState(QStringLiteral("waiting"));
    const qint64 pid = attempt.processId();
    if (!waitFor([pid] { return processEnded(pid); }, std::chrono::minutes(1))) {
        attempt.setState(QStringLiteral("installation_timeout"));
        return 3;
    }

    const QString install = defaultInstall();
    const QString backup = attempt.file(QStringLiteral("backup"));
    attempt.setState(QStringLiteral("installing"));
    if (!roadInstallation::backUp(install, backup)) {
        attempt.log(QStringLiteral("backup failed"));
        attempt.setState(QStringLiteral("rolled_back"));
        QFile::remove(updateRoot() + QStringLiteral("/active.json"));
        return 4;
    }
    const bool installed
        = roadInstallation::install(install, attempt.text("package"), attempt.text("targetVersion"));
    if (installed)
        attempt.setState(QStringLiteral("verifying"));
    else
        attempt.log(QStringLiteral("installation failed"));
    if (installed && healthy(attempt, install)) {
        attempt.setState(QStringLiteral("completed"));
        QFile::remove(updateRoot() + QStringLiteral("/active.json"));
        return 0;
    }

    attempt.setState(QStringLiteral("restoring"));
    const bool restored = qEnvironmentVariable("PALMCRAFT_TEST_UPDATER_RESTORE") != QStringLiteral("fail")
        && roadInstallation::restore(install, backup);
    if (!restored) {
        attempt.setState(QStringLiteral("recovery_failed"));
        return 5;
    }
    attempt.setState(QStringLiteral("rolled_back"));
    QFile::remove(updateRoot() + QStringLiteral("/active.json"));
    return 5;
}
