#pragma once

#include <QColor>
#include <QIcon>

// The line icons of dictation, reading aloud and the microphone check.
enum class VoiceIcon { microphone, microphoneFilled, speaker, stop, soundWave, report };

[[nodiscard]] QIcon voiceIcon(VoiceIcon which, const QColor &colour);
