#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// Real palmcraft processes started for one test case, with folders of their own so that
// no case ever meets a developer's running app; all are killed when this goes away.
class HostRuns final {
public:
    HostRuns(); // the build's palmcraft
    explicit HostRuns(QString program);
    ~HostRuns();
    HostRuns(const HostRuns &) = delete;
    HostRuns &operator=(const HostRuns &) = delete;

    [[nodiscard]] bool valid() const { return m_home.isValid(); }
    [[nodiscard]] QString homePath(const QString &relative) const { return m_home.filePath(relative); }
    QProcessEnvironment &environment() { return m_environment; }
    // Where the Linux locks live: XDG_RUNTIME_DIR, or what the program makes without it.
    void setLockFolder(const QString &folder) { m_lockFolder = folder; }
    [[nodiscard]] QString lockFolder() const { return m_lockFolder; }

    QProcess *start(const QStringList &arguments);
    // Started, holding its instance lock `lockName` and still running.
    QProcess *startHolding(const QStringList &arguments, const QString &lockName);
    // The exit code of a normal end within 30 s, or -1.
    int exitCodeOf(const QStringList &arguments);

    // Whether `process` holds the instance lock `name`, looked at without taking it.
    // Linux: its flock on the lock file, from the kernel's lock table. Windows: the
    // session's mutex exists, which names no process, so a held lock is anyone's.
    [[nodiscard]] bool holds(const QProcess &process, const QString &name) const;

private:
    QString m_program;
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QString m_lockFolder;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
