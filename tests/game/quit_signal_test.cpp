// Every program that runs scripts or frames ends on the first SIGINT or
// SIGTERM, even while a script never yields: the script stops at its next
// loop turn, the frame ends, and the program shuts down in order (its files
// written whole) and ends as it ends for a signal: the game with status 0,
// the tools by the signal itself, as a program without handlers does.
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

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A program started in `dir` with SIGINT and SIGTERM at their defaults and
// unblocked, whatever the test runner left; its output goes to out.txt.
pid_t Start(const fs::path& dir, const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const char* name : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) env.push_back(std::string(name) + "=" + dir.string());
    // A settings home that does not exist yet, as on a fresh account.
    env.push_back("XDG_CONFIG_HOME=" + (dir / "fresh" / "config").string());
    env.emplace_back("SDL_VIDEODRIVER=offscreen");
    env.emplace_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    return testspawn::StartWithDefaultSignals(argv[0], dir, dir / "out.txt", argv.data(), envp.data());
}

// Waits for the process to end within `seconds`; false when it did not.
bool WaitForEnd(pid_t pid, int seconds, int* status) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

const char kLoop[] = "print(\"looping\");\nlocal i = 0;\nwhile (true) { i += 1; }\n";

TEST(QuitSignal, EveryProgramEndsOnTheFirstSignalWhileAScriptNeverYields) {
    const std::string bin = TEST_BIN_DIR;
    struct Case {
        const char* name;
        std::vector<std::string> args;  // run in a folder holding loop.gm and scripts/modules.gm
        const char* ready;              // what it prints once it runs
        int signal;
        bool endsBySignal;  // the tools end by the signal; the game with status 0
    };
    const Case cases[] = {
        {"gmrun", {bin + "/gmrun", "loop.gm"}, "looping", SIGINT, true},
        {"gmrun --game", {bin + "/gmrun", "--game", "loop.gm"}, "looping", SIGTERM, true},
        {"gmrun --console", {bin + "/gmrun", "--console", "loop.gm"}, "looping", SIGINT, true},
        {"gmrun --gl", {bin + "/gmrun", "--gl", "loop.gm"}, "looping", SIGINT, true},
        {"gmrun --net", {bin + "/gmrun", "--net", "loop.gm", "demo=1"}, "looping", SIGTERM, true},
        {"game", {bin + "/marrowbright"}, "looping", SIGINT, false},
        {"render_probe game", {bin + "/render_probe", "game", "frame.png", "64", "64"}, "looping", SIGTERM, true},
        {"netpeer", {bin + "/netpeer", "signin", "frames:100000000"}, "platform", SIGINT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = testscratch::MakeFolder("quit_signal_");
        fs::create_directories(dir / "scripts");
        fs::create_directories(dir / "data-win32");
        std::ofstream(dir / "loop.gm") << kLoop;
        std::ofstream(dir / "scripts" / "modules.gm") << kLoop;
        const pid_t pid = Start(dir, c.args);
        ASSERT_GT(pid, 0);
        int status = 0;
        bool ended = false;
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && Clock::now() < deadline &&
               ReadAll(dir / "out.txt").find(c.ready) == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_FALSE(ended) << ReadAll(dir / "out.txt");
        ASSERT_NE(ReadAll(dir / "out.txt").find(c.ready), std::string::npos) << ReadAll(dir / "out.txt");
        kill(pid, c.signal);
        // Far beyond the grace period the game gives a frame that holds on:
        // a program that ignores the signal is not waited for forever.
        if (!WaitForEnd(pid, 60, &status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running a minute after the signal\n" << ReadAll(dir / "out.txt");
            continue;
        }
        const std::string out = ReadAll(dir / "out.txt");
        // Not ended by the watchdog, which ends a process that did not take
        // the signal within the grace period.
        EXPECT_EQ(out.find("Quit signal"), std::string::npos) << out;
        if (c.endsBySignal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status << "\n" << out;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << out;
            // The shutdown ran: the window's placement is stored, whole, in
            // folders the game made for it, the user's alone.
            const fs::path config = dir / "fresh" / "config";
            std::ifstream f(config / "Tamberly" / "Quillfern\xE2\x84\xA2 Marrow Bright" / "WindowData", std::ios::binary);
            std::stringstream bytes;
            bytes << f.rdbuf();
            EXPECT_EQ(bytes.str().size(), 44u) << out;
            for (const fs::path& made : {dir / "fresh", config, config / "Tamberly"})
                EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
        }
        EXPECT_FALSE(fs::exists(dir / "frame.png"));
    }
}

}  // namespace
