/*
 * Draws the history's line icons: shape() picks the SVG fragment and lineIcon() makes it an icon
 * in the given colour.
 */
#include "app/teaching/study_page/history_icons.h"

#include "app/ui/line_icon.h"

namespace {

// 24-unit line drawings, as the page icons.
const char *shape(HistoryIcon which)
{
    switch (which) {
    case HistoryIcon::history:
        return R"(<path d="M4 6h10M4 12h10M4 18h10"/><circle cx="18.5" cy="15.5" r="3.5"/>)"
               R"(<path d="M18.5 13.8v1.9l1.2.9"/>)";
    case HistoryIcon::newTopic:
        return R"(<path d="M12 5v14M5 12h14"/>)";
    case HistoryIcon::askAgain:
        return R"(<path d="M19 12a7 7 0 1 1-2.1-5"/><path d="M17.5 3.5v4h-4"/>)";
    }
    // Reached only by a value outside the enum; leaving out a default case lets the compiler warn
    // about an icon without a drawing.
    return "";
}

} // namespace

QIcon historyIcon(HistoryIcon which, const QColor &colour)
{
    return lineIcon(shape(which), colour);
}
