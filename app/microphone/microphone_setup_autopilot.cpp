/*
 * Plays the part of a person at the check window: a repeating timer presses the scan button, waits
 * until it can be pressed again, then takes the recommendation or closes the window.
 */
#include "app/microphone/microphone_setup_autopilot.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

namespace {

// Null when the button is missing, hidden or disabled, so the caller presses only what a person
// could.
QAbstractButton *usableButton(QWidget &window, const QString &key)
{
    auto *button = window.findChild<QAbstractButton *>(key);
    return button && button->isVisible() && button->isEnabled() ? button : nullptr;
}

} // namespace

void driveMicrophoneSetup(QWidget &window, const QString &plan)
{
    if (plan != QStringLiteral("choose-recommended"))
        return;
    // Looks at the window every 100 ms: start the scan, wait until it has run, choose.
    enum class Stage { scan, scanning, done };
    // Parented to the window, so the timer cannot outlive the reference its handler captures.
    auto *look = new QTimer(&window);
    look->setInterval(100);
    QObject::connect(look, &QTimer::timeout, &window, [&window, look, stage = Stage::scan]() mutable {
        QAbstractButton *scan = usableButton(window, QStringLiteral("mic-scan"));
        if (stage == Stage::scan) {
            if (scan) {
                scan->click();
                stage = Stage::scanning;
            }
            return;
        }
        if (stage != Stage::scanning || !scan)
            return; // still scanning
        stage = Stage::done;
        look->stop();
        if (QAbstractButton *recommended = usableButton(window, QStringLiteral("mic-use-recommended")))
            recommended->click();
        else
            window.close();
    });
    look->start();
}
