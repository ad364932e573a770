#pragma once

class Shooter;

// The microphone check window while it scans and with its verdicts, the device
// dialog and the first-use offer of a check, over fake audio devices.
void microphoneShots(Shooter &shooter);
