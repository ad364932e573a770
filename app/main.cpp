/*
 * Turns the argument list into a start mode: the setup switch must stand alone, while the other
 * switches fill in the default mode.
 */
#include "app/main.h"

#include <QWidget>

StartMode chooseStartMode(const QStringList &arguments)
{
    StartMode mode;
    if (arguments == QStringList{QStringLiteral("--microphone-setup")}) {
        mode.kind = StartMode::Kind::MicrophoneSetup;
        return mode;
    }
    mode.startFloating = arguments.contains(QStringLiteral("--floating"));
    // Needs exactly three arguments, so a fourth, such as --floating, leaves the kind unset here.
    if (arguments.size() == 3 && arguments.first() == QStringLiteral("--update-health")) {
        mode.kind = StartMode::Kind::UpdateHealth;
        mode.healthFile = arguments.at(1);
        mode.updateId = arguments.at(2);
    }
    return mode;
}

void appMain(const QStringList &arguments, QWidget &mainWindow)
{
    Q_UNUSED(arguments);
    Q_UNUSED(mainWindow);
}
