#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the game headless in a folder whose scripts/modules.gm is `boot` until
// its output holds `until` (or 60 seconds passed), then stops it with SIGTERM
// and returns what it wrote; `status` gets the exit status.
std::string RunGame(const std::string& boot, const std::string& until, int* status) {
    char t[] = "/tmp/game_test_XXXXXX";
    const std::string dir = mkdtemp(t);
    std::system(("mkdir -p " + dir + "/scripts").c_str());
    std::ofstream(dir + "/scripts/modules.gm") << boot;
    const std::string out = dir + "/out.txt";
    const std::string cmd = "cd " + dir + " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=" + dir +
                            " XDG_DATA_HOME=" + dir + " exec " + TEST_BIN_DIR + "/marrowbright > " + out + " 2>&1";
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string text;
    for (int i = 0; i < 600; ++i) {
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
        if (text.find(until) != std::string::npos) break;
        usleep(100000);
    }
    kill(pid, SIGTERM);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    std::filesystem::remove_all(dir);
    return s.str();
}

TEST(Game, BootsItsModulesScriptAndRunsScriptFrames) {
    int status = -1;
    const std::string out = RunGame(
        "print(\"boot ok\");\n"
        "thread(function() { sleep(0.2); print(\"thread ran after \" + 0.2 + \" s\"); });\n",
        "thread ran after", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("boot ok"), std::string::npos) << out;
    EXPECT_NE(out.find("thread ran after"), std::string::npos) << out;
}

TEST(Game, ABrokenBootScriptIsReportedAndTheGameStillStops) {
    int status = -1;
    const std::string out = RunGame("local = ;\n", "error (", &status);
    EXPECT_NE(out.find("error ("), std::string::npos) << out;
    EXPECT_EQ(status, 0) << out;
}

}  // namespace
