#pragma once

class AppState;
class Shooter;

// The study page while it records a question and while it reads an answer aloud,
// and floating mode's ball and panel (idle, holding to talk, with an answer), over
// fake audio devices, a scripted speech service and scripted answers.
void voiceShots(Shooter &shooter, AppState &appState);
