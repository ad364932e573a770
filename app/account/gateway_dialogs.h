#pragma once

#include <functional>

class QWidget;

// Opens the note on use and privacy ("使用与隐私说明"); it closes by itself.
void showPrivacyNote(QWidget *parent);

// Offers the old records of this computer to the signed-in account and returns at
// once; `answer` gets true when the learner chose to import them, false for any
// other way out of the dialog. The parent going away takes the dialog with it
// unanswered.
void offerLegacyClaim(QWidget *parent, std::function<void(bool import)> answer);
