// The mix as it comes out: SDL's disk driver captures the output, sox measures
// the reference files and the captured pieces.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "audio_test_util.h"
#include "engine/audio/audio_output.h"
#include "engine/audio/mixer/mixer.h"
#include "engine/audio/mixer_audio_device.h"
#include "engine/audio/mixer_buses.h"

namespace orm {
namespace {

using namespace audiotest;

// One 16-bit channel: 2 bytes per frame and rate * 2 bytes per second.
WaveFormat_s MonoFormat(u32 rate) {
    WaveFormat_s f;
    f.channels = 1;
    f.samplesPerSec = rate;
    f.blockAlign = 2;
    f.avgBytesPerSec = rate * 2;
    return f;
}

// A looping source voice of the raw mono file, sending to the destination.
MixSourceVoice_c* LoopingVoice(Mixer_c& mixer, MixVoice_c* destination, const std::string& samples, u32 rate) {
    const MixSend_s send{0, destination};
    // The voice uses the filter flag and a frequency ratio of at most 2.0.
    MixSourceVoice_c* v = mixer.CreateSourceVoice(MonoFormat(rate), kMixVoiceUseFilter, 2.0f, nullptr, &send, 1);
    if (!v) return nullptr;
    MixBuffer_s b;
    b.audioBytes = static_cast<u32>(samples.size());
    b.audioData = reinterpret_cast<const u8*>(samples.data());
    // Looping forever means the capture never runs out of tone; the voice reads from the caller's
    // string, which must stay alive while it plays.
    b.loopCount = kMixLoopInfinite;
    v->SubmitSourceBuffer(b);
    return v;
}

TEST(SoundOutput, ASineOnOneVoiceComesOutAtTheLevelAndPitchSoxGives) {
    TempDir dir;
    struct Case {
        u32 rate;
        f32 ratio;
    };
    for (const Case& c : {Case{44100, 1.0f}, Case{22050, 1.0f}, Case{22050, 2.0f}}) {
        const std::string sine = dir / ("sine" + std::to_string(c.rate) + ".raw");
        // sox makes 2 s of a 500 Hz sine at volume 0.8, and its RMS at volume 0.5 is what each
        // channel should carry with the 0.5 matrix below.
        ASSERT_TRUE(Sox("-n " + RawFormat(c.rate, 1) + sine + " synth 2 sine 500 vol 0.8"));
        const double expected = SoxRms(RawFormat(c.rate, 1) + sine, "vol 0.5");
        const std::string samples = ReadHostFile(sine);
        const std::string capture = dir / "capture.raw";
        // A delay of 2 ms lets the disk capture fill faster than real time.
        CaptureTo(capture, 2);
        Mixer_c mixer;
        MixMasterVoice_c* master = mixer.CreateMasteringVoice(2, 44100, nullptr);
        MixSourceVoice_c* v = LoopingVoice(mixer, master, samples, c.rate);
        ASSERT_NE(v, nullptr);
        const f32 matrix[2] = {0.5f, 0.5f};
        ASSERT_TRUE(v->SetOutputMatrix(master, 1, 2, matrix));
        v->SetFrequencyRatio(c.ratio);
        v->Start();
        AudioOutput_c* output = OpenAudioOutput(&mixer, 44100, 2);
        ASSERT_NE(output, nullptr);
        // 88200 stereo frames are 2 s at 44100, which is 352800 bytes of file.
        const bool captured = WaitForFrames(capture, 88200);
        // Deleting the output ends the capture before the file is read.
        delete output;
        ASSERT_TRUE(captured);
        // SDL writes silence until the device is unpaused: measure from the tone's start.
        const std::vector<i16> out = ReadSamples(capture);
        // Measuring starts 2000 frames after the first frame louder than the default level of 64,
        // so it begins inside the steady tone.
        const size_t from = Audible(out, 2).first + 2000;
        ASSERT_LE(from + 35280, out.size() / 2);
        for (int ch = 0; ch < 2; ++ch) {
            // 0.8 s at 500 Hz is 400 cycles, and 800 at a ratio of 2.
            const auto x = Channel(out, 2, ch, from, from + 35280);  // 0.8 s: a whole number of cycles
            EXPECT_NEAR(Rms(x), expected, expected * 0.01) << c.rate << " " << c.ratio << " channel " << ch;
            EXPECT_NEAR(ToneFrequency(x, 44100), 500.0 * c.ratio, 5.0 * c.ratio) << c.rate << " " << c.ratio;
        }
    }
}

// The device as the game starts it, without output: the test ticks and mixes.
class StartupBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = new MixerAudioDevice_c(MixerDeviceOptions_s{false, false});
        // The device is started without any sound output, so mixing happens only when the test
        // renders.
        ASSERT_TRUE(device->Init(AudioSettings_s{}));
        FilterBusParams_s p;
        p.name = "Filter";
        p.kind = kAudioLowPass;
        p.volume = 1.0f;
        p.frequency = 5000.0f;
        p.oneOverQ = 0.667f;
        // The filter bus, with id 27, is a low-pass at 5000 Hz.
        bus = device->CreateFilterBus(27, p);
        // The connection is only queued here; the Step below is what carries it out.
        bus->QueueConnect(kMasterBusId, 1);
        Step();
    }
    void TearDown() override {
        bus.Reset();
        delete device;
    }
    // Update and then Tick: as the queue test shows, a queued change is swapped in by Update and
    // takes effect only after Tick.
    void Step() {
        device->Update(0.016f);
        device->Tick();
    }
    Mixer_c& Mix() { return *device->GetMixer(); }
    MixVoice_c* Master() { return device->GetMasterBus()->GetPlatformVoice(); }
    std::vector<f32> Render(u32 frames) {
        std::vector<f32> out(frames * 2);
        Mix().RenderFloat(out.data(), frames);
        return out;
    }
    // The RMS of a tone played straight to the master and through the bus.
    double Level(double hz, bool throughBus) {
        // Each call makes its own 1 s tone at volume 0.5 and loops it into either the bus or the
        // master.
        TempDir dir;
        const std::string tone = dir / "tone.raw";
        EXPECT_TRUE(Sox("-n " + RawFormat(44100, 1) + tone + " synth 1 sine " + std::to_string(hz) + " vol 0.5"));
        const std::string samples = ReadHostFile(tone);
        MixSourceVoice_c* v = LoopingVoice(Mix(), throughBus ? bus->GetPlatformVoice() : Master(), samples, 44100);
        v->Start();
        const std::vector<f32> out = Render(44100);
        // Destroying the voice leaves the next call to measure only its own tone.
        v->DestroyVoice();
        // Measuring starts at frame 4410 (0.1 s), past the filter's start.
        return Rms(Channel(out, 2, 0, 4410));
    }

    MixerAudioDevice_c* device = nullptr;
    ResourceRef<FilterBus_c> bus;
};

TEST_F(StartupBusTest, TheLowPassBusCutsHighTonesAndPassesLowOnes) {
    // These are level ratios in dB through the bus: 10 kHz must drop by at least 6 dB through the
    // 5 kHz low-pass, while 200 Hz stays within 0.5 dB.
    const double high = Db(Level(10000.0, true) / Level(10000.0, false));
    const double low = Db(Level(200.0, true) / Level(200.0, false));
    EXPECT_LE(high, -6.0);
    EXPECT_NEAR(low, 0.0, 0.5);
}

TEST_F(StartupBusTest, QueueFilterHalvesTheOutputFromTheNextExecutedBuffer) {
    TempDir dir;
    const std::string tone = dir / "tone.raw";
    ASSERT_TRUE(Sox("-n " + RawFormat(44100, 1) + tone + " synth 1 sine 300 vol 0.5"));
    const std::string samples = ReadHostFile(tone);
    MixSourceVoice_c* v = LoopingVoice(Mix(), bus->GetPlatformVoice(), samples, 44100);
    v->Start();
    // The reference level is measured from 0.1 s on, once the filter has settled.
    const double before = Rms(Channel(Render(22050), 2, 0, 2205));
    bus->QueueFilter(0.5f, 5000.0f, 0.667f);
    EXPECT_NEAR(Rms(Channel(Render(22050), 2, 0)), before, before * 0.01);  // written, not yet run
    device->Update(0.016f);
    EXPECT_NEAR(Rms(Channel(Render(22050), 2, 0)), before, before * 0.01);  // swapped, not yet run
    device->Tick();
    const std::vector<f32> after = Render(22050);
    // The first kMixMaxQuantum frames are skipped, where the change may not yet have taken hold;
    // after them both channels must sit at half the level.
    EXPECT_NEAR(Rms(Channel(after, 2, 0, kMixMaxQuantum)), before * 0.5, before * 0.005);
    EXPECT_NEAR(Rms(Channel(after, 2, 1, kMixMaxQuantum)), before * 0.5, before * 0.005);
}

// The hook lambda captures nothing, so it reports what it saw through these globals.
std::atomic<u32> g_tapFrames{0};
std::atomic<u32> g_tapShape{0};
f32 g_tapFirst = 0.0f;

TEST_F(StartupBusTest, TheTapHookSeesEveryMixedBlockUnchanged) {
    device->SetTapHook([](void* samples, u32 frames, u32 channels, u32 bytesPerSample) {
        if (g_tapFrames == 0) g_tapFirst = static_cast<f32*>(samples)[0];
        g_tapFrames += frames;
        // The channel count and sample size are packed as channels * 100 + bytes, so stereo 4-byte
        // floats give 204.
        g_tapShape = channels * 100 + bytesPerSample;
    });
    std::string samples(2000, '\0');
    samples[0] = 0;
    // The bytes are little-endian, so the first sample is 0x4000, which is 16384 / 32768 = 0.5 of
    // full scale.
    samples[1] = 0x40;  // 0.5 full scale in the first sample
    const MixSend_s send{0, Master()};
    MixSourceVoice_c* v = Mix().CreateSourceVoice(MonoFormat(44100), 0, 2.0f, nullptr, &send, 1);
    MixBuffer_s b;
    b.audioBytes = static_cast<u32>(samples.size());
    b.audioData = reinterpret_cast<const u8*>(samples.data());
    v->SubmitSourceBuffer(b);
    v->Start();
    const std::vector<f32> out = Render(1500);
    // The hook saw exactly the 1500 rendered frames, and its first sample equals the first output
    // sample.
    EXPECT_EQ(g_tapFrames, 1500u);
    EXPECT_EQ(g_tapShape, 204u);
    EXPECT_EQ(g_tapFirst, 0.5f);
    EXPECT_EQ(out[0], 0.5f);
    device->SetTapHook(nullptr);
    // With the hook removed, rendering 100 more frames leaves the count at 1500.
    Render(100);
    EXPECT_EQ(g_tapFrames, 1500u);
}

TEST(SoundOutput, AnImpulseThroughAReverbBusIsHeardDryThenAsATailThatFollowsTheDecayTime) {
    TempDir dir;
    std::string impulse(2 * 4410, '\0');
    impulse[0] = static_cast<char>(0xFF);
    // The bytes are little-endian, so 0xFF then 0x7F make 32767.
    impulse[1] = 0x7F;  // one full-scale sample, then 0.1 s of silence
    struct Piece {
        double dry, early, late;
    };
    auto run = [&](f32 decay) {
        const std::string capture = dir / ("reverb" + std::to_string(decay) + ".raw");
        CaptureTo(capture, 2);
        AudioDevice_c* device = MixerAudioDevice_c::Create(AudioSettings_s{});
        EXPECT_NE(device, nullptr);
        Piece piece{};
        if (!device) return piece;
        auto* mixerDevice = static_cast<MixerAudioDevice_c*>(device);
        ReverbBusParams_s p;
        p.name = "Hall";
        p.reverb.room = 0.0f;
        p.reverb.decayTime = decay;
        p.reverb.decayHFRatio = 1.0f;
        p.reverb.reflections = -10000.0f;
        p.reverb.reverb = 0.0f;
        ResourceRef<ReverbBus_c> reverb = device->CreateReverbBus(40, p);
        Mixer_c& mixer = *mixerDevice->GetMixer();
        MixVoice_c* master = device->GetMasterBus()->GetPlatformVoice();
        // Both sends use the filter flag: one goes dry to the master, the other into the reverb
        // bus.
        const MixSend_s sends[2] = {{kMixSendUseFilter, master}, {kMixSendUseFilter, reverb->GetPlatformVoice()}};
        WaveFormat_s f = MonoFormat(44100);
        MixSourceVoice_c* v = mixer.CreateSourceVoice(f, 0, 2.0f, nullptr, sends, 2);
        MixBuffer_s b;
        b.audioBytes = static_cast<u32>(impulse.size());
        b.audioData = reinterpret_cast<const u8*>(impulse.data());
        v->SubmitSourceBuffer(b);
        v->Start();
        // 2.5 s from the impulse on hold every piece measured below.
        const bool captured = WaitForFramesAfterSound(capture, 16000, 44100 * 26 / 10);
        // The bus is released and the device shut down before the file is read, so the capture
        // stops growing.
        reverb.Reset();
        device->Shutdown();
        delete device;
        EXPECT_TRUE(captured);
        // Pieces after the impulse: the impulse itself, 0.2-0.5 s and 1.5-2.5 s.
        const std::vector<i16> out = ReadSamples(capture);
        const size_t at = Audible(out, 2, 16000).first;
        const std::string trimmed = dir / "from_impulse.raw";
        // A stereo 16-bit frame is 4 bytes, so cutting at * 4 bytes makes the file start at the
        // impulse.
        WriteHostFile(trimmed, ReadHostFile(capture).substr(at * 4));
        // sox's trim takes a start and a length: 0.0001 s is about 4 frames of dry impulse, 0.3 s
        // from 0.2 s, and 1 s from 1.5 s.
        piece.dry = SoxRms(RawFormat(44100, 2) + trimmed, "trim 0 0.0001");
        piece.early = SoxRms(RawFormat(44100, 2) + trimmed, "trim 0.2 0.3");
        piece.late = SoxRms(RawFormat(44100, 2) + trimmed, "trim 1.5 1");
        return piece;
    };
    const Piece shortTail = run(0.5f);
    const Piece longTail = run(4.0f);
    EXPECT_GT(shortTail.dry, 0.1);  // the dry impulse through the master
    EXPECT_GT(longTail.dry, 0.1);
    EXPECT_GT(shortTail.early, 1e-4);  // a wet tail follows
    EXPECT_GT(longTail.early, 1e-4);
    // 60 dB down after the decay time: 0.5 s is gone by 1.5 s, 4 s is some 25 dB down.
    EXPECT_LT(shortTail.late, shortTail.early * 0.001);
    EXPECT_GT(longTail.late, longTail.early * 0.02);
    EXPECT_GT(longTail.late, shortTail.late * 100.0);
}

}  // namespace
}  // namespace orm
