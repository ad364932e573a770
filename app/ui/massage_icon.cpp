/*
 * Rasterises an SVG resource into a round picture for a widget. Painting asks for the image at the
 * widget's device-pixel size, and a cached image is reused until that size or the highlight
 * changes. The static render function works without a widget instance and touches no cache.
 */
#include "app/ui/massage_icon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {

QImage coverPicture(const QSize &size)
{
    static QSvgRenderer renderer(QStringLiteral(":/assets/massage-shoulders.svg"));
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const QSizeF source = renderer.viewBoxF().size();
    // The larger ratio fills both sides and the excess hangs over evenly: a 200x100 view box in a
    // 64x64 picture scales by 0.64 to 128x64, drawn from x = -32.
    const qreal scale = qMax(size.width() / source.width(), size.height() / source.height());
    const QSizeF covered = source * scale;
    QPainter painter(&picture);
    renderer.render(&painter,
        QRectF(
            QPointF((size.width() - covered.width()) / 2, (size.height() - covered.height()) / 2), covered));
    return picture;
}

} // namespace

MassageIcon::MassageIcon(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("双手按肩按摩"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void MassageIcon::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    // paintEvent compares only sizes, so without this reset the old highlight would stay on
    // screen.
    m_cache = QImage();
    update();
}

QImage MassageIcon::render(const QSize &size, bool highlighted)
{
    QImage round(size, QImage::Format_ARGB32_Premultiplied);
    round.fill(Qt::transparent);
    if (size.isEmpty())
        return round;
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // An antialiased circle filled with the picture: smooth edges, unlike a clip path.
    painter.setBrush(coverPicture(size));
    painter.drawEllipse(QRectF(QPointF(), size));
    if (highlighted) {
        // SourceAtop keeps the alpha already there, so the white stays inside the circle.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.setOpacity(0.1);
        painter.fillRect(round.rect(), Qt::white);
    }
    return round;
}

void MassageIcon::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (m_cache.size() != pixels) {
        m_cache = render(pixels, m_highlighted);
        m_cache.setDevicePixelRatio(ratio);
    }
    QPainter(this).drawImage(QPoint(), m_cache);
}
