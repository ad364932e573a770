#pragma once

class AppState;
class Shooter;

// Review: the study page with a quiz marked and the header's count of questions
// due, the review view with due questions (one answered and revealed, one
// marked), and the view with none due.
void reviewShots(Shooter &shooter, AppState &appState);
