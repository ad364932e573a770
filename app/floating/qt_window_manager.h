#pragma once

#include "app/floating/window_manager.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSize>

class QWidget;

// The window manager over the app's top-level widget. Bounds are the widget's
// geometry, rounded to whole logical pixels.
class QtWindowManager final : public WindowManager {
    Q_OBJECT
public:
    explicit QtWindowManager(QWidget &window, QObject *parent = nullptr);
    ~QtWindowManager() override;

    QCoro::Task<QRectF> bounds() override;
    QCoro::Task<> setBounds(QRectF bounds) override;
    QCoro::Task<> setPosition(QPointF topLeft) override;
    QCoro::Task<bool> isMaximized() override;
    QCoro::Task<> maximize() override;
    QCoro::Task<> unmaximize() override;
    QCoro::Task<> setMinimumSize(QSizeF size) override;
    QCoro::Task<> makeFrameless() override;
    QCoro::Task<> restoreTitleBar() override;
    QCoro::Task<> setResizable(bool resizable) override;
    QCoro::Task<> setAlwaysOnTop(bool onTop) override;
    QCoro::Task<> close() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(const QRect &geometry);
    void setFlag(Qt::WindowType flag, bool on);

    QPointer<QWidget> m_window;
    QSize m_minimum;
    bool m_resizable = true;
    // Places this service asked for lately. The system reports a move after the
    // request, when later requests may have followed; a move to any of them is
    // this service's own and no "moved".
    QList<QPoint> m_placedAt;
};
