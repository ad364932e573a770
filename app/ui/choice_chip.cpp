/*
 * Makes checkable chips and selects one within a button group by its "value" property. choiceChip
 * does not set that property, so the caller must do so before checkChip can find the chip.
 */
#include "app/ui/choice_chip.h"
#include "app/ui/theme.h"

#include <QButtonGroup>
#include <QPushButton>

QPushButton *choiceChip(const QString &label, const QString &key)
{
    auto *chip = new QPushButton(label);
    chip->setObjectName(key);
    chip->setAccessibleName(label);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    theme::setSheet(*chip,
        QStringLiteral(
            "QPushButton { color: #1A1C1B; background: white; border: 1px solid #B9C8C2; border-radius: 15px;"
            " padding: 5px 14px; }"
            "QPushButton:checked { color: #0E3A33; background: #D3EDE6; border-color: #28776B; }"
            "QPushButton:disabled { color: #9AA6A2; }"
            "QPushButton:checked:disabled { background: #E3EEEA; border-color: #B9C8C2; }"));
    return chip;
}

// Qt moves the Tab stop with the focus, but until then every chip would be one.
void checkChip(QButtonGroup &group, const QString &value)
{
    for (QAbstractButton *chip : group.buttons()) {
        const bool chosen = chip->property("value").toString() == value;
        // Only the match is checked; an exclusive group, Qt's default, unchecks the previous chip
        // itself. Without a match the checked state stays as it was.
        if (chosen)
            chip->setChecked(true);
        // ClickFocus keeps the other chips reachable by mouse but out of the Tab order.
        chip->setFocusPolicy(chosen ? Qt::StrongFocus : Qt::ClickFocus);
    }
}
