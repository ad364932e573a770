#pragma once

#include <QByteArray>

// English speech from espeak-ng's US voice as a WAV the app would record (16 kHz
// mono 16-bit), with half a second of silence either side as a learner leaves it.
// The local service's recogniser knows only English. Empty when espeak-ng cannot start.
[[nodiscard]] QByteArray englishRecording(const char *words);
