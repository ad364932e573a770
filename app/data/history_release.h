#pragma once

#include "app/data/models.h"

#include <vector>

// Lets go of a history's turns without freeing them on the calling thread: freeing
// the records of 10,000 turns takes tens of milliseconds, which the UI thread must
// not wait. They are freed on a worker thread, and not at all once the application
// quits: the end of the process returns their memory at no cost.
void releaseHistory(std::vector<StudyTurn> &&turns);
// From now on released turns are kept until the process ends; for the quit of the app.
void keepReleasedHistories();
