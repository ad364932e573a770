#pragma once

#include "app/core/app_export.h"
#include "app/data/models.h"

class VoiceController;

#include <QObject>

#include <qcoro/qcorotask.h>

// The study page's side of its voice controller: whether it holds the microphone,
// whether it does anything at all, stopping it, and reading an answer aloud.
class APP_EXPORT StudyVoice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starting, recording or recognising: no question may start.
    [[nodiscard]] virtual bool capturing() const = 0;
    // Neither capturing nor reading aloud.
    [[nodiscard]] virtual bool idle() const = 0;
    // Ends reading aloud or recording; completes once the controller has stopped.
    virtual QCoro::Task<> stop() = 0;
    // The same without waiting.
    virtual void stopNow() = 0;
    // Reads the answer's JSON form aloud; the quiz's reference answer only when revealed.
    virtual void read(const AnswerPointer &answer, bool revealAnswer) = 0;
    // The controller behind it, for dictation and the voice controls; none on a page without voice.
    [[nodiscard]] virtual VoiceController *controller() const = 0;

Q_SIGNALS:
    // Capturing or idle may have changed.
    void changed();
};

// A page without a voice controller: always idle, nothing to stop, nothing read aloud.
class APP_EXPORT IdleVoice final : public StudyVoice {
    Q_OBJECT
public:
    using StudyVoice::StudyVoice;

    [[nodiscard]] bool capturing() const override { return false; }
    [[nodiscard]] bool idle() const override { return true; }
    QCoro::Task<> stop() override { co_return; }
    void stopNow() override { }
    void read(const AnswerPointer &, bool) override { }
    [[nodiscard]] VoiceController *controller() const override { return nullptr; }
};
