#pragma once

#include "app/teaching/study_page/study_voice.h"

#include <memory>

class VoiceController;

// The study page's voice over a real voice controller: capturing while the microphone
// is opened, recording or recognised; idle only when nothing runs; new answers read
// aloud, without the quiz's reference answer, when the learner wants that.
class ControllerVoice final : public StudyVoice {
    Q_OBJECT
public:
    ControllerVoice(std::unique_ptr<VoiceController> controller, bool autoRead, QObject *parent = nullptr);
    // Disposes the controller: its devices are released in the background.
    ~ControllerVoice() override;

    [[nodiscard]] VoiceController &controller() const { return *m_controller; }
    [[nodiscard]] bool autoReadEnabled() const { return m_autoRead; }
    void setAutoRead(bool autoRead) { m_autoRead = autoRead; }

    [[nodiscard]] bool capturing() const override;
    [[nodiscard]] bool idle() const override;
    QCoro::Task<> stop() override;
    void stopNow() override;
    void autoRead(const AnswerPointer &answer) override;

private:
    std::unique_ptr<VoiceController> m_controller;
    bool m_autoRead;
};
