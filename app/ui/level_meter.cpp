/*
 * Keeps the latest audio level and paints it as a horizontal bar, with one decibel-to-share
 * mapping placing both the loudness fill and the peak mark.
 */
#include "app/ui/level_meter.h"

#include "app/ui/theme.h"

#include <QPainter>

#include <algorithm>

namespace {

// Speech sits well above -60 dBFS; quieter than that is as good as silence on a bar.
constexpr double lowestDb = -60;
// A peak this close to full scale is about to clip.
constexpr double clippingDb = -1;
constexpr int barHeight = 6;

double share(double db)
{
    // Linear in decibels: -60 gives 0, -30 gives 0.5 and 0 gives 1; the clamp keeps levels outside
    // that range on the track.
    return std::clamp((db - lowestDb) / -lowestDb, 0.0, 1.0);
}

} // namespace

LevelMeter::LevelMeter(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("level-meter"));
    setAccessibleName(QStringLiteral("录音音量"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelMeter::setLevel(AudioLevel level)
{
    // An unchanged level costs no repaint.
    if (level == m_level)
        return;
    m_level = level;
    update();
}

double LevelMeter::fill() const
{
    return share(m_level.rmsDb);
}

QSize LevelMeter::sizeHint() const
{
    // The 2 spare pixels leave one above and one below the bar, which paintEvent centres.
    return { 160, barHeight + 2 };
}

void LevelMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, (height() - barHeight) / 2.0, width(), barHeight);
    const qreal radius = barHeight / 2.0;
    painter.setBrush(QColor(theme::surfaceDim.fill()));
    painter.drawRoundedRect(track, radius, radius);

    const bool clipping = m_level.peakDb >= clippingDb;
    const QColor colour(clipping ? theme::error.fill() : theme::seed.fill());
    QRectF loud = track;
    loud.setWidth(track.width() * fill());
    painter.setBrush(colour);
    if (loud.width() > 0)
        painter.drawRoundedRect(loud, radius, radius);
    // Two pixels are held back for the mark's own width, so at full scale on a 160-pixel track it
    // spans 158 to 160.
    const qreal peak = track.left() + (track.width() - 2) * share(m_level.peakDb);
    if (m_level.peakDb > lowestDb)
        painter.fillRect(QRectF(peak, track.top(), 2, track.height()), colour);
}
