/*
 * Chooses the SVG fragment for an icon and has lineIcon turn it into a QIcon in the caller's
 * colour.
 */
#include "app/account/account_page/account_icons.h"

#include "app/ui/line_icon.h"

namespace {

// 24-unit line drawings.
const char *shape(AccountIcon which)
{
    switch (which) {
    case AccountIcon::eye:
        return R"(<path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z"/>)"
               R"(<circle cx="12" cy="12" r="3"/>)";
    case AccountIcon::eyeOff:
        return R"(<path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z"/>)"
               R"(<circle cx="12" cy="12" r="3"/><path d="M4 4l16 16"/>)";
    }
    // Reached only by a value outside the enum; the enumerators above all return.
    return "";
}

} // namespace

QIcon accountIcon(AccountIcon which, const QColor &colour)
{
    return lineIcon(shape(which), colour);
}
