// The Qt side of the Windows window-shape channel: the app's window handle and
// its messages. Only the Windows build of the app compiles this file.

#include "app/platform/window_shape.h"

#include "app/platform/window_shape_native_win.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

namespace {

// Qt hands every message of its windows, sent or posted, to native event filters
// before its own handling, which is where the shape's two message hooks belong.
class FilteredShapedWindow final : public NativeShapedWindow, public QAbstractNativeEventFilter {
public:
    explicit FilteredShapedWindow(HWND window)
        : NativeShapedWindow(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~FilteredShapedWindow() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const auto *windowMessage = static_cast<const MSG *>(message);
        if (windowMessage->hwnd != handle())
            return false;
        LRESULT answer = 0;
        if (!answerMessage(windowMessage->message, windowMessage->wParam, windowMessage->lParam, answer))
            return false;
        *result = answer;
        return true;
    }
};

} // namespace

std::unique_ptr<ShapeableWindow> shapeableWindow(QWidget &topLevelWindow)
{
    const auto window = reinterpret_cast<HWND>(topLevelWindow.winId());
    return std::make_unique<FilteredShapedWindow>(window);
}
