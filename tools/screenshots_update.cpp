/*
 * Takes the pictures of an update from the notice to the error screen, with checks and downloads
 * over port 443. First a local service publishes a release, and the dialog is taken through check,
 * download and a refused installation. The signed manifest is kept when that service ends, and a
 * scripted server then serves it again with a package that stops part way, which holds the
 * progress bar still. Both servers use the same port, so the first has to be gone before the
 * second starts. A ShotFailure is left to the caller.
 */
#include "tools/screenshots_update.h"

#include "app/core/app_state.h"
#include "app/entry/installation_handoff.h"
#include "app/platform/updater_program.h"
#include "app/ui/theme.h"
#include "app/update/update_protocol.h"
#include "app/update/update_service.h"
#include "app/update/update_session.h"
#include "app/update/update_ui.h"
#include "tests/support/file_bytes.h"
#include "tests/support/local_service.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/tls_relay.h"
#include "tools/screenshot_kit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Finds the dialog among the application's top-level windows. A closed dialog may still exist
// hidden, so it has to be visible too; null means that none is open yet.
QDialog *updateDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("update-dialog") && widget->isVisible())
            return qobject_cast<QDialog *>(widget);
    }
    return nullptr;
}

// An update host with an update button, a notice and a session that checks on demand only.
class UpdateStage final {
public:
    UpdateStage(const QString &folder, AppState &appState)
    {
        writeBytes(folder + QStringLiteral("/install/") + QString::fromLatin1(updaterFileName()), "updater");
        // The callbacks start nothing: the first finishes at once, the second returns false and
        // the third is empty.
        auto updates = std::make_unique<UpdateService>(UpdateServiceParts { UpdateTrust::fromBuild(),
            UpdateLimits {}, folder + QStringLiteral("/root"), folder + QStringLiteral("/install"),
            folder + QStringLiteral("/data"), folder + QStringLiteral("/install"), 4242,
            [](QString, qint64) -> QCoro::Task<> { co_return; },
            [](const QString &, const QStringList &) { return false; }, [] {} });
        auto *content = new QWidget;
        content->setStyleSheet(theme::styled(QStringLiteral("background: #F7F8F3;")));
        auto *column = new QVBoxLayout(content);
        column->addWidget(new UpdateNotice);
        column->addWidget(new UpdateButton, 0, Qt::AlignRight);
        column->addStretch(1);
        // The first automatic check is an hour away, so the check in the pictures comes from the
        // button.
        m_host = std::make_unique<UpdateHost>(
            content, std::make_unique<UpdateSession>(std::move(updates), UpdateTimings { .first = 1h }),
            [] { return true; }, appState);
        m_host->resize(640, 200);
        m_host->show();
    }

    [[nodiscard]] UpdateHost &host() { return *m_host; }

    // Checks through the button and waits for the dialog it opens.
    QDialog &openDialog()
    {
        m_host->findChild<QToolButton *>(QStringLiteral("update-button"))->click();
        // The check runs over the network, so the dialog appears some time after the click. Any
        // visible update dialog would satisfy the wait, so an earlier one has to be closed first.
        waitUntil([] { return updateDialog() != nullptr; }, 20s, "the update dialog");
        return *updateDialog();
    }

private:
    std::unique_ptr<UpdateHost> m_host;
};

// The dialog while the package comes in: a host on port 443 that sends the signed manifest,
// then the first part of the package and holds the rest back.
void downloadingShot(Shooter &shooter, AppState &appState, const QByteArray &manifest, qint64 packageBytes)
{
    // Declared before the stage, so the server and the relay outlive the window that downloads
    // from them.
    ScriptedHttpServer server;
    TlsRelay relay(server.port());
    if (!relay.listen(443))
        throw ShotFailure("port 443 is taken");
    // The order of the queue matters: the check asks for the manifest first, and the download then
    // asks for the package.
    server.enqueue(ScriptedAnswer::body(200, manifest));
    // Of 3445728 bytes, 43 percent is 1481663. The announced length is the whole package and the
    // connection stays open, so the download is still unfinished when the picture is taken.
    ScriptedAnswer package;
    package.headers = { { "Content-Type", "application/octet-stream" } };
    package.chunks = { { QByteArray(packageBytes * 43 / 100, 'u') } };
    package.contentLength = packageBytes;
    package.ending = ScriptedAnswer::Ending::HoldOpen;
    server.enqueue(package);

    QTemporaryDir folders;
    UpdateStage stage(folders.path(), appState);
    QDialog &dialog = stage.openDialog();
    dialog.findChild<QPushButton *>(QStringLiteral("update-main"))->click();
    auto *progress = dialog.findChild<QProgressBar *>(QStringLiteral("update-progress"));
    // The part sent is about 430 thousandths of the package, so 420 is reached shortly before the
    // bytes stop.
    waitUntil([progress] { return progress->isVisible() && progress->value() >= 420; }, 30s, "the download");
    shooter.shoot(dialog, "16f-update-downloading");
    dialog.done(QDialog::Rejected);
}

} // namespace

void updateShots(Shooter &shooter, AppState &appState)
{
    const qint64 packageBytes = 3 * 1048576 + 300000;
    // Outlives the block below, whose end stops the service and gives up port 443.
    QByteArray manifest;
    {
        LocalService service;
        if (!service.start({ QStringLiteral("--port"), QStringLiteral("443") }))
            throw ShotFailure("the local service did not start on port 443 (it needs to run as root)");
        QTemporaryDir folders;
        QTemporaryDir upload;
        const QString package = upload.filePath(QStringLiteral("setup-0.9.2.exe"));
        writeBytes(package, QByteArray(packageBytes, 'u'));
        const LocalService::CommandResult published
            = service.run({ QStringLiteral("publish-release"), QStringLiteral("--package"), package,
                              QStringLiteral("--version"), QStringLiteral("0.9.2"), QStringLiteral("--notes"),
                              QStringLiteral("悬浮球拖动更顺滑；朗读可随时停止；修正若干问题。") },
                {});
        if (published.exitCode != 0)
            throw ShotFailure("publish-release failed: " + published.errors.toStdString());
        manifest = readBytes(service.dataDirectory() + QStringLiteral("/releases/latest.json"));

        UpdateStage stage(folders.path(), appState);
        QDialog &dialog = stage.openDialog();
        shooter.shoot(stage.host(), "16a-update-notice");
        shooter.shoot(dialog, "16b-update-dialog");

        auto *main = dialog.findChild<QPushButton *>(QStringLiteral("update-main"));
        main->click();
        // One button serves both steps, so its text and its enabled state together tell that the
        // download is done and that the next click means install.
        waitUntil([main] { return main->isEnabled() && main->text() == QStringLiteral("安装并重启"); }, 30s,
            "the download");
        shooter.shoot(dialog, "16c-update-downloaded");
        // Work in progress keeps the installation back.
        appState.addUpdateBlocker();
        main->click();
        shooter.shoot(dialog, "16d-update-refused");
        // Lifted again, because the same appState goes on to the next stage.
        appState.removeUpdateBlocker();
        dialog.done(QDialog::Rejected);
    }
    downloadingShot(shooter, appState, manifest, packageBytes);

    QWidget errorScreen;
    installationHandoff::showErrorScreen(
        errorScreen, QStringLiteral("上次恢复未完成，请查看更新日志和备份，联系维护人员。"));
    errorScreen.resize(900, 500);
    shooter.shoot(errorScreen, "16e-update-error-screen");
}
