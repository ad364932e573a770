/*
 * Maps each icon value to a fragment of SVG elements and hands it, with the requested colour, to
 * the shared line icon builder. The fragments hold only shapes, without an enclosing svg element.
 * Coordinates run from the top left, with y growing downwards.
 */
#include "app/ui/page_icons.h"

#include "app/ui/line_icon.h"

namespace {

// 24-unit line drawings; "@" stands for the colour.
const char *shape(PageIcon which)
{
    switch (which) {
    case PageIcon::lotus:
        return R"(<path d="M12 5c2 2 3 4.2 3 6.5S13.6 16 12 17c-1.6-1-3-3-3-5.5S10 7 12 5z"/>)"
               R"(<path d="M9.2 9.3C7.3 8.6 5.2 8.6 3.5 9c.1 3.7 2.5 7 6.3 7.7"/>)"
               R"(<path d="M14.8 9.3c1.9-.7 4-.7 5.7-.3-.1 3.7-2.5 7-6.3 7.7"/>)"
               R"(<path d="M4 19.5c2.5-1.3 5.3-2 8-2s5.5.7 8 2"/>)";
    // The cloud outline is repeated in the next case, so a change to it belongs in both; only the
    // second path, tick or slash, tells the two apart.
    case PageIcon::cloudReady:
        return R"(<path d="M7 18.5h10.5a4 4 0 0 0 .6-8A6 6 0 0 0 6.6 9.2 4.7 4.7 0 0 0 7 18.5z"/>)"
               R"(<path d="M9.3 13.6l2 2 3.6-4"/>)";
    case PageIcon::cloudOff:
        return R"(<path d="M7 18.5h10.5a4 4 0 0 0 .6-8A6 6 0 0 0 6.6 9.2 4.7 4.7 0 0 0 7 18.5z"/>)"
               R"(<path d="M3.5 3.5l17 17"/>)";
    // The upright books stand on the shelf line at y = 20.5: 5 + 15.5 and 3.5 + 17.
    case PageIcon::bookShelf:
        return R"(<path d="M3 20.5h18"/><rect x="4" y="5" width="3.5" height="15.5" rx=".8"/>)"
               R"(<rect x="8.5" y="3.5" width="3.5" height="17" rx=".8"/>)"
               R"(<path d="M13.6 6.2l3.3-.9 3.8 14.2-3.3.9z"/>)";
    // The outline is one path split over two literals, which the compiler joins; the second
    // continues from the point (12, 21.2) that the first ends on.
    case PageIcon::gear:
        return R"(<circle cx="12" cy="12" r="3"/>)"
               R"(<path d="M12 2.8l1.6 2.4 2.8-.6.6 2.8 2.4 1.6-1.4 2.5 1.4 2.5-2.4 1.6-.6 2.8-2.8-.6L12 21.2)"
               R"(l-1.6-2.4-2.8.6-.6-2.8-2.4-1.6 1.4-2.5-1.4-2.5 2.4-1.6.6-2.8 2.8.6z"/>)";
    case PageIcon::help:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M9.6 9.4a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1.1.9-1.1 1.6v.6"/>)"
               R"(<circle cx="12" cy="16.8" r=".9" fill="@" stroke="none"/>)";
    case PageIcon::arrowUp:
        return R"(<path d="M12 19V5M6 11l6-6 6 6"/>)";
    case PageIcon::stop:
        return R"(<rect x="6" y="6" width="12" height="12" rx="2" fill="@"/>)";
    case PageIcon::bubble:
        return R"(<circle cx="12" cy="11" r="7.5"/><circle cx="9.5" cy="8.8" r="1.6" fill="@" stroke="none"/>)"
               R"(<path d="M17 17.5l3 3"/>)";
    }
    // Reached only by a value outside the enumerators, which then yields an empty fragment.
    return "";
}

} // namespace

QIcon pageIcon(PageIcon which, const QColor &colour)
{
    return lineIcon(shape(which), colour);
}
