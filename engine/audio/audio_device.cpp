#include "engine/audio/audio_device.h"

namespace orm {

AudioDevice_c* AudioDevice_c::Create() {
    if (AudioDevice_c* existing = GetInstance()) return existing;
    auto* device = new AudioDevice_c();
    device->Register(true);
    return device;
}

}  // namespace orm
