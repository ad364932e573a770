#pragma once

#include "app/voice/voice_hardware.h"

#include <memory>

// This machine's sound hardware: NativeVoiceHardware from the voice module, which is
// loaded with the first voice, so a start loads neither QtMultimedia nor its sound and
// codec libraries. Without the module every use fails, saying the voice is unavailable.
[[nodiscard]] std::unique_ptr<VoiceHardware> systemVoiceHardware();

// The voice module's one entry, by this name: new hardware, owned by the caller.
using MakeVoiceHardware = VoiceHardware *(*)();
inline constexpr char makeVoiceHardwareEntry[] = "palmcraftNativeVoiceHardware";
