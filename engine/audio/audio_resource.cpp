/*
 * Implements the program-wide resource serial, the group's name accessors under their lock, and
 * the Queue methods. Each Queue method packs a group or bus change into an audio command that
 * holds a counted reference to the object, and the change is applied later on the update thread.
 */
#include "engine/audio/audio_resource.h"

#include <algorithm>

#include "engine/audio/audio_device.h"

namespace orm {
namespace {
std::atomic<u32> g_audioResourceSerial{0};
}

// The serial is the counter's previous value plus one, so the first resource made gets 1.
AudioResource_c::AudioResource_c() : m_serial(g_audioResourceSerial.fetch_add(1, std::memory_order_relaxed) + 1) {}

AudioGroup_c::AudioGroup_c(const char* name, f32 volume)
    : m_name(name ? name : ""), m_volume(std::clamp(volume, 0.0f, 1.0f)) {}

String_c AudioGroup_c::GetName() const {
    std::lock_guard<std::mutex> lock(m_nameLock);
    return m_name;
}

bool AudioGroup_c::HasName(const char* name) const {
    std::lock_guard<std::mutex> lock(m_nameLock);
    // A null name compares like an empty one, which is what the constructor and SetName store for
    // null.
    return m_name == (name ? name : "");
}

void AudioGroup_c::SetName(const char* name) {
    std::lock_guard<std::mutex> lock(m_nameLock);
    m_name = name ? name : "";
}

void AudioGroup_c::QueueSetVolume(f32 volume) { QueueAudioCommand(kAudioCmdGroupSetVolume, Counted(this), volume); }

void Bus_c::QueueConnect(i32 id, u32 flags) { QueueAudioCommand(kAudioCmdBusConnectById, Counted(this), id, flags); }

void FilterBus_c::QueueFilter(f32 volume, f32 frequency, f32 oneOverQ) {
    QueueAudioCommand(kAudioCmdFilterBusFilter, Counted(this), volume, frequency, oneOverQ);
}

void MasterBus_c::QueueVolume(f32 volume) { QueueAudioCommand(kAudioCmdMasterBusVolume, Counted(this), volume); }

void ReverbBus_c::QueueReverb(const ReverbBusParams_s& parameters) {
    QueueAudioCommand(kAudioCmdReverbBusReverb, Counted(this), parameters);
}

void ReverbBus_c::QueueFilter(f32 frequency, u32 word) {
    QueueAudioCommand(kAudioCmdReverbBusFilter, Counted(this), frequency, word);
}

void ReverbBus_c::QueueVolume(f32 volume) { QueueAudioCommand(kAudioCmdReverbBusVolume, Counted(this), volume); }

}  // namespace orm
