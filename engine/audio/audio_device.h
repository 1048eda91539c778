// The audio output device: a per-frame engine system created by the game's
// initialisation. Until the mixer and its output exist it plays nothing.
#pragma once
#include "engine/core/engine_system.h"

namespace orm {

class AudioDevice_c : public TEngineSystem_c<AudioDevice_c> {
public:
    // Creates the device and registers it per-frame (the existing one if any).
    static AudioDevice_c* Create();
    void Update(float frameTime) override { (void)frameTime; }
};

inline AudioDevice_c* GetAudioDevice() { return AudioDevice_c::GetInstance(); }

}  // namespace orm
