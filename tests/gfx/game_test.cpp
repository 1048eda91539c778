#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs the game headless in a folder whose scripts/modules.gm is `boot`, stops
// it after `seconds` and returns what it wrote; `status` gets the exit status.
std::string RunGame(const std::string& boot, int seconds, int* status) {
    char t[] = "/tmp/game_test_XXXXXX";
    const std::string dir = mkdtemp(t);
    std::system(("mkdir -p " + dir + "/scripts").c_str());
    std::ofstream(dir + "/scripts/modules.gm") << boot;
    const std::string out = dir + "/out.txt";
    const std::string cmd = "cd " + dir + " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=" + dir +
                            " XDG_DATA_HOME=" + dir + " timeout --preserve-status -s TERM " + std::to_string(seconds) +
                            " " + TEST_BIN_DIR + "/marrowbright > " + out + " 2>&1";
    *status = std::system(cmd.c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Game, BootsItsModulesScriptAndRunsScriptFrames) {
    int status = -1;
    const std::string out = RunGame(
        "print(\"boot ok\");\n"
        "thread(function() { sleep(0.2); print(\"thread ran after \" + 0.2 + \" s\"); });\n",
        6, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("boot ok"), std::string::npos) << out;
    EXPECT_NE(out.find("thread ran after"), std::string::npos) << out;
}

TEST(Game, ABrokenBootScriptIsReportedAndTheGameStillStops) {
    int status = -1;
    const std::string out = RunGame("local = ;\n", 4, &status);
    EXPECT_NE(out.find("error ("), std::string::npos) << out;
    EXPECT_EQ(status, 0) << out;
}

}  // namespace
