#pragma once

#include <QString>

class AppState;
class Shooter;

// Sign-in with an error, the administrator's member list, the member dialog, a
// member's bill and a textbook page, all against the local service built in this
// tree. A step that fails is reported through the shooter.
void accountShots(Shooter &shooter, AppState &appState);
