#pragma once

#include "app/core/app_export.h"

#include <QWidget>

#include <optional>

// The panel's hold-to-talk button: a 68 × 68 circle with a microphone. Pressing
// starts at once (raw pointer events, no click delay); letting go asks; moving the
// held pointer more than 64 logical pixels away arms a cancel, and letting go then
// cancels. A second button pressed while one is held is ignored.
class APP_EXPORT TalkButton final : public QWidget {
    Q_OBJECT
public:
    static constexpr int cancelDistance = 64;

    explicit TalkButton(QWidget *parent = nullptr);

    // Presses are ignored while not accepting (a question in progress, not ready).
    void setAccepting(bool accepting) { m_accepting = accepting; }
    // Teal at rest, red while held, grey while a cancel is armed.
    void setHolding(bool holding);
    [[nodiscard]] bool cancelArmed() const { return m_cancelArmed; }

    [[nodiscard]] QSize sizeHint() const override { return { 68, 68 }; }

Q_SIGNALS:
    void pressed();
    void released();
    void cancelled();
    void cancelArmedChanged(bool armed);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _setCancelArmed(bool armed);

    bool m_accepting = true;
    bool m_holding = false;
    bool m_cancelArmed = false;
    std::optional<Qt::MouseButton> m_button; // the button that pressed, while held
    QPointF m_downAt;
};
