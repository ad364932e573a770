#pragma once

#include <QString>

class QWidget;

// Drives the check window without a person, through its buttons, for tests of the
// real process. `plan` "choose-recommended": scan, then choose the recommended
// device, or close without one when none is recommended. Other plans do nothing.
void driveMicrophoneSetup(QWidget &window, const QString &plan);
