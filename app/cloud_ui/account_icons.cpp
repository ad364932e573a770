/*
 * Draws the account icons from SVG text: a shape is wrapped in a common frame, coloured, and
 * rendered at several sizes into one QIcon.
 */
#include "app/cloud_ui/account_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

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
    // Reached only by a value outside the cases above; the icon is then transparent.
    return "";
}

} // namespace

QIcon accountIcon(AccountIcon which, const QColor &colour)
{
    QByteArray svg = QByteArrayLiteral(
                         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                         R"(stroke="@" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">)")
        + shape(which) + QByteArrayLiteral("</svg>");
    // The @ in the stroke attribute is the only one in the markup. QColor's name is #rrggbb, so
    // any transparency of the colour is lost.
    svg.replace('@', colour.name().toLatin1());
    QSvgRenderer renderer(svg);
    QIcon icon;
    // 20-pixel icons at 100 % to 200 % scaling.
    for (const int size : { 16, 20, 24, 32, 40 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // Rendering each size from the vector, filling the whole pixmap, avoids scaling one
        // bitmap.
        renderer.render(&painter);
        icon.addPixmap(pixmap);
    }
    return icon;
}
