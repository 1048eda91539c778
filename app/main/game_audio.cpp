/*
 * Starts, steps and stops the game's mixer audio device and the script-side sound state around it.
 * StartGameAudio creates the device with fixed format settings, then the sound groups and a
 * low-pass filter bus connected to the master bus. RunGameAudioStep drives a device made without
 * threads. StopGameAudio releases what start-up set, and deletes the device only when asked.
 */
#include "app/main/game_audio.h"

#include "engine/audio/mixer_audio_device.h"
#include "engine/core/debug_printf.h"
#include "lib/varrow_misc/gm_Simple_Audio.h"

bool StartGameAudio(bool startThreads) {
    varrow_audio::CheckEngineModules();
    orm::AudioSettings_s settings;
    settings.voiceLimit = 256;
    settings.channels = 2;
    settings.sampleRate = 44100;
    settings.sampleFormat = 1;
    orm::MixerDeviceOptions_s options;
    options.startThreads = startThreads;
    // A null device is not an error: the game runs on silent, and no groups or bus are made.
    orm::AudioDevice_c* device = orm::MixerAudioDevice_c::Create(settings, options);
    if (!device) {
        DebugPrintf("No sound output: the game runs silent\n");
        return false;
    }
    varrow_audio::CreateSoundGroups();
    orm::FilterBusParams_s filter;
    filter.name = "Filter";
    filter.kind = orm::kAudioLowPass;
    filter.volume = 1.0f;
    filter.frequency = 5000.0f;
    filter.oneOverQ = 0.667f;
    orm::ResourceRef<orm::FilterBus_c> bus = device->CreateFilterBus(varrow_audio::kStartupFilterBusId, filter);
    // If the bus was not created nothing is connected, and the empty reference is still stored.
    if (bus) bus->QueueConnect(orm::kMasterBusId, 1);
    varrow_audio::SetStartupFilterBus(std::move(bus));
    return true;
}

void GameAudioFrame() { varrow_audio::FeedListeners(); }

bool RunGameAudioStep(float frameTime) {
    orm::AudioDevice_c* device = orm::GetAudioDevice();
    if (!device) return false;
    device->Update(frameTime);
    device->Tick();
    // Serves stream requests until one returns zero or less, so every pending fill is done in this
    // step.
    while (device->ServeStreamRequest(0) > 0) {
    }
    // Scans the voice slots and stops at the first one that is not free; true tells the caller
    // that sound is still playing.
    for (i32 i = 0; i < orm::AudioDevice_c::kVoiceCount; ++i)
        if (orm::Voice_c* v = device->GetVoice(i); v && v->GetState() != orm::kVoiceFree) return true;
    return false;
}

void StopGameAudio(bool shutDownDevice) {
    // The bus reference is dropped first, then the groups and listeners, and only after these is
    // the device shut down, if at all.
    varrow_audio::SetStartupFilterBus({});
    varrow_audio::ReleaseSoundGroups();
    varrow_audio::SoundListeners::Reset();
    if (!shutDownDevice) return;
    if (orm::AudioDevice_c* device = orm::GetAudioDevice()) {
        device->Shutdown();
        delete device;
    }
}
