// Streamed Ogg music: request by request with the streaming thread's step run
// by hand, and whole tracks through the running device captured by SDL's disk
// driver against oggdec.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio_test_util.h"
#include "engine/audio/codec_streamer.h"
#include "engine/audio/mixer/mixer.h"
#include "engine/audio/mixer_audio_device.h"

namespace orm {
namespace {

using namespace audiotest;

// An oggenc tone of the length, and oggdec's samples of it.
std::string MakeOgg(const TempDir& dir, const std::string& name, double seconds, int channels, std::string* decoded) {
    const std::string wav = dir / (name + ".wav"), ogg = dir / (name + ".ogg");
    Sox("-n -r 44100 -c " + std::to_string(channels) + " -b 16 " + wav + " synth " + std::to_string(seconds) +
        " sine 440 sine 660 vol 0.5");
    OggEnc(wav, ogg);
    if (decoded) *decoded = Shell("oggdec -Q -R -b 16 -e 0 -s 1 -o - " + ogg + " 2>/dev/null");
    return ogg;
}

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = new MixerAudioDevice_c(MixerDeviceOptions_s{false, false});
        ASSERT_TRUE(device->Init(AudioSettings_s{}));
        Step();
    }
    void TearDown() override {
        device->Shutdown();
        delete device;
    }
    void Step() {
        device->Update(0.016f);
        device->Tick();
    }
    Voice_c* Play(const std::string& ogg, bool paused) {
        PlayParams_s p;
        p.sound = device->LoadSound(ogg.c_str(), true, false);
        p.startPaused = paused ? 1 : 0;
        EXPECT_TRUE(p.sound);
        Voice_c* v = device->PlaySound(p);
        Step();
        return v;
    }
    // The streaming thread's work, one request.
    bool Serve() { return device->ServeStreamRequest(0) == 1; }

    TempDir dir;
    MixerAudioDevice_c* device = nullptr;
};

TEST_F(StreamTest, APreparedStreamWaitsReadyUntilResumed) {
    const std::string ogg = MakeOgg(dir, "music", 1.0, 2, nullptr);
    Voice_c* v = Play(ogg, true);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetState(), kVoiceStarting);
    EXPECT_EQ(v->GetStreamer()->GetPendingRequests(), 2);
    ASSERT_TRUE(Serve());
    device->Tick();
    EXPECT_EQ(v->GetState(), kVoiceStarting);  // one buffer is not enough
    ASSERT_TRUE(Serve());
    EXPECT_FALSE(Serve());
    device->Tick();
    EXPECT_EQ(v->GetState(), kVoiceReady);
    for (int i = 0; i < 5; ++i) device->Tick();
    EXPECT_EQ(v->GetState(), kVoiceReady);
    v->QueueResume();
    Step();
    EXPECT_EQ(v->GetState(), kVoicePlaying);
}

TEST_F(StreamTest, AStoppedStreamFreesOnlyAfterItsRequestsAreHandedOver) {
    const std::string ogg = MakeOgg(dir, "music", 1.0, 2, nullptr);
    Voice_c* v = Play(ogg, false);
    ASSERT_EQ(v->GetStreamer()->GetPendingRequests(), 2);
    v->QueueStop();
    Step();  // stopped, then ending in the same tick
    EXPECT_EQ(v->GetState(), kVoiceEnding);
    device->Tick();
    EXPECT_EQ(v->GetState(), kVoiceEnding);
    ASSERT_TRUE(Serve());
    device->Tick();
    EXPECT_EQ(v->GetState(), kVoiceEnding);
    ASSERT_TRUE(Serve());
    device->Tick();
    EXPECT_EQ(v->GetState(), kVoiceFree);
    EXPECT_EQ(v->GetStreamer(), nullptr);
}

TEST_F(StreamTest, AKilledStreamKeepsItsStreamerUntilTheRequestsAreHandedOver) {
    const std::string ogg = MakeOgg(dir, "music", 1.0, 2, nullptr);
    Voice_c* v = Play(ogg, false);
    Codec_c* codec = v->GetSound()->GetCodec();
    ResourceRef<Sound_c> sound(v->GetSound());
    EXPECT_EQ(codec->GetUserCount(), 1);
    device->GetWriteBuffer()->WriteWord(kAudioCmdKill);
    device->GetWriteBuffer()->WritePointer(v);
    Step();
    EXPECT_EQ(v->GetState(), kVoiceKilled);
    EXPECT_EQ(codec->GetUserCount(), 1);  // the streamer lives on
    ASSERT_TRUE(Serve());
    ASSERT_TRUE(Serve());
    device->Tick();
    EXPECT_EQ(codec->GetUserCount(), 0);
    EXPECT_EQ(device->AllocateVoice(nullptr), device->GetVoice(1));  // a killed voice is never reused
}

TEST_F(StreamTest, AStreamShorterThanOneBufferPlaysWhole) {
    std::string decoded;
    const std::string ogg = MakeOgg(dir, "blip", 0.1, 2, &decoded);
    ASSERT_LT(decoded.size(), Codec_c::kStreamBufferSize);
    Voice_c* v = Play(ogg, false);
    ASSERT_TRUE(Serve());
    device->Tick();
    EXPECT_EQ(v->GetState(), kVoicePlaying);  // the short first fill is the whole stream
    ASSERT_TRUE(Serve());
    std::vector<f32> out(2 * 8192);
    device->GetMixer()->RenderFloat(out.data(), 8192);
    device->Tick();
    EXPECT_EQ(v->GetState(), kVoiceEnding);
    device->Tick();
    EXPECT_EQ(v->GetState(), kVoiceFree);
    const std::vector<i16> samples = ToSamples(decoded);
    const size_t frames = samples.size() / 2;
    for (int ch = 0; ch < 2; ++ch) {
        const double expected = Rms(Channel(samples, 2, ch)) * 0.5;
        EXPECT_NEAR(Rms(Channel(out, 2, ch, 0, frames)), expected, expected * 0.01);
        EXPECT_LT(Rms(Channel(out, 2, ch, frames)), 1e-6);
    }
}

// The running device with its threads, captured by the disk driver; the test is
// the main thread and swaps the command buffers every 16 ms.
// The driver takes each 23 ms block every 50 ms, so that a loaded machine's
// streaming thread keeps ahead of it.
void PlayToTheEnd(const std::string& ogg, const std::string& capture) {
    CaptureTo(capture, 50);
    AudioDevice_c* device = MixerAudioDevice_c::Create(AudioSettings_s{});
    ASSERT_NE(device, nullptr);
    PlayParams_s p;
    p.sound = device->LoadSound(ogg.c_str(), true, false);
    ASSERT_TRUE(p.sound);
    Voice_c* v = device->PlaySound(p);
    p = PlayParams_s{};
    ASSERT_NE(v, nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (v->GetState() != kVoiceFree && std::chrono::steady_clock::now() < until) {
        device->Update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_EQ(v->GetState(), kVoiceFree);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    device->Shutdown();
    delete device;
}

// The track is heard for its length, each channel at oggdec's level x 0.5 (pan 0).
void ExpectWholeTrack(double seconds) {
    TempDir dir;
    std::string decoded;
    const std::string ogg = MakeOgg(dir, "track", seconds, 2, &decoded);
    const std::string capture = dir / "capture.raw";
    PlayToTheEnd(ogg, capture);
    const std::vector<i16> out = ReadSamples(capture);
    const auto [first, last] = Audible(out, 2);
    ASSERT_LT(first, last);
    EXPECT_NEAR((last - first) / 44100.0, seconds, 0.02);
    const std::vector<i16> reference = ToSamples(decoded);
    for (int ch = 0; ch < 2; ++ch) {
        const double expected = Rms(Channel(reference, 2, ch)) * 0.5;
        const double got = Rms(Channel(out, 2, ch, first, first + reference.size() / 2));
        EXPECT_NEAR(got, expected, expected * 0.01) << "channel " << ch;
    }
}

TEST(StreamOutput, AThreeSecondTrackStreamsWholeAtItsLevel) { ExpectWholeTrack(3.0); }

TEST(StreamOutput, ATrackShorterThanOneBufferIsHeard) { ExpectWholeTrack(0.1); }

}  // namespace
}  // namespace orm
