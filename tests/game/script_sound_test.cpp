// Script sound through `gmrun --game`: the cases of tests/game/sound/*.gm run
// in a folder whose platform data holds small sounds made by sox and oggenc;
// the mix of short scripts is captured with SDL's disk driver and measured;
// the shipped game plays its music and sounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/audio/audio_test_util.h"
#include "tests/common/gm_cases.h"

namespace {

using namespace audiotest;
namespace fs = std::filesystem;

const fs::path kCaseDir = fs::path(TEST_SOURCE_DIR) / "tests" / "game" / "sound";

// The sounds the cases load, in a scratch folder's "data-win32/".
class SoundFolder {
public:
    SoundFolder() {
        const std::string data = m_dir / "data-win32";
        fs::create_directories(data);
        const std::string mono = " -r 22050 -b 16 -c 1 ";
        const std::string tone = " -r 44100 -b 16 -c 1 ";
        m_ok = Sox("-n" + mono + data + "/Blip.wav synth 0.5 sine 660 vol 0.5") &&
               Sox("-n" + mono + data + "/Music_bgm_01.wav synth 0.3 sine 440 vol 0.5") &&
               Sox("-n" + mono + m_dir / "bgm.wav synth 1 sine 330 vol 0.5") &&
               OggEnc(m_dir / "bgm.wav", data + "/Music_BGM_01.ogg") &&
               Sox("-n" + tone + data + "/Tone200.wav synth 0.5 sine 200 vol 0.5") &&
               Sox("-n" + tone + data + "/Tone10k.wav synth 0.5 sine 10000 vol 0.5");
    }
    bool Ok() const { return m_ok; }
    fs::path Path() const { return m_dir.path(); }
    std::string operator/(const std::string& name) const { return m_dir / name; }

private:
    TempDir m_dir;
    bool m_ok = false;
};

SoundFolder& Sounds() {
    static SoundFolder folder;  // for the whole run; removed when the process ends
    return folder;
}

// Runs a script through gmrun --game in the sound folder.
gmcases::RunResult RunIn(const fs::path& script) {
    const fs::path out = Sounds().Path() / "out";
    fs::create_directories(out);
    return gmcases::RunGmrunIn(Sounds().Path(), out, script, {"--game"});
}

class ScriptSound : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptSound, RunsAsExpected) {
    ASSERT_TRUE(Sounds().Ok());
    gmcases::CheckRun(kCaseDir, GetParam(), RunIn(kCaseDir / (GetParam() + ".gm")));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptSound, ::testing::ValuesIn(gmcases::CaseNames(kCaseDir)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The output goes to the disk driver while it lives.
class DiskCapture {
public:
    explicit DiskCapture(const std::string& path) {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        m_driver = driver ? driver : "";
        CaptureTo(path, 2);
    }
    ~DiskCapture() {
        if (m_driver.empty()) unsetenv("SDL_AUDIODRIVER");
        else setenv("SDL_AUDIODRIVER", m_driver.c_str(), 1);
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }

private:
    std::string m_driver;
};

// Plays one 0.5 s tone in a group after the set-up statements, captures the
// mix, and gives the RMS of the left channel over 0.25 s from 50 ms into the
// tone (a whole number of cycles of both tones).
double CapturedRms(const std::string& setUp, const char* tone, int group) {
    const std::string script = Sounds() / "capture.gm";
    WriteHostFile(script, setUp + "\nlocal s = K.PlaySound(K.NewSoundData(\"" + tone + "\"), 1.0, 0, 0.0, 1.0, 0, " +
                              std::to_string(group) + ");\nwhile (s.IsPlaying()) { yield(); }\n");
    const std::string capture = Sounds() / "capture.raw";
    gmcases::RunResult run;
    {
        DiskCapture disk(capture);
        run = RunIn(script);
    }
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<i16> out = ReadSamples(capture);
    const size_t from = Audible(out, 2).first + 2205;
    if (from + 11025 > out.size() / 2) {
        ADD_FAILURE() << "the capture holds no tone: " << out.size() / 2 << " frames";
        return 0.0;
    }
    return Rms(Channel(out, 2, 0, from, from + 11025));
}

TEST(ScriptSoundCapture, GroupsBusesAndTheLowPassFilter) {
    ASSERT_TRUE(Sounds().Ok());
    // Group 1 plays straight into the master bus, every other group through
    // the 5 kHz low-pass bus.
    const double direct = CapturedRms("", "Tone10k", 1);
    const double filtered = CapturedRms("", "Tone10k", 0);
    EXPECT_GT(direct, 0.05);
    EXPECT_GE(Db(direct / filtered), 6.0) << direct << " " << filtered;

    const double plain = CapturedRms("", "Tone200", 0);
    EXPECT_GT(plain, 0.05);
    // A group at 0.5 plays its voices at half their level.
    const double halfGroup = CapturedRms("K.SetSoundGroupVolume(2, 0.5);", "Tone200", 2);
    EXPECT_NEAR(halfGroup / plain, 0.5, 0.005);
    const double halfBus = CapturedRms("K.SetLowPassFilter(0.5, 5000.0, 0.667);", "Tone200", 0);
    EXPECT_NEAR(halfBus / plain, 0.5, 0.005);
}

// A group's volume applies once, whether the voice started before the change
// or after it. A looping tone plays hard left in group 2, the volume changes,
// and a second tone starts hard right in the same group; sox measures both
// channels while both play, against a run where the volume stays 1.
struct BeforeAndAfter {
    double before = 0, after = 0;
};

BeforeAndAfter ChannelsAroundAGroupChange(const std::string& volume) {
    const std::string script = Sounds() / "group_change.gm";
    WriteHostFile(script, "local before = K.PlaySound(K.NewSoundData(\"Tone200\"), 1.0, 1, -1.0, 1.0, 0, 2);\n"
                          "yield();\n"
                          "K.SetSoundGroupVolume(2, " + volume + ");\n"
                          "local after = K.PlaySound(K.NewSoundData(\"Tone200\"), 1.0, 0, 1.0, 1.0, 0, 2);\n"
                          "while (after.IsPlaying()) { yield(); }\n"
                          "before.Stop();\n");
    const std::string capture = Sounds() / "group_change.raw";
    gmcases::RunResult run;
    {
        DiskCapture disk(capture);
        run = RunIn(script);
    }
    EXPECT_EQ(run.status, 0) << run.err;
    // The second tone's start: the first audible frame of the right channel.
    const std::vector<i16> out = ReadSamples(capture);
    size_t start = out.size() / 2;
    for (size_t i = 0; i < out.size() / 2; ++i)
        if (std::abs(out[2 * i + 1]) > 64) {
            start = i;
            break;
        }
    if (start + 4410 + 11025 > out.size() / 2) {
        ADD_FAILURE() << "no second tone in the capture: " << out.size() / 2 << " frames";
        return {};
    }
    // 0.25 s (50 whole cycles) from 0.1 s after the second tone began.
    const std::string window = "trim " + std::to_string(start + 4410) + "s 11025s remix ";
    return {SoxRms(RawFormat(44100, 2) + capture, window + "1"), SoxRms(RawFormat(44100, 2) + capture, window + "2")};
}

TEST(ScriptSoundCapture, AGroupVolumeAppliesOnceToPlayingAndNewVoices) {
    ASSERT_TRUE(Sounds().Ok());
    const BeforeAndAfter full = ChannelsAroundAGroupChange("1.0");
    const BeforeAndAfter half = ChannelsAroundAGroupChange("0.5");
    ASSERT_GT(full.before, 0.1);
    ASSERT_GT(full.after, 0.1);
    EXPECT_NEAR(half.after / half.before, 1.0, 0.01) << half.before << " " << half.after;
    EXPECT_NEAR(half.before / full.before, 0.5, 0.005) << half.before << " " << full.before;
    EXPECT_NEAR(half.after / full.after, 0.5, 0.005) << half.after << " " << full.after;
}

}  // namespace

namespace {

// The shipped game, as `./build.sh run` starts it, headless with its mix on
// disk: the chime at start and the music after it. The capture runs at about
// half the real-time pace, so that a loaded machine's streaming keeps ahead.
TEST(ShippedGameSound, TheBootScriptPlaysMusicAndAChime) {
    TempDir dir;
    ASSERT_EQ(std::system(("cp -r " + std::string(TEST_SOURCE_DIR) + "/game " + dir.path()).c_str()), 0);
    const std::string capture = dir / "game.raw";
    std::string pid = Shell("cd " + dir.path() + "/game && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk" +
                                  " SDL_DISKAUDIODELAY=45 SDL_DISKAUDIOFILE=" + capture + " XDG_CONFIG_HOME=" +
                                  dir.path() + " XDG_DATA_HOME=" + dir.path() + " " + TEST_BIN_DIR +
                                  "/marrowbright > ../out.txt 2>&1 & echo $!");
    pid.erase(pid.find_last_not_of("\n") + 1);
    // Until the capture holds 1.1 s from the first sound (a minute at most).
    std::vector<i16> out;
    size_t start = 0;
    for (int i = 0; i < 600; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        out = ReadSamples(capture);
        start = Audible(out, 2).first;
        if (start + 48510 <= out.size() / 2) break;
    }
    Shell("kill -TERM " + pid + "; for i in $(seq 100); do kill -0 " + pid + " 2>/dev/null || break; sleep 0.1; done");
    const std::string log = ReadHostFile(dir / "out.txt");
    ASSERT_LE(start + 48510, out.size() / 2) << "silent from frame " << start << " of " << out.size() / 2 << "\n"
                                             << log;
    // The chime lasts 0.8 s from the first sound; the music goes on after it.
    EXPECT_GT(Rms(Channel(out, 2, 0, start, start + 8820)), 0.02) << log;
    EXPECT_GT(Rms(Channel(out, 2, 0, start + 39690, start + 48510)), 0.01) << log;
}

}  // namespace
