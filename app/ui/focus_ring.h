#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Shows keyboard users where they are: a ring around the focused push or tool
// button, drawn outside it and apart from it, so that it shows on filled buttons
// too and moves nothing. It appears when the focus arrives from the keyboard and
// goes when the mouse takes over. Text fields mark their focus with their border,
// the switch with its own ring.
class FocusRings final : public QObject {
    Q_OBJECT
public:
    // Watches the whole application from now on.
    explicit FocusRings(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _follow(QWidget *widget);

    bool m_keyboard = false; // the last focus change came from the keyboard
    QPointer<QWidget> m_ring;
};
