#pragma once

#include <QString>

class QButtonGroup;
class QPushButton;

// A rounded chip of a group of options: outlined, and filled green when chosen.
[[nodiscard]] QPushButton *choiceChip(const QString &label, const QString &key);

// Chooses the chip of the group whose "value" property is `value`. A group is one Tab
// stop, its chosen chip, and the arrow keys move along it, as in any group of options.
void checkChip(QButtonGroup &group, const QString &value);
