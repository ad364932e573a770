#include "app/entry/main.h"

#include "app/core/app_state.h"
#include "app/core/build_settings.h"
#include "app/data/storage.h"
#include "app/entry/app_services.h"
#include "app/entry/teaching_app.h"
#include "app/entry/translations.h"
#include "app/microphone/microphone_setup_window.h"
#include "app/ui/theme.h"
#include "app/update/update_files.h"

#include <QApplication>
#include <QFileInfo>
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
    app->setHome(services->gatewayView());
    auto *layout = new QVBoxLayout(&mainWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(app);
}

} // namespace

void appMain(const QStringList &arguments, QWidget &mainWindow, WindowShapeChannel &floatingChannel)
{
    theme::apply(*qApp);
    installQtTranslations(*qApp);
    const StartMode mode = chooseStartMode(arguments);
    if (mode.kind == StartMode::Kind::MicrophoneSetup) {
        runMicrophoneSetupWindow(mainWindow);
        return;
    }

    auto rootStore = std::make_shared<LocalStore>(defaultData());
    if (mode.kind == StartMode::Kind::UpdateHealth)
        return; // the post-install health check runs here once it exists
    if (QFileInfo::exists(updateRoot() + QStringLiteral("/active.json")))
        return; // the pending installation is handed over here once it exists
    showTeachingApp(mainWindow, floatingChannel, std::move(rootStore), mode.startFloating);
}
