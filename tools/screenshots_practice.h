#pragma once

class AppState;
class Shooter;

// Practice at the textbook's rate: a quick answer that states one, with "按此节律练习",
// and the practice panel it opens.
void practiceShots(Shooter &shooter, AppState &appState);
