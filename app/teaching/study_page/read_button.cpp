/*
 * Shows a button that starts or stops reading aloud, its look derived from the page and its voice
 * service. A click only calls StudyPage::readCurrent and changes nothing on the button. The button
 * does not watch any state itself, so render() has to be called whenever the reading, the busy
 * state or the microphone use changes.
 */
#include "app/teaching/study_page/read_button.h"

#include "app/teaching/study_page/study_page.h"
#include "app/ui/theme.h"
#include "app/ui/voice_icons.h"
#include "app/voice/voice_service.h"

ReadButton::ReadButton(StudyPage &page, QWidget *parent)
    : QPushButton(parent)
    , m_page(page)
{
    setObjectName(QStringLiteral("read-answer"));
    setCursor(Qt::PointingHandCursor);
    theme::setSheet(*this,
        QStringLiteral("QPushButton { color: #28776B; background: transparent; border: 1px solid #B9C8C2;"
                       " border-radius: 16px; padding: 6px 16px; min-height: 20px; }"
                       "QPushButton:hover { background: #E8F2EC; }"
                       "QPushButton:disabled { color: #9AA6A2; border-color: #DCE3E0; }"));
    connect(this, &QPushButton::clicked, &page, &StudyPage::readCurrent);
    m_reading = true; // so that the first render sets text and icon
    render();
}

void ReadButton::render()
{
    const VoiceController *controller = m_page.voice().controller();
    // Without a controller the button counts as not reading.
    const bool reading = controller && controller->phase() == VoicePhase::reading;
    // m_reading is the state drawn last; text, accessible name and icon are set anew only when it
    // flips.
    if (reading != m_reading) {
        m_reading = reading;
        const QString text = reading ? QStringLiteral("停止朗读") : QStringLiteral("朗读回答");
        setText(text);
        setAccessibleName(text);
        setIcon(voiceIcon(reading ? VoiceIcon::stop : VoiceIcon::speaker, QColor(theme::seed)));
    }
    // Worked out on every call, since busy and capturing can change while the reading state stays
    // the same.
    setEnabled(!m_page.busy() && !m_page.voice().capturing());
}
