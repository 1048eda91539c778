// The system's sound output: a device that pulls mixed blocks of 16-bit samples
// from the mixer on its own thread.
#pragma once
#include "engine/core/types.h"

namespace orm {

class Mixer_c;

class AudioOutput_c {
public:
    virtual ~AudioOutput_c() = default;  // closes the device; the mixer is no longer called after
    // A paused output plays silence without calling the mixer.
    virtual void Pause(bool paused) = 0;
};

// Opens the default output at the rate and channel count, 16-bit, fed by the
// mixer. Null when the system opens no device.
AudioOutput_c* OpenAudioOutput(Mixer_c* mixer, u32 sampleRate, u32 channels);

}  // namespace orm
