#include "app/ui/line_icon.h"

#include "app/ui/theme.h"

#include <QEvent>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <utility>

namespace {

// Drawn in the colour's value for the mode of the moment, so that an icon made before a
// switch of mode shows in the new one.
class SvgIconEngine final : public QIconEngine {
public:
    SvgIconEngine(QByteArray svg, QColor colour, theme::Mode madeIn)
        : m_svg(std::move(svg))
        , m_colour(colour)
        , m_madeIn(madeIn)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QByteArray svg = m_svg;
        svg.replace('@', theme::remapped(m_colour, m_madeIn, theme::mode(), true).name().toLatin1());
        QSvgRenderer renderer(svg);
        painter->save();
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.38);
        renderer.render(painter, rect);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size * scale);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(&painter, pixmap.rect(), mode, state);
        }
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine *clone() const override { return new SvgIconEngine(m_svg, m_colour, m_madeIn); }

private:
    QByteArray m_svg; // "@" where the colour goes
    QColor m_colour;
    theme::Mode m_madeIn;
};

// Draws a label's picture from its icon again when its palette changes, as a switch of
// look changes the application's.
class IconPicture final : public QObject {
public:
    IconPicture(QLabel &label, QIcon icon, QSize size)
        : QObject(&label)
        , m_icon(std::move(icon))
        , m_size(size)
    {
        label.installEventFilter(this);
        draw(label);
    }

    void draw(QLabel &label) { label.setPixmap(m_icon.pixmap(m_size, label.devicePixelRatio())); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange)
            draw(*static_cast<QLabel *>(watched));
        return false;
    }

private:
    QIcon m_icon;
    QSize m_size;
};

} // namespace

void showIconPicture(QLabel &label, const QIcon &icon, QSize size)
{
    // One picture per label: a new icon replaces the one before.
    for (QObject *child : label.children()) {
        if (dynamic_cast<IconPicture *>(child))
            delete child;
    }
    new IconPicture(label, icon, size);
}

QIcon lineIcon(const char *shape, const QColor &colour)
{
    QByteArray svg
        = QByteArrayLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                            R"(stroke="@" stroke-width="1.8" stroke-linecap="round" )"
                            R"(stroke-linejoin="round">)")
        + shape + QByteArrayLiteral("</svg>");
    return QIcon(new SvgIconEngine(std::move(svg), colour, theme::mode()));
}
