// The sound resource of the mixer back end (type name "XAUDIO2Sound_c"): a
// sound with the PCM format its source voices are made for.
#pragma once
#include "engine/audio/mixer/mixer.h"
#include "engine/audio/sound.h"

namespace orm {

class MixerSound_c : public Sound_c {
public:
    static constexpr const char* kTypeName = "XAUDIO2Sound_c";
    // The type index the device registered (-1 before).
    static i32 GetType();
    static void SetType(i32 type);

    i32 GetTypeIndex() const override { return GetType(); }
    // Fills the format from the codec: PCM (tag 2 when the codec says 2),
    // 16-bit, the codec's channels and rate.
    void BuildFormat();
    const WaveFormat_s& GetFormat() const { return m_format; }

private:
    WaveFormat_s m_format;
};

}  // namespace orm
