#include "app/floating/talk_button.h"

#include "app/ui/theme.h"
#include "app/ui/voice_icons.h"

#include <QAccessibleWidget>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Screen readers announce the talk button as the button it is, not as a plain area.
QAccessibleInterface *accessibleTalkButton(const QString &className, QObject *object)
{
    if (className == QLatin1String("TalkButton") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Button);
    return nullptr;
}

} // namespace

TalkButton::TalkButton(QWidget *parent)
    : QWidget(parent)
{
    static const bool accessible = (QAccessible::installFactory(accessibleTalkButton), true);
    Q_UNUSED(accessible)
    setObjectName(QStringLiteral("floating-mic"));
    setFixedSize(68, 68);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("按住说话，松开提问，移出取消"));
}

void TalkButton::setHolding(bool holding)
{
    if (holding != m_holding) {
        m_holding = holding;
        update();
    }
}

void TalkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // An armed cancel changes the colour only while holding.
    const QColor colour = !m_holding ? QColor(theme::seed.fill())
        : m_cancelArmed              ? QColor(theme::disabledText.fill())
                                     : QColor(theme::recording.fill());
    painter.setBrush(colour);
    painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
    const QRect icon = rect().adjusted(20, 20, -20, -20);
    voiceIcon(m_holding ? VoiceIcon::microphoneFilled : VoiceIcon::microphone, Qt::white)
        .paint(&painter, icon);
}

void TalkButton::mousePressEvent(QMouseEvent *event)
{
    // Accepting is checked only here, so a press already under way still ends normally after
    // setAccepting(false).
    if (m_button || !m_accepting)
        return;
    m_button = event->button();
    m_downAt = event->position();
    _setCancelArmed(false);
    Q_EMIT pressed();
}

void TalkButton::mouseMoveEvent(QMouseEvent *event)
{
    // Measured in a straight line from the press: an offset of (48, 64) is 80 and arms, (30, 40)
    // is 50 and disarms again, and exactly 64 does not arm.
    if (m_button && (event->buttons() & *m_button))
        _setCancelArmed(QLineF(m_downAt, event->position()).length() > cancelDistance);
}

void TalkButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_button || event->button() != *m_button)
        return;
    // Cleared before the signals, so slots already find the press over. The armed state is cleared
    // after them, so cancelArmed() still tells them how the press ended.
    m_button.reset();
    const bool cancel = m_cancelArmed;
    if (cancel)
        Q_EMIT cancelled();
    else
        Q_EMIT released();
    _setCancelArmed(false);
}

// A press that loses the pointer (another window grabbed it) ends as a cancel.
bool TalkButton::event(QEvent *event)
{
    if (event->type() == QEvent::UngrabMouse && m_button) {
        // With the button cleared, a release that still arrives is ignored and the press ends only
        // once.
        m_button.reset();
        _setCancelArmed(false);
        Q_EMIT cancelled();
    }
    return QWidget::event(event);
}

void TalkButton::_setCancelArmed(bool armed)
{
    // Moves come in great numbers; only a real flip repaints and signals.
    if (armed != m_cancelArmed) {
        m_cancelArmed = armed;
        update();
        Q_EMIT cancelArmedChanged(armed);
    }
}
