#pragma once

class AppState;
class Shooter;

// The new-version notice, the update dialog before and after its download against
// the local service serving a release on port 443, and the update error screen.
void updateShots(Shooter &shooter, AppState &appState);
