/*
 * Sends one speech operation as a JSON POST and returns the decoded answer, or throws. Each call
 * keeps its network manager and exchange in a shared Call, held both by the coroutine and by
 * m_call. That lets cancel() or the destructor close the exchange while the coroutine is still
 * waiting on it.
 */
#include "app/voice/cloud_voice_api.h"

#include "app/core/failures.h"
#include "app/net/cloud_client.h"
#include "app/net/http_exchange.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <optional>

struct CloudVoiceApi::Call final {
    // Declared before the exchange that uses it, so it is destroyed after it.
    QNetworkAccessManager network;
    std::optional<HttpExchange> exchange;
};

namespace {

HttpMessages voiceMessages()
{
    return { QStringLiteral("语音服务连接中断"), QStringLiteral("语音服务响应超时"),
        QStringLiteral("语音返回内容过大") };
}

// Decoded before the status counts, so an error page that is not JSON fails here.
Json readVoiceAnswer(int status, const QByteArray &body)
{
    Json answer = parseJson(body);
    requireObject(answer, "语音应答");
    if (status == 200)
        return answer;
    const Json &error = valueOrNull(answer, "error");
    throw VoiceFailure(
        error.is_string() ? toQString(error.get<std::string>()) : QStringLiteral("语音暂不可用"), status,
        body);
}

} // namespace

CloudVoiceApi::CloudVoiceApi(const CloudClient &cloud, VoiceCallLimits limits, QObject *parent)
    : QObject(parent)
    , m_cloud(cloud)
    , m_limits(limits)
{
}

CloudVoiceApi::~CloudVoiceApi()
{
    cancel();
}

QCoro::Task<Json> CloudVoiceApi::call(QString operation, Json body)
{
    const auto call = std::make_shared<Call>();
    m_call = call;
    // The header goes out even without a token: the service answers with its own refusal.
    const HttpRequest request { m_cloud.baseUrl() + QStringLiteral("/api/speech/") + operation,
        m_cloud.token().value_or(QString()), "application/json; charset=utf-8", dumpJson(body), false };
    call->exchange.emplace(call->network, request,
        HttpLimits { .whole = m_limits.whole, .head = m_limits.head, .bodyCap = answerCap }, voiceMessages());

    const QPointer<CloudVoiceApi> self(this);
    // The API object may be gone by now, and m_call may already be empty or hold another call;
    // only this call's own entry is cleared.
    const auto finished = [&] {
        call->exchange->close();
        if (self && m_call == call)
            m_call.reset();
    };
    try {
        QByteArray answer;
        try {
            auto heading = call->exchange->head();
            co_await heading;
            auto reading = call->exchange->body();
            // Only the transfer sits in this inner try, so a format failure from decoding the
            // answer further down keeps its type.
            answer = co_await reading;
        } catch (const FormatFailure &tooLarge) {
            // The cap's text is for the learner, like the other input texts.
            throw InputFailure(tooLarge.message());
        }
        const int status = call->exchange->status();
        // Runs before decoding, so the call is over even if the answer is refused; in that case
        // the outer handler runs it a second time.
        finished();
        co_return readVoiceAnswer(status, answer);
    } catch (...) {
        finished();
        throw;
    }
}

void CloudVoiceApi::cancel()
{
    // m_call is emptied before closing, and the local pointer keeps the Call alive until close()
    // returns. With no call in progress nothing happens.
    if (const std::shared_ptr<Call> call = std::exchange(m_call, nullptr); call && call->exchange)
        call->exchange->close();
}
