/*
 * Draws a checkable button as a sliding switch with an optional label to its right. The base class
 * keeps the checked, pressed and focus state, and painting reads it afresh each time. The size
 * hint and the painting share the same constants, so the space asked for matches what is drawn.
 * The track is painted before the knob because the knob lies on top of it.
 */
#include "app/ui/switch_button.h"

#include "app/ui/theme.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr qreal trackWidth = 40;
constexpr qreal trackHeight = 22;
constexpr qreal knobInset = 3;
constexpr qreal ring = 3; // room around the track for the focus ring
constexpr int gap = 10; // between the track and the text
constexpr qreal disabledOpacity = 0.38;

// The seed colour, faint.
QColor hoverHalo()
{
    QColor halo(theme::seed.fill());
    halo.setAlpha(36);
    return halo;
}

} // namespace

SwitchButton::SwitchButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the halo around the knob depends
    // on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchButton::sizeHint() const
{
    // The gap counts only when there is a label; without one the width is 40 + 2 * 3 = 46.
    const int textWidth = text().isEmpty() ? 0 : gap + fontMetrics().horizontalAdvance(text());
    const int height = std::max(qRound(trackHeight + 2 * ring), fontMetrics().height());
    return { qRound(trackWidth + 2 * ring) + textWidth, height };
}

QSize SwitchButton::minimumSizeHint() const
{
    return sizeHint();
}

QRectF SwitchButton::_track() const
{
    // Centred vertically, since a tall font can make the widget higher than the track and its
    // ring.
    return { ring, (height() - trackHeight) / 2, trackWidth, trackHeight };
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    const QRectF track = _track();
    _paintTrack(painter, track);
    _paintKnob(painter, track);
    if (!text().isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        // The text starts at 43 + 3 + 10 = 56, just where sizeHint places it. The rectangle runs
        // past the right edge, which does no harm to left-aligned text.
        const QRect label(qRound(track.right() + ring) + gap, 0, width(), height());
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}

void SwitchButton::_paintTrack(QPainter &painter, const QRectF &track) const
{
    const qreal radius = track.height() / 2;
    if (hasFocus()) {
        painter.setPen(QPen(QColor(theme::seed), 2));
        painter.setBrush(Qt::NoBrush);
        // Moved out by 2, the 2-wide pen covers 1 to 3 units outside the track: it leaves a gap of
        // 1 and just fits the room kept by the ring constant.
        const QRectF outer = track.adjusted(-ring + 1, -ring + 1, ring - 1, ring - 1);
        painter.drawRoundedRect(outer, outer.height() / 2, outer.height() / 2);
    }
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(isDown() ? theme::darkGreen.fill() : theme::seed.fill()));
    } else {
        painter.setPen(QPen(QColor(theme::strongOutline), 1.5));
        painter.setBrush(QColor(theme::switchTrack.fill()));
    }
    // Half the 1.5 pen width is taken off each side, so the outline stays within the track's
    // rectangle.
    painter.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}

void SwitchButton::_paintKnob(QPainter &painter, const QRectF &track) const
{
    const qreal diameter = track.height() - 2 * knobInset;
    // With the track from 3 to 43 and a diameter of 16, the knob's left edge is at 6 when off and
    // 24 when on.
    const qreal left = isChecked() ? track.right() - knobInset - diameter : track.left() + knobInset;
    const QRectF knob(left, track.top() + knobInset, diameter, diameter);
    if (underMouse() && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(hoverHalo());
        // Drawn before the knob, so only a rim of 4 shows; it passes the track's edge by 1, within
        // the ring's room.
        painter.drawEllipse(knob.adjusted(-4, -4, 4, 4));
    }
    // The off knob keeps an edge so it stays visible on the pale track.
    painter.setPen(isChecked() ? Qt::NoPen : QPen(QColor(theme::strongOutline), 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}
