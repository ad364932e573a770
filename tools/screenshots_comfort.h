#pragma once

class AppState;
class Shooter;

// Reading comfort: a study page with its answer text at 150 % and the header's
// appearance menu.
void comfortShots(Shooter &shooter, AppState &appState);
