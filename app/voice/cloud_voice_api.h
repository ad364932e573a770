#pragma once

#include "app/core/json.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class CloudClient;

// How long one speech call may take: a synthesised part or a minute of audio to
// recognise can take a while, but not forever.
struct VoiceCallLimits final {
    std::chrono::milliseconds head = std::chrono::seconds(95); // until the status and headers
    std::chrono::milliseconds whole = std::chrono::seconds(100); // the whole call, body included
};

// The cloud's speech operations: "transcribe", "prepare" and "synthesize". Each call
// is one POST with its own HTTP client, so `cancel` aborts exactly that call; calls
// on one instance never overlap.
class CloudVoiceApi final : public QObject {
    Q_OBJECT
public:
    // Larger answers are refused while they arrive.
    static constexpr qint64 answerCap = 12 * 1024 * 1024;

    explicit CloudVoiceApi(const CloudClient &cloud, VoiceCallLimits limits = {}, QObject *parent = nullptr);
    ~CloudVoiceApi() override;

    // The decoded answer object of a 200 answer. Any other status is a VoiceFailure
    // with the answer's `error` text (or "语音暂不可用") and the whole body.
    QCoro::Task<Json> call(QString operation, Json body);
    // Ends the call in progress, which then fails with a connection failure.
    void cancel();

private:
    struct Call;

    const CloudClient &m_cloud;
    VoiceCallLimits m_limits;
    std::shared_ptr<Call> m_call; // the call in progress
};
