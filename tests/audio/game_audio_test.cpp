// The game's sound output at start-up: headless with SDL's dummy driver, and
// with no device at all.
#include <gtest/gtest.h>

#include <string>

#include "audio_test_util.h"

namespace {

using audiotest::Shell;
using audiotest::TempDir;

// Runs the game headless with the audio driver until the audio threads show
// (or 20 s pass), lists its threads, stops it and reports its exit status.
std::string RunGame(const std::string& driver, const std::string& dir) {
    std::system(("mkdir -p " + dir + "/scripts && echo 'print(\"booted\");' > " + dir + "/scripts/modules.gm").c_str());
    const std::string script =
        "cd " + dir + " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=" + driver + " XDG_CONFIG_HOME=" + dir +
        " XDG_DATA_HOME=" + dir + " " + TEST_BIN_DIR + "/marrowbright > out.txt 2>&1 & pid=$!; " +
        "for i in $(seq 200); do grep -q booted " + dir + "/out.txt 2>/dev/null && break; sleep 0.1; done; " +
        "sleep 0.3; ps -L -o comm= -p $pid; kill -TERM $pid; wait $pid; echo \"status $?\"";
    return Shell("sh -c '" + script + "'");
}

TEST(GameAudio, TheGameRunsItsAudioThreadsHeadless) {
    TempDir dir;
    const std::string out = RunGame("dummy", dir.path());
    EXPECT_NE(out.find("AudioUpdateThre"), std::string::npos) << out;
    EXPECT_NE(out.find("AudioStreamingT"), std::string::npos) << out;
    EXPECT_NE(out.find("status 0"), std::string::npos) << out;
}

TEST(GameAudio, WithoutASoundDeviceTheGameRunsOnSilent) {
    TempDir dir;
    const std::string out = RunGame("nosuchdriver", dir.path());
    EXPECT_EQ(out.find("AudioUpdateThre"), std::string::npos) << out;
    EXPECT_NE(out.find("status 0"), std::string::npos) << out;
    EXPECT_NE(audiotest::ReadHostFile(dir / "out.txt").find("No sound output"), std::string::npos);
}

}  // namespace
