#include "app/entry/main.h"

#include "app/core/app_state.h"
#include "app/core/build_settings.h"
#include "app/data/history_release.h"
#include "app/data/storage.h"
#include "app/entry/app_services.h"
#include "app/entry/installation_handoff.h"
#include "app/entry/teaching_app.h"
#include "app/entry/translations.h"
#include "app/entry/update_health.h"
#include "app/microphone/microphone_setup_window.h"
#include "app/platform/system_appearance.h"
#include "app/ui/after_first_paint.h"
#include "app/ui/theme.h"
#include "app/ui/theme_choice.h"
#include "app/update/update_files.h"
#include "app/update/updater_start.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

StartMode chooseStartMode(const QStringList &arguments)
{
    StartMode mode;
    if (arguments == QStringList { QStringLiteral("--microphone-setup") }) {
        mode.kind = StartMode::Kind::MicrophoneSetup;
        return mode;
    }
    mode.startFloating = arguments.contains(QStringLiteral("--floating"));
    if (arguments.size() == 3 && arguments.first() == QStringLiteral("--update-health")) {
        mode.kind = StartMode::Kind::UpdateHealth;
        mode.healthFile = arguments.at(1);
        mode.updateId = arguments.at(2);
    }
    return mode;
}

namespace {

void showTeachingApp(QWidget &mainWindow, WindowShapeChannel &floatingChannel,
    std::shared_ptr<LocalStore> rootStore, bool startFloating)
{
    // Both outlive the window and every page in it: pages give their flags back when disposed.
    auto *state = new AppState(qApp);
    auto *services = new AppServices(*state, std::move(rootStore), buildSettings::cloudBaseUrl(),
        startFloating, FloatingWindowing { mainWindow, floatingChannel }, qApp);
    auto *app = new TeachingApp(*state, &mainWindow);
    app->setHome(services->gatewayView(app));
    auto *layout = new QVBoxLayout(&mainWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(app);
}

// Builds the window's content once the look is known. The window stays off screen
// until then, so a dark start never shows a light frame first.
QCoro::Task<> buildInChosenLook(
    QWidget &mainWindow, std::shared_ptr<LocalStore> rootStore, std::function<void(QWidget &)> build)
{
    const QPointer<QWidget> window(&mainWindow);
    window->setAttribute(Qt::WA_DontShowOnScreen);
    // The desktop's answer is kept for the next start; asked before the first frame, its bus
    // call or gsettings child held that frame up.
    const SchemeReader readAfterFirstFrame = [window](std::function<void(SystemScheme)> answer) {
        if (window)
            afterFirstPaint(*window, [answer = std::move(answer)] { readSystemScheme(answer); });
    };
    auto choosing = chooseTheme(rootStore, readAfterFirstFrame);
    const theme::Mode mode = co_await choosing;
    if (!window)
        co_return;
    theme::setMode(mode);
    theme::apply(*qApp);
    QPalette background = window->palette();
    background.setColor(QPalette::Window, QColor(theme::surface.fill()));
    window->setPalette(background);
    const bool shown = window->isVisible();
    window->hide();
    window->setAttribute(Qt::WA_DontShowOnScreen, false);
    build(*window);
    if (shown)
        window->show();
}

// Ends the event loop with the check's exit code.
QCoro::Task<> runHealthCheck(QString healthFile, QString updateId, std::shared_ptr<LocalStore> rootStore)
{
    auto checking = updateHealth::check(std::move(healthFile), std::move(updateId), std::move(rootStore));
    const int code = co_await checking;
    // Queued: the check may end before the event loop runs, when exit would be lost. The check
    // runs on a QCoreApplication, which qApp would take for a QApplication.
    QTimer::singleShot(0, QCoreApplication::instance(), [code] { QCoreApplication::exit(code); });
}

// Ends the process once the updater has started; otherwise the window shows why not.
QCoro::Task<> handOffPendingInstallation(QWidget &mainWindow)
{
    const QPointer<QWidget> window(&mainWindow);
    auto handing = installationHandoff::handOff(startDetachedProgram);
    const std::optional<QString> error = co_await handing;
    if (!error) {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        co_return;
    }
    if (!window)
        co_return;
    const bool shown = window->isVisible();
    window->hide();
    window->setAttribute(Qt::WA_DontShowOnScreen, false);
    installationHandoff::showErrorScreen(*window, *error);
    if (shown)
        window->show();
}

} // namespace

void appMain(const QStringList &arguments, QWidget &mainWindow, WindowShapeChannel &floatingChannel)
{
    installQtTranslations(*qApp);
    // The window and its page go after the event loop has ended: their history is
    // left to the end of the process, not freed while the learner waits for it.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &keepReleasedHistories);
    const StartMode mode = chooseStartMode(arguments);
    auto rootStore = std::make_shared<LocalStore>(defaultData());
    if (mode.kind == StartMode::Kind::MicrophoneSetup) {
        buildInChosenLook(
            mainWindow, std::move(rootStore), [](QWidget &window) { runMicrophoneSetupWindow(window); });
        return;
    }

    if (installationHandoff::pending()) {
        // Shown only if the hand-off fails, then as a plain screen without the app's theme.
        mainWindow.setAttribute(Qt::WA_DontShowOnScreen);
        handOffPendingInstallation(mainWindow);
        return;
    }
    buildInChosenLook(mainWindow, rootStore,
        [&floatingChannel, rootStore, startFloating = mode.startFloating](
            QWidget &window) { showTeachingApp(window, floatingChannel, rootStore, startFloating); });
}

int appHealthCheck(const StartMode &mode)
{
    runHealthCheck(mode.healthFile, mode.updateId, std::make_shared<LocalStore>(defaultData()));
    return QCoreApplication::exec();
}
