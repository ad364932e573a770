#include "service/speech/synthesiser.h"

#include "service/core/service_failure.h"

#include <espeak-ng/speak_lib.h>

namespace {

constexpr int speakingRate = 230; // espeak's words a minute

const std::string unavailable = "语音合成暂不可用";

// espeak-ng hands the samples over in pieces, each with the events of the call that made them.
int collect(short *samples, int count, espeak_EVENT *events)
{
    if (samples && count > 0) {
        auto *speech = static_cast<std::vector<std::int16_t> *>(events->user_data);
        speech->insert(speech->end(), samples, samples + count);
    }
    return 0;
}

} // namespace

void Synthesiser::start()
{
    const int sampleRate
        = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (sampleRate <= 0 || espeak_SetVoiceByName("cmn") != EE_OK)
        throw ServiceFailure(503, unavailable);
    // The voice's own pace is under three characters a second, slow enough to lose a
    // listener; this is close to a teacher reading aloud, about 3.8.
    espeak_SetParameter(espeakRATE, speakingRate, 0);
    espeak_SetSynthCallback(collect);
    m_sampleRate = sampleRate;
}

Synthesiser::Speech Synthesiser::speak(const std::string &text)
{
    const std::lock_guard lock(m_lock);
    if (m_sampleRate == 0)
        start();
    Speech speech { {}, m_sampleRate };
    const espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
        espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, &speech.samples);
    if (result != EE_OK)
        throw ServiceFailure(503, unavailable);
    return speech;
}
