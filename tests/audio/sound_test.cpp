// Sounds and codecs against files made by standard tools: WAVs from sox and a
// Python struct script, Oggs from oggenc; the references come from sox and
// oggdec.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "audio_test_util.h"
#include "engine/audio/codec_streamer.h"
#include "engine/audio/mixer_audio_device.h"
#include "engine/audio/mixer_sound.h"
#include "engine/audio/mixer_voice.h"
#include "engine/core/resource.h"
#include "engine/file/file_system.h"
#include "engine/file/mount_manager.h"

namespace orm {
namespace {

using namespace audiotest;

// A sound loaded straight through its codec (no resource system).
ResourceRef<MixerSound_c> Load(const std::string& path, bool streamed = false) {
    auto sound = ResourceRef<MixerSound_c>::Adopt(new MixerSound_c());
    // Passing true goes through Load and gives a streamed sound with no decoded data; false goes
    // through LoadFile(path, false) and decodes the whole file. A failed load returns an empty
    // reference, so callers can test the result as a bool.
    if (!(streamed ? sound->Load(path.c_str()) : sound->LoadFile(path.c_str(), false))) return {};
    // BuildFormat runs only after a successful load; the WAV checks below read GetFormat from it.
    sound->BuildFormat();
    return sound;
}

// Copies the decoded sample bytes into a string, so that a whole sound can be compared with a
// tool's raw output in one equality check. Only in-memory sounds come here, because a streamed
// sound's GetData is null.
std::string Bytes(const Sound_c& sound) {
    return std::string(reinterpret_cast<const char*>(sound.GetData()), sound.GetDataSize());
}

// Options: -R for raw output, -b 16 for 16-bit, -e 0 for little-endian, -s 1 for signed, -o - for
// stdout. Stderr is dropped, so the string holds only sample bytes, in the same layout the codec
// produces.
std::string OggDec(const std::string& path) {
    return Shell("oggdec -Q -R -b 16 -e 0 -s 1 -o - " + path + " 2>/dev/null");
}

// Every byte a streamer gives until its stream ends (a short fill).
std::string Stream(CodecStreamer_c& s, size_t limit = 64 << 20) {
    std::string all;
    // A buffer of exactly one stream fill, so each Read asks for as much as the streamer hands out
    // at once.
    std::vector<u8> buffer(Codec_c::kStreamBufferSize);
    for (;;) {
        const u32 n = s.Read(buffer.data(), static_cast<u32>(buffer.size()));
        all.append(reinterpret_cast<const char*>(buffer.data()), n);
        // A read shorter than the buffer marks the end of the stream. The limit stops a streamer
        // that keeps returning full fills, such as a looping or damaged one; with 4 << 20 the loop
        // returns once more than 4 MiB are gathered.
        if (n < buffer.size() || all.size() > limit) return all;
    }
}

// The suite shares one temporary directory. make_wavs.py fills it once with the hand-made WAVs and
// their expected .raw samples, and each test then adds its own sox and oggenc files to it.
class SoundFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir();
        int status = -1;
        // Shell reports the script's exit status through the pointer, and the script's output is
        // printed if the status is not 0.
        const std::string out = Shell("python3 " TEST_SOURCE_DIR "/tests/audio/make_wavs.py " + dir->path(), &status);
        ASSERT_EQ(status, 0) << out;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // Joins a file name onto the suite directory through TempDir's operator/.
    static std::string P(const std::string& name) { return (*dir) / name; }
    static TempDir* dir;
};
TempDir* SoundFiles::dir = nullptr;

TEST_F(SoundFiles, WavsLoadToTheSamplesSoxReads) {
    for (int channels : {1, 2})
        for (int rate : {22050, 44100, 48000}) {
            // Six files in all: one for each pair of mono or stereo and 22050, 44100 or 48000 Hz.
            const std::string wav = P("sox" + std::to_string(channels) + "_" + std::to_string(rate) + ".wav");
            ASSERT_TRUE(Sox("-n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " + wav +
                            " synth 0.3 sine 300 sine 450 vol 0.7"));
            ResourceRef<MixerSound_c> s = Load(wav);
            ASSERT_TRUE(s) << wav;
            // sox converts the same file to raw signed 16-bit, so the loaded bytes must match it
            // exactly, byte for byte.
            EXPECT_EQ(Bytes(*s.Get()), Shell("sox " + wav + " -t raw -e signed -b 16 - 2>/dev/null")) << wav;
            EXPECT_EQ(s->GetChannels(), static_cast<u32>(channels));
            EXPECT_EQ(s->GetSampleRate(), static_cast<u32>(rate));
            // Frames are bytes / 2 / channels. For example, 0.3 s of stereo at 44100 Hz is 13230
            // frames, held in 52920 bytes.
            EXPECT_EQ(s->GetFrameCount(), s->GetDataSize() / 2 / channels);
            EXPECT_FALSE(s->IsStreamed());
            const WaveFormat_s& f = s->GetFormat();
            EXPECT_EQ(f.formatTag, 1);
            // blockAlign is the size of one frame, and avgBytesPerSec is rate x blockAlign: for
            // 48000 Hz stereo, 4 and 192000.
            EXPECT_EQ(f.blockAlign, channels * 2);
            EXPECT_EQ(f.avgBytesPerSec, static_cast<u32>(rate * channels * 2));
            EXPECT_EQ(f.bitsPerSample, 16);
        }
    // Hand-made layouts: a padded odd chunk first, an 18-byte format chunk
    // behind an upper-case extension, and a half frame at the end.
    for (const char* name : {"odd_chunk", "fmt18", "short_frame"}) {
        // Only fmt18 carries the upper-case .WAV extension, so it loads only if the extension
        // check ignores case.
        const std::string wav = P(name) + (std::string(name) == "fmt18" ? ".WAV" : ".wav");
        ResourceRef<MixerSound_c> s = Load(wav);
        ASSERT_TRUE(s) << name;
        // The expected samples for these files come from the .raw files that the setup script
        // writes.
        EXPECT_EQ(Bytes(*s.Get()), ReadHostFile(P(std::string(name) + ".raw"))) << name;
    }
}

TEST_F(SoundFiles, OggsDecodeToWhatOggdecGivesInMemoryAndAsStreamedFills) {
    for (int channels : {1, 2}) {
        const std::string wav = P("tone" + std::to_string(channels) + ".wav");
        const std::string ogg = P("tone" + std::to_string(channels) + ".ogg");
        ASSERT_TRUE(Sox("-n -r 44100 -c " + std::to_string(channels) + " -b 16 " + wav + " synth 1.3 sine 440 sine 660 vol 0.5"));
        ASSERT_TRUE(OggEnc(wav, ogg));
        const std::string expected = OggDec(ogg);
        // Guards against an empty or failed decode. 1.3 s of mono at 44100 Hz is 114660 bytes, so
        // both channel counts give more than 100000.
        ASSERT_GT(expected.size(), 100000u);

        ResourceRef<MixerSound_c> memory = Load(ogg);
        ASSERT_TRUE(memory);
        EXPECT_EQ(memory->GetChannels(), static_cast<u32>(channels));
        EXPECT_EQ(memory->GetSampleRate(), 44100u);
        // EXPECT_TRUE on ==, rather than EXPECT_EQ, keeps a mismatch from printing two strings of
        // over 100 KB.
        EXPECT_TRUE(Bytes(*memory.Get()) == expected) << channels;

        ResourceRef<MixerSound_c> streamed = Load(ogg, true);
        ASSERT_TRUE(streamed);
        EXPECT_TRUE(streamed->IsStreamed());
        EXPECT_EQ(streamed->GetData(), nullptr);
        // A streamed sound holds no samples, yet it reports the full decoded size.
        EXPECT_EQ(streamed->GetDataSize(), expected.size());
        // The streamer is built over the sound with a null first argument and reads it from start
        // to end.
        OGGStreamer_c streamer(nullptr, streamed.Get());
        ASSERT_TRUE(streamer.IsValid());
        EXPECT_TRUE(Stream(streamer) == expected) << channels;
    }
}

TEST_F(SoundFiles, ALoopingStreamRewindsInsideAFillWithoutSilence) {
    const std::string wav = P("loop.wav"), ogg = P("loop.ogg");
    ASSERT_TRUE(Sox("-n -r 44100 -c 2 -b 16 " + wav + " synth 0.5 sine 440 vol 0.5"));
    ASSERT_TRUE(OggEnc(wav, ogg));
    const std::string once = OggDec(ogg);
    ResourceRef<MixerSound_c> sound = Load(ogg, true);
    ASSERT_TRUE(sound);
    // SetLoop on the voice is what makes the streamer rewind at the end, instead of returning a
    // short fill.
    MixerVoice_c voice(nullptr);
    voice.SetLoop(true);
    OGGStreamer_c streamer(&voice, sound.Get());
    const size_t fill = Codec_c::kStreamBufferSize;
    std::string all;
    std::vector<u8> buffer(fill);
    // Reads until two full passes plus one more fill are gathered, so the second pass is surely
    // complete.
    while (all.size() < 2 * once.size() + fill) {
        // Each Read must return a full fill, even the one that crosses the end of the stream.
        ASSERT_EQ(streamer.Read(buffer.data(), static_cast<u32>(fill)), fill);  // never short
        all.append(reinterpret_cast<const char*>(buffer.data()), fill);
    }
    // The fill that crosses the end holds the end, then the start.
    EXPECT_TRUE(all.compare(0, once.size(), once) == 0);
    EXPECT_TRUE(all.compare(once.size(), once.size(), once) == 0);
    // If the length were a multiple of the fill size, the end would fall on a fill boundary and
    // the rewind inside a fill would go untested.
    EXPECT_NE(once.size() % fill, 0u);
}

TEST_F(SoundFiles, FilesThatCannotBePlayedAreRefused) {
    const std::string good = P("good.wav");
    ASSERT_TRUE(Sox("-n -r 22050 -c 1 -b 16 " + good + " synth 0.1 sine 300"));
    ASSERT_TRUE(Sox("-n -r 22050 -c 1 -b 8 " + P("bits8.wav") + " synth 0.1 sine 300"));
    ASSERT_TRUE(Sox("-n -r 22050 -c 1 -b 24 " + P("bits24.wav") + " synth 0.1 sine 300"));
    ASSERT_TRUE(Sox("-n -r 22050 -c 6 -b 16 " + P("six.wav") + " synth 0.1 sine 300"));
    ASSERT_TRUE(OggEnc(P("six.wav"), P("six.ogg")));
    // Valid WAV contents with no extension, or with .mp3, must still be refused, so the codec is
    // chosen by the extension and not by the contents.
    Shell("cp " + good + " " + P("noextension") + " && cp " + good + " " + P("good.mp3"));
    ASSERT_TRUE(Load(good));
    // The list mixes sox files with files made by the setup script; missing.wav and missing.ogg do
    // not exist at all.
    for (const char* name : {"bits8.wav", "bits24.wav", "zero_channels.wav", "six_channels.wav", "six.wav", "fmt4.wav",
                             "past_end.wav", "no_data.wav", "rifx.wav", "float.wav", "bad_align.wav", "rate_low.wav",
                             "noextension", "good.mp3", "six.ogg", "missing.wav", "missing.ogg"}) {
        EXPECT_FALSE(Load(P(name))) << name;
        // Every file is also refused on the streamed path.
        EXPECT_FALSE(Load(P(name), true)) << name;
    }
    EXPECT_FALSE(Load(good, true));  // WAVs are never streamed
}

TEST_F(SoundFiles, MutatedFilesLoadOrFailCleanly) {
    const std::string wav = P("fuzz.wav"), ogg = P("fuzz.ogg");
    ASSERT_TRUE(Sox("-n -r 22050 -c 2 -b 16 " + wav + " synth 0.05 sine 300"));
    ASSERT_TRUE(Sox("-n -r 22050 -c 2 -b 16 " + P("fuzzsrc.wav") + " synth 0.3 sine 300"));
    ASSERT_TRUE(OggEnc(P("fuzzsrc.wav"), ogg, "-q 0"));
    MountManager_c* mounts = GetMountManager();
    ASSERT_NE(mounts, nullptr);
    // A fixed seed makes every run apply the same mutations.
    std::mt19937 random(12345);
    int loaded = 0;
    for (const auto& [source, extension, rounds] : {std::tuple{wav, ".wav", 2000}, std::tuple{ogg, ".ogg", 1000}}) {
        const std::string original = ReadHostFile(source);
        for (int round = 0; round < rounds; ++round) {
            std::string bytes = original;
            // Each round makes 1 to 8 edits to a fresh copy of the file.
            const int edits = 1 + static_cast<int>(random() % 8);
            for (int e = 0; e < edits; ++e) {
                const size_t at = random() % bytes.size();
                // The four kinds of edit: a random byte, one flipped bit, a cut at `at` that keeps
                // at least one byte, or 0x00 or 0xFF chosen by the parity of the offset. After a
                // cut, the next offset is taken modulo the new size.
                switch (random() % 4) {
                    case 0: bytes[at] = static_cast<char>(random()); break;
                    case 1: bytes[at] ^= static_cast<char>(1u << (random() % 8)); break;
                    case 2: bytes.resize(std::max<size_t>(at, 1)); break;
                    default: bytes[at] = static_cast<char>(at % 2 ? 0xFF : 0x00); break;
                }
            }
            // The bytes go to a memory: path, so each round overwrites the same file and the load
            // runs through the mount manager.
            const std::string path = std::string("memory:fuzz") + extension;
            Stream_c* out = mounts->OpenWrite(path.c_str(), false, 0);
            ASSERT_NE(out, nullptr);
            out->Write(bytes.data(), static_cast<u32>(bytes.size()));
            delete out;
            // Oggs are decoded in memory on even rounds and streamed on odd rounds. WAVs are
            // always loaded in memory, since a streamed WAV is refused.
            ResourceRef<MixerSound_c> s = Load(path, std::string(extension) == ".ogg" && round % 2);
            if (!s) continue;
            ++loaded;
            // Any sound that loads must have at most two channels and, if held in memory, whole
            // 16-bit frames.
            EXPECT_LE(s->GetChannels(), 2u);
            if (!s->IsStreamed()) {
                EXPECT_EQ(s->GetDataSize() % (2 * s->GetChannels()), 0u);
            }
            if (s->IsStreamed()) {
                OGGStreamer_c streamer(nullptr, s.Get());
                // Streamed output is read to at most 4 MiB, so a damaged stream that never ends
                // cannot hang the test.
                Stream(streamer, 4 << 20);
            }
        }
    }
    // At least 100 of the 3000 mutated files must load; otherwise the checks above would hardly
    // run.
    EXPECT_GT(loaded, 100);
}

TEST(SoundLookup, OnePathIsOneSoundHoweverManyThreadsAskForIt) {
    TempDir dir;
    const std::string wav = dir / "shared.wav";
    ASSERT_TRUE(Sox("-n -r 44100 -c 1 -b 16 " + wav + " synth 2 sine 300"));
    auto* device = new MixerAudioDevice_c(MixerDeviceOptions_s{false, false});
    ASSERT_TRUE(device->Init(AudioSettings_s{}));
    const i32 type = MixerSound_c::GetType();
    ASSERT_GE(type, 0);
    // The second argument asks for streaming and the third for looping, as the checks below show.
    ResourceRef<Sound_c> first = device->LoadSound(wav.c_str(), false, true);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsLooping());
    // This call asks for a streamed sound that does not loop, but it gets the same object, which
    // still loops and is held in memory.
    EXPECT_EQ(device->LoadSound(wav.c_str(), true, false).Get(), first.Get());  // the first load decides
    EXPECT_FALSE(first->IsStreamed());
    EXPECT_FALSE(device->LoadSound((dir / "none.wav").c_str(), false, false));

    // Eight threads at once on a new name: one load, one sound.
    const std::string other = dir / "other.wav";
    ASSERT_TRUE(Sox("-n -r 44100 -c 2 -b 16 " + other + " synth 3 sine 300"));
    // The count before the threads start, so that exactly one new resource can be checked for.
    const i32 before = GetResourceSystem()->GetLoadedCount(type);
    std::atomic<int> ready{0};
    Sound_c* got[8] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // A barrier: each thread counts itself in, then yields until all eight have started,
            // so that the loads overlap.
            ++ready;
            while (ready < 8) std::this_thread::yield();
            ResourceRef<Sound_c> s = device->LoadSound(other.c_str(), false, false);
            got[i] = s.Get();
        });
    for (std::thread& t : threads) t.join();
    for (Sound_c* s : got) EXPECT_EQ(s, got[0]);
    EXPECT_NE(got[0], nullptr);
    // One resource is added in all, however many threads asked for it.
    EXPECT_EQ(GetResourceSystem()->GetLoadedCount(type), before + 1);
    first.Reset();
    device->Shutdown();
    delete device;
}

}  // namespace
}  // namespace orm
