#include "tools/screenshots_service.h"

#include "tests/support/local_service.h"
#include "tools/screenshot_kit.h"
#include "tools/screenshots_accounts.h"
#include "tools/screenshots_books.h"
#include "tools/screenshots_update.h"

void serviceShots(Shooter &shooter, AppState &appState)
{
    updateShots(shooter, appState);
    const ShotService admin { {}, QStringLiteral("jiaowu"), QStringLiteral("jiaowu-mima-2024") };
    {
        LocalService service;
        if (!service.start())
            shooter.fail(QStringLiteral("the local service did not start"));
        else if (service.addUser(admin.adminName, QStringLiteral("admin"), admin.adminPassword).isEmpty())
            shooter.fail(QStringLiteral("the local service refused the administrator"));
        else
            bookShots(
                shooter, appState, { service.baseUrl().toString(), admin.adminName, admin.adminPassword });
    }
    // Last on purpose: a step that timed out leaves its task behind, still pointing at the
    // account screens' gone objects, so no event loop may run after this.
    accountShots(shooter, appState);
}
