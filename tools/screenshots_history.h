#pragma once

class AppState;
class Shooter;

// The history after weeks of study: grouped by day, with a search typed, as a
// drawer in a narrow window, and the notice that offers to ask a failed question again.
void historyToolShots(Shooter &shooter, AppState &appState);
