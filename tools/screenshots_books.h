#pragma once

class AppState;
class Shooter;

// A learner's textbook page opened from a lesson's evidence, the cited passage
// highlighted, and the learner's account screen with the day's and the month's
// allowances, against the local service built in this tree.
void bookShots(Shooter &shooter, AppState &appState);
