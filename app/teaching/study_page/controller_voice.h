#pragma once

#include "app/teaching/study_page/study_voice.h"

#include <memory>

class VoiceController;

// The study page's voice over a real voice controller: capturing while the microphone
// is opened, recording or recognised; idle only when nothing runs.
class ControllerVoice final : public StudyVoice {
    Q_OBJECT
public:
    explicit ControllerVoice(std::unique_ptr<VoiceController> controller, QObject *parent = nullptr);
    // Disposes the controller: its devices are released in the background.
    ~ControllerVoice() override;

    [[nodiscard]] bool capturing() const override;
    [[nodiscard]] bool idle() const override;
    QCoro::Task<> stop() override;
    void stopNow() override;
    void read(const AnswerPointer &answer, bool revealAnswer) override;
    [[nodiscard]] VoiceController *controller() const override { return m_controller.get(); }

private:
    std::unique_ptr<VoiceController> m_controller;
};
