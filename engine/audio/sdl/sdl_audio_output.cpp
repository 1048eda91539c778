#include <SDL.h>

#include <cstdio>

#include "engine/audio/audio_output.h"
#include "engine/audio/mixer/mixer.h"

namespace orm {
namespace {

class SdlAudioOutput_c : public AudioOutput_c {
public:
    SdlAudioOutput_c(Mixer_c* mixer, u32 channels) : m_mixer(mixer), m_channels(channels) {}
    ~SdlAudioOutput_c() override {
        if (m_device != 0) SDL_CloseAudioDevice(m_device);  // waits for the callback to return
        if (m_initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open(u32 sampleRate) {
        // SDL's own SIGINT/SIGTERM handlers would only queue an event that no
        // one here reads: the signals keep their meaning for the program.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "Sound output: %s\n", SDL_GetError());
            return false;
        }
        m_initialised = true;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(sampleRate);
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(m_channels);
        want.samples = 1024;
        want.callback = &Callback;
        want.userdata = this;
        // SDL converts whatever the device takes; the mixer always sees this format.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (m_device == 0) {
            std::fprintf(stderr, "Sound output: %s\n", SDL_GetError());
            return false;
        }
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    void Pause(bool paused) override {
        if (m_device != 0) SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
    }

private:
    static void SDLCALL Callback(void* user, Uint8* stream, int length) {
        auto* self = static_cast<SdlAudioOutput_c*>(user);
        const u32 frames = static_cast<u32>(length) / (2 * self->m_channels);
        self->m_mixer->Render(reinterpret_cast<i16*>(stream), frames);
    }

    Mixer_c* m_mixer;
    u32 m_channels;
    SDL_AudioDeviceID m_device = 0;
    bool m_initialised = false;
};

}  // namespace

AudioOutput_c* OpenAudioOutput(Mixer_c* mixer, u32 sampleRate, u32 channels) {
    if (!mixer || channels < 1 || channels > 2) return nullptr;
    auto* output = new SdlAudioOutput_c(mixer, channels);
    if (!output->Open(sampleRate)) {
        delete output;
        return nullptr;
    }
    return output;
}

}  // namespace orm
