#include "app/platform/window_shape_native_win.h"

NativeShapedWindow::NativeShapedWindow(HWND window)
    : m_window(window)
{
}

void NativeShapedWindow::dropFrame()
{
    m_savedStyle = GetWindowLongPtrW(m_window, GWL_STYLE);
    SetWindowLongPtrW(m_window, GWL_STYLE, shapedStyle(m_savedStyle));
}

void NativeShapedWindow::restoreFrame()
{
    SetWindowLongPtrW(m_window, GWL_STYLE, m_savedStyle);
}

void NativeShapedWindow::refreshFrame()
{
    SetWindowPos(m_window, nullptr, 0, 0, 0, 0,
        SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void NativeShapedWindow::applyShape(WindowShape shape)
{
    m_shape = shape;
    applyRegion();
}

// The system owns a region once the window has taken it; one it refused is ours
// to delete. A region that cannot be made leaves the previous one in place.
void NativeShapedWindow::applyRegion()
{
    if (m_shape == WindowShape::normal) {
        SetWindowRgn(m_window, nullptr, TRUE);
        return;
    }
    RECT bounds;
    if (!GetWindowRect(m_window, &bounds))
        return;
    const auto outline = shapeOutline(
        m_shape, bounds.right - bounds.left, bounds.bottom - bounds.top, int(GetDpiForWindow(m_window)));
    if (!outline)
        return;
    const HRGN region = outline->form == ShapeOutline::Form::ellipse
        ? CreateEllipticRgn(0, 0, outline->right, outline->bottom)
        : CreateRoundRectRgn(0, 0, outline->right, outline->bottom, outline->corner, outline->corner);
    if (!region)
        return;
    if (!SetWindowRgn(m_window, region, TRUE))
        DeleteObject(region);
}

std::optional<LogicalPoint> NativeShapedWindow::cursor() const
{
    POINT position;
    if (!GetCursorPos(&position))
        return std::nullopt;
    return logicalPoint(position.x, position.y, int(GetDpiForWindow(m_window)));
}

std::optional<LogicalRect> NativeShapedWindow::workArea() const
{
    MONITORINFO info {};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &info))
        return std::nullopt;
    const RECT &area = info.rcWork;
    return logicalRect(area.left, area.top, area.right, area.bottom, int(GetDpiForWindow(m_window)));
}

// While shaped the window may become smaller than a framed window could (a ball of
// 44 × 44), and its cut follows every resize that the window manager makes.
bool NativeShapedWindow::answerMessage(UINT message, WPARAM, LPARAM lParam, LRESULT &result)
{
    if (m_shape == WindowShape::normal)
        return false;
    if (message == WM_GETMINMAXINFO) {
        reinterpret_cast<MINMAXINFO *>(lParam)->ptMinTrackSize = { 1, 1 };
        result = 0;
        return true;
    }
    if (message == WM_SIZE)
        applyRegion();
    return false;
}
