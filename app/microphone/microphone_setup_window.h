#pragma once

#include "app/voice/voice_hardware.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QWidget;

// The microphone check runs in a window of its own, in a second process of this
// program, so that a device driver that hangs or crashes takes only that window
// down. The two processes share nothing but the standard streams: the check window
// writes a report of its scan and the device the learner chose (setup_protocol.h)
// when it closes, and the app keeps the report in the account's folder.

// Beside the account's other files: the last check's report, and the mark that the
// first-use offer of a check has been made.
inline constexpr char lastCheckFileName[] = "microphone-last-check.json";
inline constexpr char setupPromptedFileName[] = "microphone-setup-prompted";

// The program the app starts as its check window.
struct SetupCommand final {
    QString program;
    QStringList arguments;

    // This executable with "--microphone-setup".
    [[nodiscard]] static SetupCommand ownExecutable();
};

// In the check window's process: turns the program's window into the check window
// and returns. From then on the process ends through closing the window, the app
// closing its standard input, or choosing a device, each of which writes the lines
// and exits with code 0.
void runMicrophoneSetupWindow(QWidget &window);

// In the app: runs the check window over `screen` behind a waiting dialog, keeps an
// accepted report in `reportFile` (when given) and returns the device the learner
// chose, or none. Fails when the check window cannot be started. Updates wait
// while it runs.
QCoro::Task<std::optional<AudioInputDevice>> openMicrophoneSetup(QWidget &screen, AppState &state,
    std::optional<QString> reportFile, SetupCommand command = SetupCommand::ownExecutable());
