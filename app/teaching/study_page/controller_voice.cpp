/*
 * Passes the study page's voice calls to the owned VoiceController and its change signal back to
 * the page. No state is copied, so capturing() and idle() reflect the controller at the moment of
 * asking.
 */
#include "app/teaching/study_page/controller_voice.h"

#include "app/voice/voice_service.h"

ControllerVoice::ControllerVoice(std::unique_ptr<VoiceController> controller, QObject *parent)
    : StudyVoice(parent)
    , m_controller(std::move(controller))
{
    connect(m_controller.get(), &VoiceController::changed, this, &StudyVoice::changed);
}

ControllerVoice::~ControllerVoice() = default;

bool ControllerVoice::capturing() const
{
    return m_controller->capturing();
}

bool ControllerVoice::idle() const
{
    return m_controller->phase() == VoicePhase::idle;
}

QCoro::Task<> ControllerVoice::stop()
{
    return m_controller->stop();
}

void ControllerVoice::stopNow()
{
    // The stop is started but not awaited, so the caller gets control back at once.
    auto stopping = m_controller->stop();
}

void ControllerVoice::read(const AnswerPointer &answer, bool revealAnswer)
{
    // A null answer is skipped, as there would be nothing to turn into JSON.
    if (answer)
        auto reading = m_controller->read(answer->toJson(), revealAnswer);
}
