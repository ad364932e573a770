#include "host/app_view_window.h"
#include "host/display_guard.h"
#include "host/host_mode.h"

#include "app/entry/main.h"
#include "app/platform/instance_lock.h"
#include "app/platform/process_console.h"

#include <QApplication>

#include <optional>

int main(int argc, char *argv[])
{
    const QStringList arguments = hostArguments(argc, argv);
    // Before anything is shown or loaded, so a second start costs nothing.
    const InstanceLock instance(instanceLockName(arguments));
    if (!instance.held())
        return 1;
    attachParentConsole();
    const ComApartment com;

    // Qt takes options of its own from what it is given (-qwindowtitle, -platform …).
    // The host knows none: Qt sees the program name alone, the app every argument.
    int qtArgumentCount = 1;
    char *qtArguments[] = { argv[0], nullptr };
    const StartMode mode = chooseStartMode(arguments);
    if (mode.kind == StartMode::Kind::UpdateHealth) {
        // No window: the check answers the updater where no display exists.
        const QCoreApplication application(qtArgumentCount, qtArguments);
        return appHealthCheck(mode);
    }
    std::optional<QApplication> application;
    {
        const DisplayGuard noDisplay;
        application.emplace(qtArgumentCount, qtArguments);
    }
    AppViewWindow window;
    window.start(arguments);
    return QApplication::exec();
}
