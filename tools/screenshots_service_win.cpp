#include "tools/screenshots_service.h"

#include "tools/screenshot_kit.h"
#include "tools/screenshots_books.h"

#include <QtGlobal>

// The Linux local service cannot run under Wine; the script that starts this program
// starts it beside and names it.
void serviceShots(Shooter &shooter, AppState &appState)
{
    const ShotService service { qEnvironmentVariable("PALMCRAFT_SHOT_SERVICE"),
        qEnvironmentVariable("PALMCRAFT_SHOT_ADMIN"), qEnvironmentVariable("PALMCRAFT_SHOT_PASSWORD") };
    if (service.baseUrl.isEmpty())
        shooter.fail(QStringLiteral("no local service: PALMCRAFT_SHOT_SERVICE is not set"));
    else
        bookShots(shooter, appState, service);
}
