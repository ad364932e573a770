/*
 * Follows focus and mouse events across the application and draws a ring around the focused button
 * after keyboard navigation. FocusRings remembers whether the last deciding input was the keyboard
 * and keeps at most one current Ring, replaced at each focus change. The Ring then tracks its
 * button through an event filter of its own, moving, hiding or removing itself. Both filters only
 * watch and let each event through.
 */
#include "app/ui/focus_ring.h"

#include "app/ui/theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int gap = 2; // between the button and its ring
constexpr int ringWidth = 2;
// A 100 by 36 button gets a ring widget of 108 by 44, 4 px more on each side.
constexpr int reach = gap + ringWidth;
// Buttons are pills or have corners of at most this radius.
constexpr int cornerRadius = 18;

// Drawn as a sibling of its button, over it, and keeps to its geometry.
class Ring final : public QWidget {
public:
    explicit Ring(QWidget *button)
        : QWidget(button->parentWidget())
        , m_button(button)
    {
        setObjectName(QStringLiteral("focus-ring"));
        // The ring lies over the button, so clicks have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        button->installEventFilter(this);
        // The ring is a child of the button's parent, so it would otherwise outlive the button.
        connect(button, &QObject::destroyed, this, &QObject::deleteLater);
        _place();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            _place();
            break;
        // The ring stays under the old parent, where the button's geometry no longer applies.
        case QEvent::ParentChange:
            deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(theme::seed), ringWidth));
        // A pen is centred on its path, so the path is inset by half the width to keep the stroke
        // inside the widget.
        const qreal half = ringWidth / 2.0;
        const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
        // For a 36 px button this is 18 + 2 + 1 = 21, half of the 42 px high path, so a pill gets
        // a pill-shaped ring.
        const qreal radius = std::min(m_button->height() / 2, cornerRadius) + gap + half;
        painter.drawRoundedRect(ring, radius, radius);
    }

private:
    void _place()
    {
        if (!m_button->isVisible()) {
            hide();
            return;
        }
        // Button and ring share a parent, so the button's geometry can be used without mapping.
        setGeometry(m_button->geometry().adjusted(-reach, -reach, reach, reach));
        raise();
        show();
    }

    QWidget *m_button;
};

// A button without a parent widget is left out, as the ring needs that parent to be a sibling.
bool ringed(const QWidget *widget)
{
    return widget && widget->parentWidget()
        && (qobject_cast<const QPushButton *>(widget) || qobject_cast<const QToolButton *>(widget));
}

} // namespace

FocusRings::FocusRings(QObject *parent)
    : QObject(parent)
{
    // The application object must already exist.
    qApp->installEventFilter(this);
}

bool FocusRings::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (auto *widget = qobject_cast<QWidget *>(watched)) {
            switch (static_cast<QFocusEvent *>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
                m_keyboard = true;
                break;
            case Qt::MouseFocusReason:
                m_keyboard = false;
                break;
            default: // a window or popup coming back, or the program moving the focus
                break;
            }
            // Runs after the flag is updated, since _follow reads it. For other focus reasons the
            // earlier value stands, so a ring returns when its window is activated again.
            _follow(widget);
        }
        break;
    case QEvent::FocusOut:
        _follow(nullptr);
        break;
    // A press takes the ring away even when it does not move the focus.
    case QEvent::MouseButtonPress:
        m_keyboard = false;
        _follow(nullptr);
        break;
    default:
        break;
    }
    return false;
}

void FocusRings::_follow(QWidget *widget)
{
    // The old ring goes first, so two never show together. The QPointer is null if the ring has
    // already been deleted, along with its parent for instance, and deleting null does nothing.
    delete m_ring.data();
    if (m_keyboard && ringed(widget))
        m_ring = new Ring(widget);
}
