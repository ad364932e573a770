#pragma once

#include <QString>

class AppState;
class Shooter;

// A local teaching service and an administrator it knows.
struct ShotService {
    QString baseUrl;
    QString adminName;
    QString adminPassword;
};

// A learner's textbook page opened from a lesson's evidence, the cited passage
// highlighted, and the learner's account screen with the day's and the month's
// allowances: the administrator creates the learner.
void bookShots(Shooter &shooter, AppState &appState, const ShotService &service);
