#pragma once

class AppState;
class Shooter;

// The answer as a conversation: a topic's turns one under another, scrolled up through
// the earlier turns, the last question back in the composer, and a second answer to it.
void threadShots(Shooter &shooter, AppState &appState);
