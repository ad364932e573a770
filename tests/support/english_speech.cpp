/*
 * Synthesizes the words with espeak-ng, collects the samples through a callback, then converts
 * them to the app's speech format and pads them.
 */
#include "tests/support/english_speech.h"

#include "app/voice/wav.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>

namespace {

int collectSamples(short *samples, int count, espeak_EVENT *events)
{
    // The count is in 16-bit samples, so 100 samples append 200 bytes.
    if (samples && count > 0)
        static_cast<QByteArray *>(events->user_data)
            ->append(reinterpret_cast<const char *>(samples), count * 2);
    return 0;
}

} // namespace

QByteArray englishRecording(const char *words)
{
    const int sampleRate
        = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (sampleRate <= 0 || espeak_SetVoiceByName("en-us") != EE_OK)
        return {};
    espeak_SetSynthCallback(collectSamples);
    WavAudio audio;
    audio.sampleRate = sampleRate;
    audio.channels = 1;
    audio.bitsPerSample = 16;
    // Synchronous output runs the callbacks before this returns, so audio.data is complete below.
    // The size includes the terminating null.
    espeak_Synth(words, std::strlen(words) + 1, 0, POS_CHARACTER, 0, espeakCHARS_AUTO, nullptr, &audio.data);
    espeak_Terminate();
    const QByteArray silence(speechAudio::bytesPerSecond / 2, '\0');
    return pcmToWav(silence + toSpeechPcm(audio) + silence);
}
