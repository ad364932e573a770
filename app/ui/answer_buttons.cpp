/*
 * Builds push buttons in three looks that differ only in their style sheets. Each public function
 * passes its sheet to one shared helper, which sets up the text, icon, accessible name and cursor.
 * The buttons come back without a parent, so the caller has to place them in a layout or otherwise
 * own them.
 */
#include "app/ui/answer_buttons.h"
#include "app/ui/theme.h"

#include <QPushButton>

namespace {

QPushButton *styledButton(const QString &text, const QIcon &icon, const char *style)
{
    auto *button = new QPushButton(icon, text);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    // The sheet is read as Latin-1, so it must hold no characters outside that set.
    theme::setSheet(*button, QString::fromLatin1(style));
    return button;
}

} // namespace

QPushButton *filledButton(const QString &text, const QIcon &icon)
{
    // The 20 px minimum height plus 8 px padding above and below makes 36, so a radius of 18
    // rounds the ends fully.
    return styledButton(text, icon,
        "QPushButton { color: white; background: #28776B; border: none; border-radius: 18px;"
        " padding: 8px 20px; min-height: 20px; }"
        "QPushButton:hover { background: #22685D; }"
        "QPushButton:disabled { color: #F2F4F1; background: #A9BDB7; }");
}

QPushButton *outlinedButton(const QString &text, const QIcon &icon)
{
    return styledButton(text, icon,
        "QPushButton { color: #28776B; background: transparent; border: 1px solid #B9C8C2;"
        " border-radius: 18px; padding: 8px 18px; min-height: 20px; }"
        "QPushButton:hover { background: #E8F2EC; }"
        "QPushButton:disabled { color: #9AA6A2; border-color: #DCE3E0; }");
}

QPushButton *textButton(const QString &text, const QIcon &icon)
{
    return styledButton(text, icon,
        "QPushButton { color: #28776B; background: transparent; border: none; border-radius: 18px;"
        " padding: 8px 12px; min-height: 20px; }"
        "QPushButton:hover { background: #E8F2EC; }"
        "QPushButton:disabled { color: #9AA6A2; }");
}
