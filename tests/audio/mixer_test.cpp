/*
 * Tests Mixer_c directly: SetUp builds a stereo 44100 Hz master, each test creates source or
 * submix voices that send to it, submits 16-bit buffers and renders a number of frames into
 * interleaved left/right samples, then checks them sample by sample or by RMS and zero-crossing
 * pitch. Format, Sine and Buffer build the inputs, and Events records the callbacks a voice makes.
 * Each TEST_F gets a fresh mixer and master, so voices from one test never reach another. The
 * sample vectors belong to the test and stay alive while the mixer renders from them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audio_test_util.h"
#include "engine/audio/mixer/mixer.h"

namespace orm {
namespace {

using audiotest::Channel;
using audiotest::Rms;
using audiotest::ToneFrequency;

// Fills only the channel count, rate and the 16-bit frame sizes, so bitsPerSample keeps
// WaveFormat_s's own value unless a test changes it. For example, 2 channels at 44100 give
// blockAlign 4 and avgBytesPerSec 176400.
WaveFormat_s Format(u16 channels, u32 rate) {
    WaveFormat_s f;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.blockAlign = static_cast<u16>(channels * 2);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

// Gives rate * seconds samples, scaled to amplitude * 32767 and rounded; 500 Hz at 22050 for 2 s
// is 44100 samples of 44.1 per cycle.
std::vector<i16> Sine(double hz, u32 rate, double seconds, double amplitude) {
    std::vector<i16> s(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<i16>(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * hz * i / rate)));
    return s;
}

// The descriptor only points at s's data, two bytes per sample, so s must outlive the voice's use
// of it; channels is not used.
MixBuffer_s Buffer(const std::vector<i16>& s, u16 channels = 1) {
    MixBuffer_s b;
    b.audioBytes = static_cast<u32>(s.size() * 2);
    b.audioData = reinterpret_cast<const u8*>(s.data());
    (void)channels;
    return b;
}

// Keeps the contexts of ended buffers in the order they end, plus the number of stream ends.
struct Events : MixVoiceCallback_i {
    std::vector<intptr_t> ends;
    int streamEnds = 0;
    void OnBufferEnd(void* context) override { ends.push_back(reinterpret_cast<intptr_t>(context)); }
    void OnStreamEnd() override { ++streamEnds; }
};

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { master = mixer.CreateMasteringVoice(2, 44100, nullptr); }
    MixSourceVoice_c* Source(u16 channels, u32 rate, MixVoiceCallback_i* cb = nullptr, u32 flags = 0) {
        const MixSend_s send{0, master};
        // Each source voice allows a frequency ratio of at most 2.0, which the clamping check
        // further down relies on.
        return mixer.CreateSourceVoice(Format(channels, rate), flags, 2.0f, cb, &send, 1);
    }
    // Two samples per frame, because the master is stereo.
    std::vector<i16> Render(u32 frames) {
        std::vector<i16> out(frames * 2);
        mixer.Render(out.data(), frames);
        return out;
    }
    Mixer_c mixer;
    MixMasterVoice_c* master = nullptr;
};

TEST_F(MixerTest, AtTheSourceRateSamplesPassThroughExactly) {
    std::vector<i16> s(3000);
    // Multiplying by 7919 modulo 65536 spreads the values over the whole signed range, so an exact
    // match covers many sample values.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<i16>((i * 7919) % 65536 - 32768);
    MixSourceVoice_c* v = Source(1, 44100);
    ASSERT_NE(v, nullptr);
    const f32 matrix[2] = {1.0f, 0.5f};
    ASSERT_TRUE(v->SetOutputMatrix(master, 1, 2, matrix));
    ASSERT_TRUE(v->SubmitSourceBuffer(Buffer(s)));
    ASSERT_TRUE(v->Start());
    const std::vector<i16> out = Render(3000);
    for (size_t i = 0; i < s.size(); ++i) {
        ASSERT_EQ(out[2 * i], s[i]) << i;
        // Halving an odd sample gives x.5, so either rounding is within 0.51.
        ASSERT_NEAR(out[2 * i + 1], s[i] / 2.0, 0.51) << i;
    }
}

TEST_F(MixerTest, ResamplingKeepsPitchAndLevelAndTheRatioScalesThePitch) {
    struct Case {
        u32 rate;
        f32 ratio;
        double expectedHz;
    };
    // The sine is always 500 Hz at its own rate, so a resampled source must still give 500 Hz at
    // 44100, and the ratio scales it: 1.37 * 500 = 685 Hz.
    for (const Case& c : {Case{22050, 1.0f, 500.0}, Case{48000, 1.0f, 500.0}, Case{22050, 2.0f, 1000.0},
                          Case{44100, 0.5f, 250.0}, Case{11025, 1.37f, 685.0}}) {
        const std::vector<i16> s = Sine(500.0, c.rate, 2.0, 0.5);
        MixSourceVoice_c* v = Source(1, c.rate);
        MixBuffer_s b = Buffer(s);
        // Looping forever keeps the tone going through all 44100 rendered frames.
        b.loopCount = kMixLoopInfinite;
        ASSERT_TRUE(v->SubmitSourceBuffer(b));
        ASSERT_TRUE(v->SetFrequencyRatio(c.ratio));
        v->Start();
        const std::vector<i16> out = Render(44100);
        // The first 1000 frames are skipped, so the start of resampling does not enter the
        // measures.
        const auto left = Channel(out, 2, 0, 1000);
        EXPECT_NEAR(ToneFrequency(left, 44100), c.expectedHz, c.expectedHz * 0.002) << c.rate << " " << c.ratio;
        // A sine of amplitude 0.5 has RMS 0.5 / sqrt(2), about 0.354, so the default matrix puts
        // the mono source on the left at unity.
        EXPECT_NEAR(Rms(left), 0.5 / std::sqrt(2.0), 0.005) << c.rate << " " << c.ratio;
        // Destroying the voice leaves the next case's voice alone on the master.
        v->DestroyVoice();
    }
}

TEST_F(MixerTest, PlayAndLoopRegionsAndBufferEndsFollowTheQueue) {
    std::vector<i16> a(10), b(4);
    for (int i = 0; i < 10; ++i) a[i] = static_cast<i16>(100 * (i + 1));
    for (int i = 0; i < 4; ++i) b[i] = static_cast<i16>(-100 * (i + 1));
    Events events;
    MixSourceVoice_c* v = Source(1, 44100, &events);
    const f32 matrix[2] = {1.0f, 0.0f};
    v->SetOutputMatrix(master, 1, 2, matrix);
    MixBuffer_s first = Buffer(a);
    first.playBegin = 2;
    first.playLength = 6;  // frames 2..7
    first.loopBegin = 4;
    first.loopLength = 2;  // frames 4..5
    // The loop region plays twice more after its first pass, which is why frames 4 and 5 (500,
    // 600) appear three times in the expected output.
    first.loopCount = 2;
    first.context = reinterpret_cast<void*>(1);
    MixBuffer_s second = Buffer(b);
    second.flags = kMixEndOfStream;
    second.context = reinterpret_cast<void*>(2);
    ASSERT_TRUE(v->SubmitSourceBuffer(first));
    ASSERT_TRUE(v->SubmitSourceBuffer(second));
    EXPECT_EQ(v->GetState().buffersQueued, 2u);
    v->Start();
    const std::vector<i16> out = Render(20);
    // Frames 2..7 with the loop give 10 samples, the second buffer gives 4 more, and the end of
    // stream leaves the last 6 frames silent.
    const std::vector<int> expected = {300, 400, 500, 600, 500, 600, 500, 600, 700, 800, -100, -200, -300, -400, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(out[2 * i], expected[i]) << i;
    EXPECT_EQ(events.ends, (std::vector<intptr_t>{1, 2}));
    EXPECT_EQ(events.streamEnds, 1);
    EXPECT_EQ(v->GetState().buffersQueued, 0u);
    // All 20 rendered frames count as played, the silent ones after the end of stream included.
    EXPECT_EQ(v->GetState().samplesPlayed, 20u);
}

TEST_F(MixerTest, StopKeepsThePositionAndFlushEmptiesAStoppedVoice) {
    std::vector<i16> s(4000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<i16>(i);
    Events events;
    MixSourceVoice_c* v = Source(1, 44100, &events);
    const f32 matrix[2] = {1.0f, 1.0f};
    v->SetOutputMatrix(master, 1, 2, matrix);
    MixBuffer_s b = Buffer(s);
    b.context = reinterpret_cast<void*>(7);
    v->SubmitSourceBuffer(b);
    v->Start();
    // Sample i holds the value i, so the value heard after a restart shows how far playback has
    // got.
    Render(1000);
    v->Stop();
    // A stopped voice renders silence and does not move on: after restarting, the next frame is
    // sample 1000.
    EXPECT_EQ(Render(500)[0], 0);
    v->Start();
    EXPECT_EQ(Render(1)[0], 1000);
    // A started voice keeps the buffer it plays.
    v->SubmitSourceBuffer(b);
    // Flushing a started voice drops only the second, queued copy and reports its end with context
    // 7; the playing buffer stays.
    v->FlushSourceBuffers();
    EXPECT_EQ(v->GetState().buffersQueued, 1u);
    EXPECT_EQ(events.ends, (std::vector<intptr_t>{7}));
    v->Stop();
    // Once stopped, a flush also drops the playing buffer, giving a second end with context 7.
    v->FlushSourceBuffers();
    EXPECT_EQ(v->GetState().buffersQueued, 0u);
    EXPECT_EQ(events.ends, (std::vector<intptr_t>{7, 7}));
    v->Start();
    EXPECT_EQ(Render(10), std::vector<i16>(20, 0));
}

TEST_F(MixerTest, BadFormatsBuffersAndValuesAreRefusedAndNothingNonFiniteIsHeard) {
    const MixSend_s send{0, master};
    WaveFormat_s eight = Format(1, 44100);
    eight.bitsPerSample = 8;
    WaveFormat_s badAlign = Format(2, 44100);
    badAlign.blockAlign = 2;
    // Refused: 8 bits per sample, a blockAlign of 2 with two 16-bit channels, 3 or 0 channels, and
    // the rates 999 and 200001.
    for (const WaveFormat_s& f : {eight, badAlign, Format(3, 44100), Format(0, 44100), Format(1, 999), Format(1, 200001)})
        EXPECT_EQ(mixer.CreateSourceVoice(f, 0, 2.0f, nullptr, &send, 1), nullptr) << f.channels << " " << f.samplesPerSec;

    std::vector<i16> s(100, 1000);
    MixSourceVoice_c* v = Source(1, 44100, nullptr, kMixVoiceUseFilter);
    // Applies one change to an otherwise valid 100-sample buffer and is true when the submission
    // is refused.
    auto bad = [&](auto change) {
        MixBuffer_s b = Buffer(s);
        change(b);
        return !v->SubmitSourceBuffer(b);
    };
    // With 100 frames: a start at 100 is past the end, 50 + 51 runs one frame over, a loop count
    // of 300 is refused, a loop start of 100 is out of range, an 11-frame loop does not fit a
    // 10-frame play region, 1 byte is not a whole frame, and the data is null.
    EXPECT_TRUE(bad([](MixBuffer_s& b) { b.playBegin = 100; }));
    EXPECT_TRUE(bad([](MixBuffer_s& b) { b.playBegin = 50; b.playLength = 51; }));
    EXPECT_TRUE(bad([](MixBuffer_s& b) { b.loopCount = 300; }));
    EXPECT_TRUE(bad([](MixBuffer_s& b) { b.loopCount = 1; b.loopBegin = 100; }));
    EXPECT_TRUE(bad([](MixBuffer_s& b) { b.playLength = 10; b.loopCount = 1; b.loopBegin = 0; b.loopLength = 11; }));
    EXPECT_TRUE(bad([](MixBuffer_s& b) { b.audioBytes = 1; }));
    EXPECT_TRUE(bad([](MixBuffer_s& b) { b.audioData = nullptr; }));

    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    EXPECT_FALSE(v->SetVolume(nan));
    EXPECT_FALSE(v->SetFrequencyRatio(inf));
    const f32 bad2[2] = {nan, 1.0f};
    EXPECT_FALSE(v->SetOutputMatrix(master, 1, 2, bad2));
    const f32 badVolumes[1] = {inf};
    EXPECT_FALSE(v->SetChannelVolumes(1, badVolumes));
    EXPECT_FALSE(v->SetFilterParameters({kMixLowPass, nan, 1.0f}));
    EXPECT_FALSE(v->SetFilterParameters({kMixLowPass, 0.5f, 0.0f}));
    EXPECT_FALSE(master->SetVolume(-inf));
    // Every refused value leaves the earlier one in place: volume 1, ratio 1 and filter frequency
    // 1.
    EXPECT_EQ(v->GetVolume(), 1.0f);
    EXPECT_EQ(v->GetFrequencyRatio(), 1.0f);
    EXPECT_EQ(v->GetFilterParameters().frequency, 1.0f);
    // An out-of-range ratio is accepted but clamped to the 2.0 given at creation.
    EXPECT_TRUE(v->SetFrequencyRatio(5.0f));
    EXPECT_EQ(v->GetFrequencyRatio(), 2.0f);  // the ratio given at creation is the most

    // The filter at its edge (F 1.0, one-over-q 1.5) stays bounded on loud noise.
    ASSERT_TRUE(v->SetFilterParameters({kMixBandPass, 1.0f, 1.5f}));
    std::vector<i16> noise(44100);
    u32 seed = 1;
    // A linear congruential generator started from seed 1 gives the same noise on each run, and
    // its top 16 bits give samples over the whole signed range.
    for (i16& x : noise) x = static_cast<i16>((seed = seed * 1664525u + 1013904223u) >> 16);
    MixBuffer_s b = Buffer(noise);
    b.loopCount = kMixLoopInfinite;
    ASSERT_TRUE(v->SubmitSourceBuffer(b));
    v->Start();
    // Four seconds are rendered as floats, and every value must be finite, with a peak below 8.
    std::vector<f32> out(44100 * 2 * 4);
    mixer.RenderFloat(out.data(), 44100 * 4);
    f32 peak = 0.0f;
    for (f32 x : out) {
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, std::fabs(x));
    }
    EXPECT_LT(peak, 8.0f);
}

TEST_F(MixerTest, ALowPassAtOneIsTransparentAndTheOutputSaturates) {
    // At amplitude 0.9 the peak is about 29490, so two copies reach about 58981, well past 32767.
    std::vector<i16> s = Sine(440.0, 44100, 0.1, 0.9);
    MixSourceVoice_c* a = Source(1, 44100, nullptr, kMixVoiceUseFilter);
    MixSourceVoice_c* b = Source(1, 44100);
    ASSERT_TRUE(a->SetFilterParameters({kMixLowPass, 1.0f, 0.2f}));
    const f32 left[2] = {1.0f, 0.0f}, right[2] = {0.0f, 1.0f};
    a->SetOutputMatrix(master, 1, 2, left);
    b->SetOutputMatrix(master, 1, 2, right);
    a->SubmitSourceBuffer(Buffer(s));
    b->SubmitSourceBuffer(Buffer(s));
    a->Start();
    b->Start();
    // A second copy on the right doubles a 0.9 sine past full scale.
    MixSourceVoice_c* c = Source(1, 44100);
    c->SetOutputMatrix(master, 1, 2, right);
    c->SubmitSourceBuffer(Buffer(s));
    c->Start();
    const std::vector<i16> out = Render(static_cast<u32>(s.size()));
    int clipped = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // The left channel holds only voice a, so a low-pass at frequency 1.0 must give back every
        // sample unchanged.
        ASSERT_EQ(out[2 * i], s[i]) << i;
        const int twice = 2 * s[i];
        // The right channel sums b and c and must equal 2 * s clamped to the 16-bit range, which
        // means it saturates instead of wrapping.
        ASSERT_EQ(out[2 * i + 1], std::clamp(twice, -32768, 32767)) << i;
        clipped += std::abs(twice) > 32767;
    }
    // More than 100 of the 4410 frames must actually reach the clamp, so the saturation is really
    // exercised.
    EXPECT_GT(clipped, 100);
}

TEST_F(MixerTest, SendsFollowProcessingStagesAndGoWithADestroyedVoice) {
    const MixSend_s toMaster{0, master};
    // The two submixes differ only in their fourth argument, 0 and 1, which the checks below show
    // acts as the processing stage.
    MixSubmixVoice_c* early = mixer.CreateSubmixVoice(2, 44100, 0, 0, &toMaster, 1, nullptr);
    MixSubmixVoice_c* late = mixer.CreateSubmixVoice(2, 44100, 0, 1, &toMaster, 1, nullptr);
    ASSERT_NE(early, nullptr);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(mixer.CreateSubmixVoice(2, 48000, 0, 0, &toMaster, 1, nullptr), nullptr);
    const MixSend_s toEarly{0, early}, toLate{0, late};
    // A voice may send only to a later stage: late to early and late to itself are refused, and
    // early to late is accepted.
    EXPECT_FALSE(late->SetOutputVoices(&toEarly, 1));
    EXPECT_FALSE(late->SetOutputVoices(&toLate, 1));
    EXPECT_TRUE(early->SetOutputVoices(&toLate, 1));
    MixSourceVoice_c* v = Source(1, 44100);
    ASSERT_TRUE(v->SetOutputVoices(&toEarly, 1));
    std::vector<i16> s(1000, 8000);
    v->SubmitSourceBuffer(Buffer(s));
    v->Start();
    // 8000 arrives unchanged after three hops at unity gain.
    EXPECT_EQ(Render(10)[0], 8000);  // source -> early -> late -> master, default matrices
    early->DestroyVoice();
    f32 level[2];
    // Destroying early removes the source's send to it, so the matrix query fails and the output
    // falls silent.
    EXPECT_FALSE(v->GetOutputMatrix(nullptr, 1, 2, level));
    EXPECT_EQ(Render(10)[0], 0);
}

}  // namespace
}  // namespace orm
