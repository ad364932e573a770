#pragma once

#include "app/core/json.h"

#include <QByteArray>
#include <QString>

// The bodies of the speech operations and the readings of their answers, shared
// by the voice controller and the command-line tool.

// `prepare`: the answer's JSON form and whether the learner has uncovered the quiz answer.
[[nodiscard]] Json prepareBody(const Json &answer, bool revealAnswer);
// The number of parts `prepare` made, from 1 to 1000; otherwise the learner's
// text "这条回答没有可朗读的内容。".
[[nodiscard]] qint64 partCount(const Json &prepared);
// `synthesize` of one part, with a fresh request id.
[[nodiscard]] Json synthesizeBody(const Json &sourceId, qint64 part, bool revealAnswer);
// The WAV file of a synthesised part.
[[nodiscard]] QByteArray partAudio(const Json &synthesized);
// `transcribe` of a WAV file made by pcmToWav, with a fresh request id.
[[nodiscard]] Json transcribeBody(const QByteArray &wav);
// The recognised text, trimmed; missing means empty.
[[nodiscard]] QString recognisedText(const Json &transcribed);
