/*
 * Builds the JSON sent for each speech operation and checks what comes back before the voice
 * controller relies on it. The readers throw TypeFailure for a value of the wrong JSON type; a
 * count that leaves nothing to read is an InputFailure, and its text reaches the learner.
 */
#include "app/voice/speech_bodies.h"

#include "app/core/failures.h"
#include "app/core/request_id.h"

#include <cstdint>

namespace {

constexpr std::uint64_t mostParts = 1000;

} // namespace

Json prepareBody(const Json &answer, bool revealAnswer)
{
    Json body = Json::object();
    body["answer"] = answer;
    body["revealAnswer"] = revealAnswer;
    return body;
}

Json synthesizeBody(const Json &sourceId, qint64 part, bool revealAnswer)
{
    Json body = Json::object();
    body["requestId"] = toStd(newRequestId());
    body["sourceId"] = sourceId;
    body["part"] = part;
    body["revealAnswer"] = revealAnswer;
    return body;
}

Json transcribeBody(const QByteArray &wav)
{
    Json body = Json::object();
    body["requestId"] = toStd(newRequestId());
    body["audio"] = wav.toBase64().toStdString();
    return body;
}

qint64 partCount(const Json &prepared)
{
    const Json &parts = valueOrNull(prepared, "parts");
    if (!parts.is_number_integer())
        throw TypeFailure(QStringLiteral("朗读段数格式不正确"));
    // Unsigned counts are compared at full width before the narrowing below, since 2^63 would turn
    // negative as a qint64. So 1 and 1000 pass, while 0 and an unsigned 1001 are refused.
    const bool readable = parts.is_number_unsigned()
        ? parts.get<std::uint64_t>() >= 1 && parts.get<std::uint64_t>() <= mostParts
        : parts.get<std::int64_t>() >= 1;
    if (!readable)
        throw InputFailure(QStringLiteral("这条回答没有可朗读的内容。"));
    return parts.get<qint64>();
}

QByteArray partAudio(const Json &synthesized)
{
    const Json &audio = valueOrNull(synthesized, "audio");
    if (!audio.is_string())
        throw TypeFailure(QStringLiteral("朗读音频格式不正确"));
    const std::string &text = audio.get_ref<const std::string &>();
    // Strict decoding: one stray character rejects the whole part, where the default mode would
    // skip it and yield damaged audio.
    auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(text.data(), qsizetype(text.size())), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatFailure(QStringLiteral("朗读音频格式不正确"));
    return std::move(*decoded);
}

QString recognisedText(const Json &answer)
{
    const Json &text = valueOrNull(answer, "text");
    // Null counts as silence, not as a malformed answer; finishRecording() treats the empty text
    // as nothing recognised.
    if (text.is_null())
        return {};
    if (!text.is_string())
        throw TypeFailure(QStringLiteral("识别结果格式不正确"));
    return toQString(text.get<std::string>()).trimmed();
}
