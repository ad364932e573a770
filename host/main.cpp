#include "host/app_view_window.h"
#include "host/host_mode.h"

#include "app/platform/instance_lock.h"
#include "app/platform/process_console.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const QStringList arguments = hostArguments(argc, argv);
    // Before anything is shown or loaded, so a second start costs nothing.
    const InstanceLock instance(instanceLockName(arguments));
    if (!instance.held())
        return 1;
    attachParentConsole();
    const ComApartment com;

    QApplication application(argc, argv);
    AppViewWindow window;
    window.start(arguments);
    return QApplication::exec();
}
