#include "host/app_view_window.h"

#include "app/core/off_thread.h"
#include "app/entry/main.h"
#include "app/floating/window_shape_channel.h"
#include "app/platform/window_shape.h"
#include "app/platform/window_theme.h"
#include "app/ui/theme.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace {

// Logical pixels of the monitor the window opens on; Qt scales them to its DPI.
constexpr QPoint origin(10, 10);
constexpr QSize outerSize(1280, 850);

// The monitor that holds the point, or else the one closest to it.
QScreen *nearestScreen(QPoint point)
{
    if (QScreen *holding = QGuiApplication::screenAt(point))
        return holding;
    QScreen *nearest = QGuiApplication::primaryScreen();
    int shortest = std::numeric_limits<int>::max();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const int dx = std::max({ area.left() - point.x(), 0, point.x() - area.right() });
        const int dy = std::max({ area.top() - point.y(), 0, point.y() - area.bottom() });
        if (dx + dy < shortest) {
            shortest = dx + dy;
            nearest = screen;
        }
    }
    return nearest;
}

// The logo at the sizes window systems take for a window's icon, drawn on a worker
// thread: drawing them on the event loop held up the first frame by milliseconds.
QCoro::Task<> setLogoIcon(QPointer<QWidget> window)
{
    auto drawing = offThread([] {
        QSvgRenderer logo(QStringLiteral(":/assets/massage-shoulders.svg"));
        QList<QImage> drawn;
        for (const int side : { 16, 32, 64, 128 }) {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            logo.render(&painter);
            painter.end();
            drawn.append(image);
        }
        return drawn;
    });
    const QList<QImage> drawn = co_await drawing;
    if (!window)
        co_return;
    QIcon icon;
    for (const QImage &image : drawn)
        icon.addPixmap(QPixmap::fromImage(image));
    window->setWindowIcon(icon);
}

} // namespace

AppViewWindow::AppViewWindow()
{
    setWindowTitle(QStringLiteral("揉按学堂"));
    // The page colour from the very first expose, before any screen paints.
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgba(theme::surface));
    setPalette(background);
    setAutoFillBackground(true);

    setScreen(nearestScreen(origin));
    move(origin);
    resize(outerSize);
    // The size counts the frame, as a native window's size does; the frame is
    // known once the hidden native window exists.
    const WId created = winId();
    resize(outerSize.shrunkBy(windowHandle()->frameMargins()));
    applySystemTheme(created);
    setLogoIcon(this);
    m_floatingChannel = std::make_unique<WindowShapeChannel>(shapeableWindow(*this));
}

AppViewWindow::~AppViewWindow() = default;

void AppViewWindow::start(const QStringList &arguments)
{
    appMain(arguments, *this, *m_floatingChannel);
    QTimer::singleShot(0, this, [this] {
        if (isHidden())
            show();
    });
}

void AppViewWindow::closeEvent(QCloseEvent *event)
{
    // Other top-level windows, a dialog or the floating panel, end with it.
    event->accept();
    QCoreApplication::quit();
}

bool AppViewWindow::nativeEvent(const QByteArray &, void *message, qintptr *)
{
    followSystemTheme(winId(), message);
    return false;
}
