// Voices on the mixer device, ticked and mixed by hand with an injected clock.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_test_util.h"
#include "engine/audio/mixer/mixer.h"
#include "engine/audio/mixer_audio_device.h"

namespace orm {
namespace {

using namespace audiotest;

// A fake clock in milliseconds, installed through SetClockForTesting and moved forward only by the
// tests.
u32 g_now = 1000;
u32 TestClock() { return g_now; }

class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is global, so each test resets it to 1000 before the device starts.
        g_now = 1000;
        AudioDevice_c::SetClockForTesting(&TestClock);
        device = new MixerAudioDevice_c(MixerDeviceOptions_s{false, false});
        ASSERT_TRUE(device->Init(AudioSettings_s{}));
        // In these tests, fading runs from distance 400 to 1200. Linear gain is 1 - (d - 400) /
        // 800, so d = 500 gives 0.875.
        device->SetFalloff(1200.0f, 1.0f, 400.0f);
        Step();
    }
    void TearDown() override {
        device->Shutdown();
        delete device;
        AudioDevice_c::SetClockForTesting(nullptr);
    }
    // One frame: Update with 16 ms, then Tick, so that queued voice changes have reached the
    // voices before the checks.
    void Step() {
        device->Update(0.016f);
        device->Tick();
    }
    ResourceRef<Sound_c> Wav(int channels, double seconds, const char* name = "tone") {
        const std::string path = dir / (std::string(name) + std::to_string(channels) + ".wav");
        Sox("-n -r 44100 -c " + std::to_string(channels) + " -b 16 " + path + " synth " + std::to_string(seconds) +
            " sine 440 vol 0.5");
        // Loaded in memory and not looping: a sine at half volume.
        return device->LoadSound(path.c_str(), false, false);
    }
    Voice_c* Play(PlayParams_s params) {
        Voice_c* v = device->PlaySound(params);
        // A Step follows PlaySound, so the voice has already started when it is returned.
        Step();
        return v;
    }
    Voice_c* Play(const ResourceRef<Sound_c>& sound) {
        PlayParams_s p;
        p.sound = sound;
        return Play(p);
    }
    // The voice's levels to the left and right of the master bus.
    std::pair<f32, f32> Levels(Voice_c* v) {
        const u32 ch = v->GetSound()->GetChannels();
        f32 m[4] = {};
        EXPECT_TRUE(v->GetPlatformVoice()->GetOutputMatrix(device->GetMasterBus()->GetPlatformVoice(), ch, 2, m));
        // For mono, the matrix row is m[0] (left) and m[1] (right). For stereo, m[0] is left to
        // left and m[3] is right to right, while m[1] and m[2] are the crossings.
        return {m[0], m[ch == 1 ? 1 : 3]};
    }
    std::vector<f32> Render(u32 frames) {
        std::vector<f32> out(frames * 2);
        // Interleaved stereo: two floats per frame, left first.
        device->GetMixer()->RenderFloat(out.data(), frames);
        return out;
    }

    TempDir dir;
    MixerAudioDevice_c* device = nullptr;
};

TEST_F(VoiceTest, PanAndPositionGiveTheStereoLevels) {
    ResourceRef<Sound_c> mono = Wav(1, 1.0), stereo = Wav(2, 1.0);
    Voice_c* a = Play(mono);
    Voice_c* b = Play(stereo);
    ASSERT_EQ(a->GetState(), kVoicePlaying);
    // Mono at pan 0 splits as (1 - pan) / 2 and (1 + pan) / 2, which gives 0.5 each.
    EXPECT_EQ(Levels(a), std::make_pair(0.5f, 0.5f));
    a->QueueSetPan(-1.0f);
    b->QueueSetPan(0.5f);
    Step();
    EXPECT_EQ(Levels(a), std::make_pair(1.0f, 0.0f));
    // Pan 0.5 gives (1 - 0.5) / 2 = 0.25 on the left and 0.75 on the right.
    EXPECT_EQ(Levels(b), std::make_pair(0.25f, 0.75f));
    f32 m[4];
    b->GetPlatformVoice()->GetOutputMatrix(nullptr, 2, 2, m);
    EXPECT_EQ(m[1], 0.0f);  // no channel crosses over
    EXPECT_EQ(m[2], 0.0f);

    // Positional: the listener at the origin facing +z, its right +x.
    a->QueueSetPositional(true);
    // The listener is at the origin facing +z. Side distances use the 400..1200 linear falloff:
    // 500 to the right gives 0.875, all of it on the right.
    const struct {
        math::v4 at;
        f32 left, right;
    } places[] = {
        {{500, 0, 0, 0}, 0.0f, 0.875f},   // right of the listener, linear 400..1200
        {{-500, 0, 0, 0}, 0.875f, 0.0f},  // left
        {{0, 0, 300, 0}, 0.5f, 0.5f},     // ahead, nearer than the minimum
        {{0, 0, 0, 0}, 0.5f, 0.5f},       // on the listener: centred
        {{0, 5000, 0, 0}, 0.0f, 0.0f},    // beyond the maximum
    };
    for (const auto& p : places) {
        a->QueueSetPosition(p.at);
        Step();
        const auto [l, r] = Levels(a);
        EXPECT_NEAR(l, p.left, 1e-6) << p.at.x << " " << p.at.y << " " << p.at.z;
        EXPECT_NEAR(r, p.right, 1e-6) << p.at.x << " " << p.at.y << " " << p.at.z;
    }
    a->QueueSetPosition({500, 0, 0, 0});
    // With no listeners, a positional voice is silent.
    device->SetListenerCount(0);
    Step();
    EXPECT_EQ(Levels(a), std::make_pair(0.0f, 0.0f));
    // Two listeners add up (and the sum is clamped).
    device->SetListenerCount(2);
    Step();
    // A second listener raises the right level to 1, the clamp.
    EXPECT_NEAR(Levels(a).second, 1.0f, 1e-6);
}

TEST_F(VoiceTest, DistanceGainFollowsTheFalloffModes) {
    // DistanceGain is tested on an idle voice, with no sound playing.
    Voice_c* v = device->GetVoice(0);
    const struct {
        i32 mode;
        f32 distance, gain;
    } cases[] = {
        {kFalloffLinear, 500, 0.875f}, {kFalloffLinear, 2000, 0.0f},   {kFalloffLinear, 100, 1.0f},
        {kFalloffInverse, 800, 0.5f},  {kFalloffInverse, 100, 1.0f},   {kFalloffExponential, 800, 0.5f},
        {kFalloffExponential, 1000, 0.4f}, {kFalloffExponential, 1600, 1.0f / 3.0f}, {3, 500, 0.0f},
    };
    // Inverse is 400 / d, held at 1 below 400: d = 800 gives 0.5. Exponential reaches 1/3 at 1600,
    // the same as at 1200 (1200 / 400 = 3), so the distance is held at 1200. Mode 3 gives 0.
    for (const auto& c : cases) {
        device->SetFalloffMode(c.mode);
        EXPECT_NEAR(v->DistanceGain(c.distance), c.gain, 1e-6) << c.mode << " " << c.distance;
    }
}

TEST_F(VoiceTest, SpeedAndPanAreClampedAndReachTheMixer) {
    ResourceRef<Sound_c> s = Wav(1, 1.0);
    Voice_c* v = Play(s);
    v->QueueSetSpeed(3.0f);
    v->QueueSetPan(-2.0f);
    Step();
    // Speed is clamped to at most 2 and pan to -1..1, and the mixer's frequency ratio follows the
    // clamped speed.
    EXPECT_EQ(v->GetSpeed(), 2.0f);
    EXPECT_EQ(v->GetPan(), -1.0f);
    EXPECT_EQ(static_cast<MixSourceVoice_c*>(v->GetPlatformVoice())->GetFrequencyRatio(), 2.0f);
}

TEST_F(VoiceTest, AFadeOutStopsAtTheFirstTickAtOrBelowTheQuietLevel) {
    ResourceRef<Sound_c> s = Wav(1, 5.0);
    Voice_c* v = Play(s);
    // The fade-out time is sent as a raw command: the command word, then the voice, then 500 ms.
    device->GetWriteBuffer()->WriteWord(kAudioCmdSetFadeOutTime);
    device->GetWriteBuffer()->WritePointer(v);
    device->GetWriteBuffer()->WriteFloat(500.0f);
    Step();
    v->StopWithFade();
    EXPECT_TRUE(v->IsStopWhenQuiet());
    Step();
    const u32 start = g_now;
    // 1 - t/500 <= 0.01 from t = 495 ms: the tick at 497 ms stops it.
    while (g_now - start < 490) {
        g_now += 7;
        device->Tick();
        ASSERT_EQ(v->GetState(), kVoicePlaying) << g_now - start;
        EXPECT_NEAR(v->GetCurrentVolume(), 1.0f - (g_now - start) / 500.0f, 1e-5);
    }
    g_now += 7;
    device->Tick();
    EXPECT_EQ(g_now - start, 497u);
    // It then takes one tick each to go from stopped to ending and from ending to free.
    EXPECT_EQ(v->GetState(), kVoiceStopped);
    device->Tick();
    EXPECT_EQ(v->GetState(), kVoiceEnding);
    EXPECT_TRUE(v->HasEnded());
    device->Tick();
    EXPECT_EQ(v->GetState(), kVoiceFree);
}

TEST_F(VoiceTest, ASoundInMemoryPlaysToItsEndAndTheFreedVoiceKeepsGroupAndBus) {
    // 0.05 s is 2205 frames, so rendering 4410 frames passes the end of the sound.
    ResourceRef<Sound_c> s = Wav(1, 0.05);
    ResourceRef<AudioGroup_c> group = device->CreateGroup("Effects", 0.5f);
    ResourceRef<FilterBus_c> bus = device->CreateFilterBus(27, FilterBusParams_s{});
    bus->QueueConnect(kMasterBusId, 1);
    PlayParams_s p;
    p.sound = s;
    p.group = group;
    p.bus = ResourceRef<Bus_c>(bus.Get());
    p.volume = 0.8f;
    Voice_c* v = Play(p);
    ASSERT_EQ(v->GetState(), kVoicePlaying);
    EXPECT_EQ(device->CountVoicesOfSound(s.Get()), 1);
    f32 levels[2];
    // The voice's matrix is set toward the filter bus, not toward the master bus.
    EXPECT_TRUE(v->GetPlatformVoice()->GetOutputMatrix(bus->GetPlatformVoice(), 1, 2, levels));
    Render(44100 / 10);
    device->Tick();
    EXPECT_EQ(v->GetState(), kVoiceEnding);
    EXPECT_TRUE(v->HasEnded());
    device->Tick();
    EXPECT_EQ(v->GetState(), kVoiceFree);
    EXPECT_EQ(v->GetGroup(), group.Get());
    EXPECT_EQ(v->GetOutputBus(), bus.Get());
    EXPECT_EQ(device->CountVoicesOfSound(s.Get()), 0);
    // The freed voice keeps its group and its bus, but drops its sound.
    EXPECT_EQ(v->GetSound(), nullptr);
}

TEST_F(VoiceTest, TheLevelIsVolumeTimesSoundTimesGroupOnce) {
    std::string one(2 * 4410, '\0');
    // The high byte 0x40 makes each little-endian sample 16384, which is 0.5 of full scale.
    for (size_t i = 0; i < one.size(); i += 2) one[i + 1] = 0x40;  // 0.5 full scale throughout
    const std::string path = dir / "flat.wav";
    WriteHostFile(dir / "flat.raw", one);
    ASSERT_TRUE(Sox(RawFormat(44100, 1) + (dir / "flat.raw") + " " + path));
    ResourceRef<Sound_c> s = device->LoadSound(path.c_str(), false, false);
    ResourceRef<AudioGroup_c> group = device->CreateGroup("Half", 0.5f);
    PlayParams_s p;
    p.sound = s;
    p.group = group;
    p.volume = 0.8f;
    Play(p);
    const std::vector<f32> out = Render(1000);
    // 0.5 x pan 0.5 x (0.8 in the channel volume) x (the group's 0.5 in the matrix)
    EXPECT_NEAR(out[2 * 600], 0.5f * 0.5f * 0.8f * 0.5f, 1e-6);
    EXPECT_NEAR(out[2 * 600 + 1], 0.5f * 0.5f * 0.8f * 0.5f, 1e-6);
}

TEST_F(VoiceTest, VoicesThatGetNoSourceVoiceGoBackToFree) {
    ResourceRef<Sound_c> s = Wav(1, 1.0);
    // A limit of 0 leaves no source voices, so every voice fails to start.
    device->GetMixer()->SetSourceVoiceLimit(0);
    PlayParams_s p;
    p.sound = s;
    for (int i = 0; i < 64; ++i) ASSERT_NE(device->PlaySound(p), nullptr) << i;
    // The device has 64 voices, and all are reserved, so the 65th play returns null.
    EXPECT_EQ(device->PlaySound(p), nullptr);  // all 64 reserved
    device->Update(0.016f);
    device->Tick();  // each Play finds no source and ends; the same tick frees the voice
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(device->GetVoice(i)->GetState(), kVoiceFree);
        EXPECT_EQ(device->GetVoice(i)->GetPlatformVoice(), nullptr);
    }
    // With the limit lifted again, a freed voice can be played at once.
    device->GetMixer()->SetSourceVoiceLimit(0xFFFFFFFFu);
    Voice_c* v = Play(p);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetState(), kVoicePlaying);
}

}  // namespace
}  // namespace orm
