#pragma once

class AppState;
class Shooter;

// Reading comfort: a study page with its answer text at 150 % and the header's
// appearance menu, with the floating assistant's global key in its dialog.
void comfortShots(Shooter &shooter, AppState &appState);
