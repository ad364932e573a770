#include "app/platform/microphone_permission.h"

// PulseAudio and PipeWire let every program of the session record.
bool microphoneAllowed()
{
    return true;
}
