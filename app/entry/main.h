#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class WindowShapeChannel;

// What this process is, decided from the command line alone.
struct StartMode final {
    enum class Kind { MicrophoneSetup, UpdateHealth, Normal };
    Kind kind = Kind::Normal;
    bool startFloating = false;
    QString healthFile; // UpdateHealth only
    QString updateId; // UpdateHealth only
};

// Exact spellings; each rule looks at the whole argument list.
[[nodiscard]] StartMode chooseStartMode(const QStringList &arguments);

// The app's entry for every mode with a window: called by the host with the
// arguments (without the program name), its hidden main window and the window's
// shape channel, before the event loop starts. Modes that end the process do so
// through QCoreApplication::exit with their own code.
void appMain(const QStringList &arguments, QWidget &mainWindow, WindowShapeChannel &floatingChannel);

// The update health check of an UpdateHealth mode. It needs no window, so it runs
// on a QCoreApplication and answers where no display exists; returns the exit code.
int appHealthCheck(const StartMode &mode);
