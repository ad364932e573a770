#pragma once

#include "app/update/update_protocol.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class UpdateRun;

// Where the manifest of the newest release lives on the update host.
inline constexpr char manifestPath[] = "/orbitine/updates/windows/apps/palm-craft/windows-x64/latest.json";

// How long the update host may keep the app waiting.
struct UpdateLimits final {
    std::chrono::milliseconds connect { 15000 }; // until the connection (with TLS) is made
    std::chrono::milliseconds head { 20000 }; // from sending to the status and headers
    std::chrono::milliseconds manifestSilence { 20000 }; // between two pieces of the manifest
    std::chrono::milliseconds packageSilence { 30000 }; // between two pieces of the package
};

// What the service needs from outside: the composition root passes the real ones,
// tests the ones they can watch.
struct UpdateServiceParts final {
    UpdateTrust trust;
    UpdateLimits limits;
    QString root; // updateRoot()
    QString install; // defaultInstall()
    QString data; // defaultData()
    QString executableFolder; // folder of the running program
    qint64 processId = 0;
    // Fails (state failure) unless the path's disk has that many bytes free.
    std::function<QCoro::Task<>(QString path, qint64 bytes)> requireSpace;
    // Starts the program detached; false when it could not be started.
    std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
    // Ends the app once the updater runs.
    std::function<void()> quit;

    // The real folders, disk check, process start and exit of this process.
    [[nodiscard]] static UpdateServiceParts forThisProcess();
};

// The three steps of an in-app update: find a newer release, download its package
// with size and digest checked on the way, and hand the installation to the updater.
// One step at a time per service; one download at a time in the process.
class UpdateService final {
public:
    explicit UpdateService(UpdateServiceParts parts);
    UpdateService(const UpdateService &) = delete;
    UpdateService &operator=(const UpdateService &) = delete;
    ~UpdateService();

    // The verified release when it is newer than the running version, else none;
    // kept as `release()` either way. On failure the former release stays.
    QCoro::Task<std::optional<UpdateRelease>> check();
    // The verified package file of `release()`, kept as `package()`. `progress` gets
    // the fraction received, 0..1.
    QCoro::Task<QString> download(std::function<void(double)> progress);
    // Prepares an installation attempt, starts the updater and ends the app.
    QCoro::Task<> install();
    // Ends a running download (or check) at once; it fails with "已取消下载".
    void cancel();

    [[nodiscard]] const std::optional<UpdateRelease> &release() const { return m_release; }
    [[nodiscard]] const std::optional<QString> &package() const { return m_package; }
    void forgetPackage() { m_package.reset(); }
    [[nodiscard]] bool busy() const { return m_busy; }

private:
    UpdateServiceParts m_parts;
    bool m_busy = false;
    std::shared_ptr<UpdateRun> m_run; // of the running check or download
    std::optional<UpdateRelease> m_release;
    std::optional<QString> m_package;
    // Weak copies tell a step that resumes after a wait whether the service is still there.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
