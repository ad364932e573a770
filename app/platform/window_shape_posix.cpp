/*
 * Cuts a top-level Qt widget to a ball or a rounded panel by means of a widget mask. Applying a
 * shape stores it, lifts the minimum size and sets the mask; the event filter then sets the mask
 * anew on each resize until the shape is normal again. Dropping the frame saves the window flags
 * that restoring it puts back, so the two must run in that order.
 */
#include "app/platform/window_shape.h"

#include <QCursor>
#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWidget>

namespace {

// The mask of a widget is in logical pixels; the outline is made at the
// widget's own DPI and scaled back, so the panel's corner matches Windows'.
QRegion maskFor(WindowShape shape, QSize size, qreal pixelRatio)
{
    // A pixel ratio of 1.5 gives 144 DPI, and so a panel corner of 36.
    const auto outline = shapeOutline(shape, size.width(), size.height(), int(pixelRatio * 96));
    if (!outline)
        return {};
    const QRect bounds(0, 0, outline->right, outline->bottom);
    if (outline->form == ShapeOutline::Form::ellipse)
        return QRegion(bounds, QRegion::Ellipse);
    // The corner is the full width of its ellipse in physical pixels: 36 at a ratio of 1.5 is 24
    // logical pixels, a radius of 12.
    const qreal radius = outline->corner / pixelRatio / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(bounds), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

class WidgetShapedWindow final : public QObject, public ShapeableWindow {
public:
    explicit WidgetShapedWindow(QWidget &window)
        : m_window(window)
    {
        m_window.installEventFilter(this);
    }
    ~WidgetShapedWindow() override { m_window.removeEventFilter(this); }

    void dropFrame() override
    {
        // A second call without restoreFrame between would save the frameless flags as the normal
        // ones.
        m_normalFlags = m_window.windowFlags();
        setFlagsInPlace(m_normalFlags | Qt::FramelessWindowHint);
    }
    void restoreFrame() override { setFlagsInPlace(m_normalFlags); }
    // Changing the flags has laid out the frame already.
    void refreshFrame() override { m_window.update(); }

    void applyShape(WindowShape shape) override
    {
        // The minimum is saved only on leaving the normal shape. Going from ball to panel must not
        // save it again, or 1 × 1 would replace the window's real minimum.
        if (shape != WindowShape::normal && m_shape == WindowShape::normal) {
            m_normalMinimum = m_window.minimumSize();
            m_window.setMinimumSize(1, 1);
        } else if (shape == WindowShape::normal && m_shape != WindowShape::normal) {
            m_window.setMinimumSize(m_normalMinimum);
        }
        // Set before followSize, which reads the new shape from here.
        m_shape = shape;
        followSize();
    }

    std::optional<LogicalPoint> cursor() const override
    {
        // Qt reports positions in logical pixels already, so nothing is divided by the DPI.
        const QPoint position = QCursor::pos();
        return LogicalPoint { double(position.x()), double(position.y()) };
    }
    std::optional<LogicalRect> workArea() const override
    {
        const QScreen *screen = m_window.screen();
        if (!screen)
            return std::nullopt;
        const QRect area = screen->availableGeometry();
        return LogicalRect { double(area.x()), double(area.y()), double(area.width()),
            double(area.height()) };
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The widget has its new size by the time this event arrives, so the mask is made from the
        // current one.
        if (watched == &m_window && event->type() == QEvent::Resize && m_shape != WindowShape::normal)
            followSize();
        // False lets the window handle the event itself as well.
        return false;
    }

private:
    void followSize()
    {
        if (m_shape == WindowShape::normal)
            m_window.clearMask();
        else
            m_window.setMask(maskFor(m_shape, m_window.size(), m_window.devicePixelRatioF()));
    }

    // New flags make Qt hide the window and create it again; it stays shown where it was.
    void setFlagsInPlace(Qt::WindowFlags flags)
    {
        // Both are read first, since setting the flags hides the window.
        const QRect geometry = m_window.geometry();
        const bool visible = m_window.isVisible();
        m_window.setWindowFlags(flags);
        m_window.setGeometry(geometry);
        if (visible)
            m_window.show();
    }

    QWidget &m_window;
    Qt::WindowFlags m_normalFlags;
    QSize m_normalMinimum;
    WindowShape m_shape = WindowShape::normal;
};

} // namespace

std::unique_ptr<ShapeableWindow> shapeableWindow(QWidget &topLevelWindow)
{
    return std::make_unique<WidgetShapedWindow>(topLevelWindow);
}
