// The audio device over the engine's mixer and the system's sound output.
#pragma once
#include "engine/audio/audio_device.h"
#include "engine/audio/source_voice_pool.h"

namespace orm {

class AudioOutput_c;
class Mixer_c;

struct MixerDeviceOptions_s {
    bool openOutput = true;    // without an output the mixer is rendered by hand (tests)
    bool startThreads = true;  // without threads Tick is called by hand (tests)
};

class MixerAudioDevice_c : public AudioDevice_c {
public:
    // Makes and initialises the device; null (and no device) when Init fails,
    // for example when no sound output opens. An existing device is returned
    // as it is.
    static AudioDevice_c* Create(const AudioSettings_s& settings, const MixerDeviceOptions_s& options = {});

    explicit MixerAudioDevice_c(const MixerDeviceOptions_s& options = {}) : m_options(options) {}
    ~MixerAudioDevice_c() override;

    // Stops the mixer, shuts the base down, empties the pool, drops the
    // master bus and closes the output.
    void Shutdown() override;
    ResourceRef<FilterBus_c> CreateFilterBus(i32 id, const FilterBusParams_s& params) override;
    ResourceRef<ReverbBus_c> CreateReverbBus(i32 id, const ReverbBusParams_s& params) override;
    ResourceRef<Sound_c> LoadSound(const char* path, bool streaming, bool loop) override;
    ResourceRef<MasterBus_c> CreateMasterBus() override;
    bool Init(const AudioSettings_s& settings) override;

    Mixer_c* GetMixer() const { return m_mixer; }
    SourceVoicePool_c& GetPool() { return m_pool; }

private:
    MixerDeviceOptions_s m_options;
    Mixer_c* m_mixer = nullptr;
    AudioOutput_c* m_output = nullptr;
    SourceVoicePool_c m_pool;
};

}  // namespace orm
