#pragma once

class AppState;
class Shooter;

// The screens that talk to the local teaching service, last of all. On Linux against
// services this program starts from its build tree: the update dialog (on port 443), the
// textbook, then the account screens. Under Wine against the Linux service that
// tools/screenshots-under-wine started and names in PALMCRAFT_SHOT_SERVICE,
// PALMCRAFT_SHOT_ADMIN and PALMCRAFT_SHOT_PASSWORD: the textbook. A step that fails is
// reported through the shooter.
void serviceShots(Shooter &shooter, AppState &appState);
