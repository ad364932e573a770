#pragma once

#include "app/core/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class AudioCapture;
class CloudClient;
class PrivatePulse;
class VoiceHardware;

// Hearing what the app plays on the private PulseAudio server's speaker, for the
// read-aloud tests and the voice benchmark.
namespace speakerCheck {

// The loudest sample of 16-bit PCM, as a share of full scale.
[[nodiscard]] double peakLevel(QByteArrayView pcm);

// A lesson of the service, in its JSON form.
[[nodiscard]] QCoro::Task<Json> lessonJson(CloudClient &cloud, QString question);

// Everything the speaker (the sound server's sink of that name, the default one unless
// given) plays from now on, appended to `heard`. QtMultimedia lists no monitors, so the
// speaker is heard through an input made from its monitor. None, with a warning, when that
// input cannot be made or opened.
[[nodiscard]] std::unique_ptr<AudioCapture> listen(PrivatePulse &pulse, VoiceHardware &listener,
    QByteArray &heard, const QString &speaker = QStringLiteral("spk"));

} // namespace speakerCheck
