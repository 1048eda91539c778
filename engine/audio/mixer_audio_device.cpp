/*
 * Brings up and tears down the mixer-based audio device. Init creates the stereo 44.1 kHz mixer,
 * gives it to the voice pool, opens the output when asked, builds the master bus, fills the voice
 * slots and routes each voice to the master bus. Shutdown undoes this in an order that stops
 * mixing before voices go. The bus factories wrap mixer voices in buses registered with the
 * device. LoadSound uses the resource system when the sound type is registered.
 */
#include "engine/audio/mixer_audio_device.h"

#include "engine/audio/audio_output.h"
#include "engine/audio/mixer/mixer.h"
#include "engine/audio/mixer_buses.h"
#include "engine/audio/mixer_sound.h"
#include "engine/audio/mixer_voice.h"
#include "engine/core/resource.h"

namespace orm {
namespace {
constexpr u32 kMixRate = 44100;
constexpr u32 kMixChannels = 2;
}  // namespace

AudioDevice_c* MixerAudioDevice_c::Create(const AudioSettings_s& settings, const MixerDeviceOptions_s& options) {
    // The device is single: a second Create returns the first device and ignores its own options.
    if (AudioDevice_c* existing = GetAudioDevice()) return existing;
    auto* device = new MixerAudioDevice_c(options);
    if (!device->Init(settings)) {
        delete device;
        return nullptr;
    }
    return GetAudioDevice();
}

MixerAudioDevice_c::~MixerAudioDevice_c() {
    // Runs Shutdown unless it has already run and left no mixer.
    if (!m_shutDown || m_mixer) Shutdown();
}

bool MixerAudioDevice_c::Init(const AudioSettings_s& settings) {
    if (ResourceSystem_c* resources = GetResourceSystem()) {
        const i32 type = resources->RegisterType(MixerSound_c::kTypeName);
        // If the type is not registered, LoadSound falls back to loading private copies.
        if (type != -1) MixerSound_c::SetType(type);
    }
    if (!AudioDevice_c::Init(settings)) return false;
    // The mixer must exist before the output opens, because the output renders from it.
    m_mixer = new Mixer_c(kMixRate);
    m_pool.SetMixer(m_mixer);
    if (m_options.openOutput) {
        m_output = OpenAudioOutput(m_mixer, kMixRate, kMixChannels);
        // On failure, Create deletes the device, and the destructor undoes what was built.
        if (!m_output) return false;
    }
    m_masterBus = CreateMasterBus();
    if (!m_masterBus) return false;
    for (Voice_c*& voice : m_voices) voice = new MixerVoice_c(&m_pool);
    if (m_options.startThreads && !StartThreads()) return false;
    // Routing is queued only after the threads start.
    for (Voice_c* voice : m_voices) voice->QueueSetOutputBus(m_masterBus.Get(), 1);
    return true;
}

void MixerAudioDevice_c::Shutdown() {
    // Stopping first makes the output render silence and move no voice while voices are destroyed
    // below.
    if (m_mixer) m_mixer->StopEngine();
    // Buses still held elsewhere give their mixer voices back now.
    {
        std::lock_guard<CriticalSection_c> lock(m_resourceLock);
        for (Bus_c* bus : m_buses)
            if (bus != m_masterBus.Get()) bus->ReleasePlatformVoice();
    }
    AudioDevice_c::Shutdown();
    m_pool.DestroyAll();
    if (m_masterBus) m_masterBus->ReleasePlatformVoice();
    m_masterBus.Reset();
    // The output goes before the mixer it renders from.
    delete m_output;  // no mixing after this
    m_output = nullptr;
    m_pool.SetMixer(nullptr);
    delete m_mixer;
    m_mixer = nullptr;
}

ResourceRef<FilterBus_c> MixerAudioDevice_c::CreateFilterBus(i32 id, const FilterBusParams_s& params) {
    auto* bus = new MixerFilterBus_c(m_mixer, id, params);
    AddBus(bus);
    return ResourceRef<FilterBus_c>(bus);
}

ResourceRef<ReverbBus_c> MixerAudioDevice_c::CreateReverbBus(i32 id, const ReverbBusParams_s& params) {
    auto* bus = new MixerReverbBus_c(m_mixer, id, params);
    AddBus(bus);
    return ResourceRef<ReverbBus_c>(bus);
}

ResourceRef<MasterBus_c> MixerAudioDevice_c::CreateMasterBus() {
    ResourceRef<MasterBus_c> bus(new MixerMasterBus_c(m_mixer, this));
    // No mastering voice (for example, one already exists) gives an empty reference and no
    // registered bus.
    if (!bus->GetPlatformVoice()) return {};
    AddBus(bus.Get());
    return bus;
}

ResourceRef<Sound_c> MixerAudioDevice_c::LoadSound(const char* path, bool streaming, bool loop) {
    if (!path) return {};
    auto load = [streaming](Resource_c* resource, const char* name) {
        auto* sound = static_cast<MixerSound_c*>(resource);
        // Streaming sounds use Load and others use LoadFile; the format is built only after a
        // successful load.
        if (!(streaming ? sound->Load(name) : sound->LoadFile(name, false))) return false;
        sound->BuildFormat();
        return true;
    };
    ResourceRef<Sound_c> sound;
    ResourceSystem_c* resources = GetResourceSystem();
    const i32 type = MixerSound_c::GetType();
    if (resources && type >= 0) {
        Resource_c* r = resources->LoadResource(type, path, [] { return static_cast<Resource_c*>(new MixerSound_c()); }, load);
        sound = ResourceRef<Sound_c>::Adopt(static_cast<Sound_c*>(r));
    } else {
        // No resource system: a private copy.
        auto* s = new MixerSound_c();
        if (load(s, path)) sound = ResourceRef<Sound_c>::Adopt(s);
        else s->Release();
    }
    if (sound) sound->SetLoop(loop);
    return sound;
}

}  // namespace orm
