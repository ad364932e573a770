#pragma once

// The Windows side of the window-shape channel on a bare window handle, without
// Qt, so that the Windows check runs it on a real window under Wine.

#include "app/platform/shapeable_window.h"

#include <windows.h>

class NativeShapedWindow : public ShapeableWindow {
public:
    explicit NativeShapedWindow(HWND window);

    void dropFrame() override;
    void restoreFrame() override;
    void refreshFrame() override;
    void applyShape(WindowShape shape) override;
    [[nodiscard]] std::optional<LogicalPoint> cursor() const override;
    [[nodiscard]] std::optional<LogicalRect> workArea() const override;

    // Offered every message of the window before anyone else. True when the
    // message is answered here with `result`; false lets it go on.
    [[nodiscard]] bool answerMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result);

    [[nodiscard]] HWND handle() const { return m_window; }

private:
    void applyRegion();

    HWND m_window;
    LONG_PTR m_savedStyle = 0;
    WindowShape m_shape = WindowShape::normal;
};
