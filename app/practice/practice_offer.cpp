/*
 * Shows a practice button while the current answer yields a rate, and opens a panel at that rate
 * on a click. setAnswer() stores the rate and decides whether the button is visible; open() uses
 * the rate stored last and asks for the speaker anew each time.
 */
#include "app/practice/practice_offer.h"

#include "app/practice/practice_panel.h"
#include "app/practice/system_beat_output.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/line_icon.h"
#include "app/ui/theme.h"

#include <QPushButton>

namespace {

// A metronome in the line look of the other answer icons.
const char *const metronomeShape = R"(<path d="M9 3h6l4 18H5z"/><path d="M12 17l5-10"/><path d="M8 17h8"/>)";

} // namespace

PracticeOffer::PracticeOffer(PracticeLog &log, const QString &key, ChosenSpeaker speaker)
    : m_log(log)
    , m_speaker(std::move(speaker))
    , m_button(outlinedButton(QStringLiteral("按此节律练习"), lineIcon(metronomeShape, QColor(theme::seed))))
{
    setParent(m_button);
    m_button->setObjectName(key + QStringLiteral("-practice"));
    m_button->setToolTip(QStringLiteral("跟着节拍声练习这一手法"));
    m_button->hide();
    connect(m_button, &QPushButton::clicked, this, &PracticeOffer::open);
}

void PracticeOffer::setAnswer(const QString &markdown)
{
    // A streaming answer sets its text on every piece.
    if (markdown == m_answer)
        return;
    m_answer = markdown;
    m_rate = findPracticeRate(markdown);
    m_button->setVisible(m_rate.has_value());
}

PracticePanel *PracticeOffer::open()
{
    if (!m_rate)
        return nullptr;
    // Rejecting the old panel emits its finished signal, so that its sitting is over before the
    // new panel is made.
    if (m_panel)
        m_panel->reject();
    m_panel = new PracticePanel(*m_rate, m_log, systemBeatOutput(m_speaker()), m_button->window());
    m_panel->setAttribute(Qt::WA_DeleteOnClose);
    m_panel->open();
    return m_panel;
}
