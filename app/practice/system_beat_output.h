#pragma once

#include "app/practice/beat_output.h"

#include <memory>

// The beat on this machine's sound output: BeatPlayer from the voice module, loaded
// with the first use, so a start loads neither QtMultimedia nor its sound libraries.
// `outputId` names the output device (as QtMultimedia does); empty is the system's
// default. Without the module every start fails, saying the beat is unavailable.
[[nodiscard]] std::unique_ptr<BeatOutput> systemBeatOutput(const QString &outputId);

// The voice module's entry for the beat, by this name: a new output, owned by the caller.
using MakeBeatOutput = BeatOutput *(*)(const QString &outputId);
inline constexpr char makeBeatOutputEntry[] = "palmcraftNativeBeatOutput";
