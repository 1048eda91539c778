#include "engine/audio/audio_resource.h"

#include <algorithm>

#include "engine/audio/audio_device.h"

namespace orm {
namespace {
std::atomic<u32> g_audioResourceSerial{0};
}

AudioResource_c::AudioResource_c() : m_serial(g_audioResourceSerial.fetch_add(1, std::memory_order_relaxed) + 1) {}

AudioGroup_c::AudioGroup_c(const char* name, f32 volume)
    : m_name(name ? name : ""), m_volume(std::clamp(volume, 0.0f, 1.0f)) {}

String_c AudioGroup_c::GetName() const {
    std::lock_guard<std::mutex> lock(m_nameLock);
    return m_name;
}

bool AudioGroup_c::HasName(const char* name) const {
    std::lock_guard<std::mutex> lock(m_nameLock);
    return m_name == (name ? name : "");
}

void AudioGroup_c::SetName(const char* name) {
    std::lock_guard<std::mutex> lock(m_nameLock);
    m_name = name ? name : "";
}

void AudioGroup_c::QueueSetVolume(f32 volume) {
    AudioCommandBuffer* b = GetAudioWriteBuffer();
    if (!b) return;
    b->WriteWord(kAudioCmdGroupSetVolume);
    b->WriteResource(this);
    b->WriteFloat(volume);
}

void Bus_c::QueueConnect(i32 id, u32 flags) {
    AudioCommandBuffer* b = GetAudioWriteBuffer();
    if (!b) return;
    b->WriteWord(kAudioCmdBusConnectById);
    b->WriteResource(static_cast<Bus_c*>(this));
    b->WriteInt(id);
    b->WriteWord(flags);
}

void FilterBus_c::QueueFilter(f32 volume, f32 frequency, f32 oneOverQ) {
    AudioCommandBuffer* b = GetAudioWriteBuffer();
    if (!b) return;
    b->WriteWord(kAudioCmdFilterBusFilter);
    b->WriteResource(this);
    b->WriteFloat(volume);
    b->WriteFloat(frequency);
    b->WriteFloat(oneOverQ);
}

void MasterBus_c::QueueVolume(f32 volume) {
    AudioCommandBuffer* b = GetAudioWriteBuffer();
    if (!b) return;
    b->WriteWord(kAudioCmdMasterBusVolume);
    b->WriteResource(this);
    b->WriteFloat(volume);
}

void ReverbBus_c::QueueReverb(const ReverbBusParams_s& parameters) {
    AudioCommandBuffer* b = GetAudioWriteBuffer();
    if (!b) return;
    b->WriteWord(kAudioCmdReverbBusReverb);
    b->WriteResource(this);
    b->Emplace<ReverbBusParams_s>(parameters);
}

void ReverbBus_c::QueueFilter(f32 frequency, u32 word) {
    AudioCommandBuffer* b = GetAudioWriteBuffer();
    if (!b) return;
    b->WriteWord(kAudioCmdReverbBusFilter);
    b->WriteResource(this);
    b->WriteFloat(frequency);
    b->WriteWord(word);
}

void ReverbBus_c::QueueVolume(f32 volume) {
    AudioCommandBuffer* b = GetAudioWriteBuffer();
    if (!b) return;
    b->WriteWord(kAudioCmdReverbBusVolume);
    b->WriteResource(this);
    b->WriteFloat(volume);
}

}  // namespace orm
