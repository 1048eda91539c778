// The game itself, headless: it boots its modules script, runs script frames,
// and ends on SIGINT/SIGTERM: cleanly when its loop takes the signal (a script
// that never yields is stopped for it), at once on a second signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/scratch.h"
#include "tests/common/spawn_game.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The game, started headless in a folder of its own whose scripts/modules.gm
// is `boot`.
class GameRun {
public:
    explicit GameRun(const std::string& boot) {
        m_dir = testscratch::MakeFolder("game_test_");
        fs::create_directories(m_dir / "scripts");
        std::ofstream(m_dir / "scripts" / "modules.gm") << boot;
        m_out = m_dir / "out.txt";

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        for (const char* name : {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}) env.emplace_back(name);
        env.push_back("XDG_CONFIG_HOME=" + m_dir.string());
        env.push_back("XDG_DATA_HOME=" + m_dir.string());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string game = std::string(TEST_BIN_DIR) + "/marrowbright";
        char* argv[] = {const_cast<char*>(game.c_str()), nullptr};

        m_pid = testspawn::StartWithDefaultSignals(game.c_str(), m_dir, m_out, argv, envp.data());
    }
    ~GameRun() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool Started() const { return m_pid > 0; }
    std::string Output() const {
        std::ifstream in(m_out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Waits until the game has written `text` (or ended, or the time is up).
    bool WaitForOutput(const std::string& text, int seconds = 60) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline) {
            if (Output().find(text) != std::string::npos) return true;
            if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
                m_pid = -1;
                return Output().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void Signal(int signal) {
        if (m_pid > 0) kill(m_pid, signal);
    }
    // The exit status (128 + n when a signal n ended it) once the game ended
    // within `seconds`, else -1; `elapsed` gets the time it took.
    int WaitForExit(double seconds, double* elapsed = nullptr) {
        const auto start = Clock::now();
        while (m_pid > 0 && std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
            if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_pid = -1;
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (elapsed) *elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (m_pid > 0) return -1;
        if (WIFEXITED(m_status)) return WEXITSTATUS(m_status);
        return WIFSIGNALED(m_status) ? 128 + WTERMSIG(m_status) + 1000 : -1;  // killed outright: not ours
    }

private:
    fs::path m_dir;
    fs::path m_out;
    pid_t m_pid = -1;
    int m_status = 0;
};

TEST(Game, BootsItsModulesScriptAndRunsScriptFrames) {
    GameRun game("print(\"boot ok\");\n"
                 "thread(function() { sleep(0.2); print(\"thread ran after \" + 0.2 + \" s\"); });\n");
    ASSERT_TRUE(game.Started());
    EXPECT_TRUE(game.WaitForOutput("thread ran after")) << game.Output();
    EXPECT_NE(game.Output().find("boot ok"), std::string::npos) << game.Output();
    // One SIGTERM: the loop takes it and the game shuts down cleanly.
    game.Signal(SIGTERM);
    EXPECT_EQ(game.WaitForExit(60), 0) << game.Output();
}

// A boot script that does not compile stops the game after the first frame.
TEST(Game, ABrokenBootScriptIsReportedAndStopsTheGame) {
    GameRun game("local = ;\n");
    ASSERT_TRUE(game.Started());
    EXPECT_EQ(game.WaitForExit(60), 1) << game.Output();
    EXPECT_NE(game.Output().find("error ("), std::string::npos) << game.Output();
}

// A boot script that never yields would hold the first frame: the signal
// stops it at its next loop turn, so the frame ends, the loop takes the signal
// and the game shuts down cleanly, well within the grace period.
TEST(Game, AScriptThatNeverYieldsCannotHoldTheProcess) {
    GameRun game("print(\"stuck\");\nwhile (true) { }\n");
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.WaitForOutput("stuck")) << game.Output();
    game.Signal(SIGTERM);
    EXPECT_EQ(game.WaitForExit(30), 0) << game.Output();
    EXPECT_EQ(game.Output().find("the frame did not take it in time"), std::string::npos) << game.Output();
}

TEST(Game, ASecondSignalEndsTheGameAtOnce) {
    GameRun game("print(\"stuck\");\nwhile (true) { }\n");
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.WaitForOutput("stuck")) << game.Output();
    // Two different signals, so that they cannot merge into one pending signal.
    game.Signal(SIGTERM);
    game.Signal(SIGINT);
    const int status = game.WaitForExit(30);
    EXPECT_TRUE(status == 128 + SIGINT || status == 128 + SIGTERM) << status << "\n" << game.Output();
    // The second signal ends it, not the grace period (the watchdog says which).
    EXPECT_NE(game.Output().find("a second signal came"), std::string::npos) << game.Output();
}

}  // namespace
