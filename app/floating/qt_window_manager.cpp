#include "app/floating/qt_window_manager.h"

#include <QEvent>
#include <QMoveEvent>
#include <QWidget>

namespace {

// Enough for the moves of a fast drag that the system has not reported yet.
constexpr qsizetype placesRemembered = 16;

} // namespace

QtWindowManager::QtWindowManager(QWidget &window, QObject *parent)
    : WindowManager(parent)
    , m_window(&window)
    , m_minimum(window.minimumSize())
{
    window.installEventFilter(this);
}

QtWindowManager::~QtWindowManager()
{
    // The QPointer is null when the widget was destroyed first.
    if (m_window)
        m_window->removeEventFilter(this);
}

QCoro::Task<QRectF> QtWindowManager::bounds()
{
    co_return QRectF(m_window->geometry());
}

QCoro::Task<> QtWindowManager::setBounds(QRectF bounds)
{
    const QRect geometry = bounds.toRect();
    // A window that may not be resized takes each new size as its only size.
    if (!m_resizable)
        m_window->setFixedSize(geometry.size());
    place(geometry);
    co_return;
}

QCoro::Task<> QtWindowManager::setPosition(QPointF topLeft)
{
    // Rounds to the nearest whole pixel, so (10.6, 20.4) becomes (11, 20), and keeps the current
    // size.
    place(QRect(topLeft.toPoint(), m_window->size()));
    co_return;
}

QCoro::Task<bool> QtWindowManager::isMaximized()
{
    co_return m_window->isMaximized();
}

QCoro::Task<> QtWindowManager::maximize()
{
    m_window->showMaximized();
    co_return;
}

QCoro::Task<> QtWindowManager::unmaximize()
{
    m_window->showNormal();
    co_return;
}

QCoro::Task<> QtWindowManager::setMinimumSize(QSizeF size)
{
    m_minimum = size.toSize();
    // While the size is fixed, the new minimum is only remembered, because setting it would loosen
    // the lower limit of the fixed size. setResizable(true) applies it later.
    if (m_resizable)
        m_window->setMinimumSize(m_minimum);
    co_return;
}

QCoro::Task<> QtWindowManager::makeFrameless()
{
    setFlag(Qt::FramelessWindowHint, true);
    co_return;
}

QCoro::Task<> QtWindowManager::restoreTitleBar()
{
    setFlag(Qt::FramelessWindowHint, false);
    co_return;
}

QCoro::Task<> QtWindowManager::setResizable(bool resizable)
{
    m_resizable = resizable;
    if (resizable) {
        m_window->setMinimumSize(m_minimum);
        // setFixedSize() sets both the minimum and the maximum, so both must be undone for the
        // window to grow again.
        m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        m_window->setFixedSize(m_window->size());
    }
    co_return;
}

QCoro::Task<> QtWindowManager::setAlwaysOnTop(bool onTop)
{
    setFlag(Qt::WindowStaysOnTopHint, onTop);
    // A window kept on top is used while another one is active; Qt shows the
    // tooltips of inactive windows only when asked to.
    m_window->setAttribute(Qt::WA_AlwaysShowToolTips, onTop);
    co_return;
}

QCoro::Task<> QtWindowManager::close()
{
    m_window->close();
    co_return;
}

bool QtWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Move
        && !m_placedAt.contains(static_cast<QMoveEvent *>(event)->pos()))
        Q_EMIT moved();
    // False lets the widget handle the event as usual.
    return false;
}

void QtWindowManager::place(const QRect &geometry)
{
    // Noted before setGeometry(), since the move event can arrive within that call. The
    // seventeenth corner pushes out the oldest.
    m_placedAt.append(geometry.topLeft());
    if (m_placedAt.size() > placesRemembered)
        m_placedAt.removeFirst();
    m_window->setGeometry(geometry);
}

// New flags make Qt hide the window and create it again; it comes back shown
// where it was.
void QtWindowManager::setFlag(Qt::WindowType flag, bool on)
{
    const Qt::WindowFlags flags = m_window->windowFlags();
    if (flags.testFlag(flag) == on)
        return;
    // Both are read before the flag changes, because afterwards the window is hidden and
    // isVisible() would give false.
    const QRect geometry = m_window->geometry();
    const bool visible = m_window->isVisible();
    m_window->setWindowFlag(flag, on);
    place(geometry);
    if (visible)
        m_window->show();
}
