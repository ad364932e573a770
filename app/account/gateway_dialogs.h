#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

// Opens the note on use and privacy ("使用与隐私说明"); it closes by itself.
void showPrivacyNote(QWidget *parent);

// Offers the old records of this computer to the signed-in account: true when
// the learner chose to import them. Any other way out of the dialog, and the
// parent going away, count as no import.
QCoro::Task<bool> askLegacyClaim(QWidget *parent);
