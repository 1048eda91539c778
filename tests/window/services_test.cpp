#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/config_system.h"
#include "engine/core/engine_system.h"
#include "engine/framework/app_services.h"
#include "engine/framework/orm_app.h"
#include "engine/input/input_system.h"
#include "engine/window/gfx_window.h"
#include "engine/window/sdl/sdl_window.h"
#include "test_support.h"

namespace {

class Offscreen : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        home = wtest::MakeConfigHome();
        wtest::EnsureEngine();
    }
    std::string home;
};

TEST_F(Offscreen, ClipboardKeepsTheWholeText) {
    std::string longText;
    for (int i = 0; i < 200; ++i) longText.push_back(static_cast<char>('a' + i % 26));
    for (const std::string& text : {std::string("hello"), longText}) {
        ASSERT_TRUE(framework::SetClipboardText(text));
        std::string got = "stale";
        EXPECT_TRUE(framework::GetClipboardText(&got));
        EXPECT_EQ(got, text);
    }
    ASSERT_TRUE(framework::SetClipboardText(""));
    std::string got = "stale";
    EXPECT_FALSE(framework::GetClipboardText(&got));
    EXPECT_EQ(got, "");
}

TEST_F(Offscreen, DeviceChangesAreReported) {
    auto* w = static_cast<orm::SdlWindow_c*>(orm::CreatePlatformWindow(false));
    ASSERT_NE(w, nullptr);
    const u32 before = orm::GetDeviceChangeCount();
    SDL_Event e;
    SDL_zero(e);
    for (u32 type : {SDL_JOYDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED, SDL_AUDIODEVICEADDED}) {
        e.type = type;
        w->HandleEvent(e);
    }
    EXPECT_EQ(orm::GetDeviceChangeCount() - before, 3u);
    delete w;
}

u32 g_fakeTicks = 0;
u32 FakeTicks() { return g_fakeTicks; }

TEST_F(Offscreen, IdleCursorHidesAfterFiveSecondsAndShowsOnMovement) {
    auto* w = static_cast<orm::SdlWindow_c*>(orm::CreatePlatformWindow(false));
    ASSERT_NE(w, nullptr);
    orm::GfxWindow_c::SetTickSource(&FakeTicks);
    g_fakeTicks = 1000;
    w->SetHideCursorOnClientArea(true);
    SDL_Event move;
    SDL_zero(move);
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = SDL_GetWindowID(w->GetSdlWindow());
    move.motion.x = 50;
    move.motion.y = 50;
    w->HandleEvent(move);
    w->UpdateCursorVisibility();
    EXPECT_TRUE(w->IsCursorShown());
    g_fakeTicks = 5999;
    w->UpdateCursorVisibility();
    EXPECT_TRUE(w->IsCursorShown());
    g_fakeTicks = 6000;
    w->UpdateCursorVisibility();
    EXPECT_FALSE(w->IsCursorShown());
    // Two pixels is not a movement; three is.
    move.motion.x = 52;
    w->HandleEvent(move);
    w->UpdateCursorVisibility();
    EXPECT_FALSE(w->IsCursorShown());
    move.motion.x = 53;
    w->HandleEvent(move);
    w->UpdateCursorVisibility();
    EXPECT_TRUE(w->IsCursorShown());
    // Turning the option off shows it for good.
    g_fakeTicks = 20000;
    w->UpdateCursorVisibility();
    EXPECT_FALSE(w->IsCursorShown());
    w->SetHideCursorOnClientArea(false);
    EXPECT_TRUE(w->IsCursorShown());
    delete w;
    orm::GfxWindow_c::SetTickSource(nullptr);
}

TEST_F(Offscreen, ConfigurationSizeOverridesTheCreatedSize) {
    orm::ConfigSystem_c* config = orm::GetConfigSystem();
    config->CreateVar("WindowWidth", "Graphics")->SetInt(700);
    config->CreateVar("WindowHeight", "Graphics")->SetFloat(400.9f);
    orm::SetDefaultWindowSize(320, 200);
    auto* w = static_cast<orm::SdlWindow_c*>(orm::CreatePlatformWindow(false));
    ASSERT_NE(w, nullptr);
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w->GetSdlWindow(), &cw, &ch);
    EXPECT_EQ(cw, 700);
    EXPECT_EQ(ch, 400);
    delete w;
    config->DeleteVar(config->FindVar("WindowWidth", "Graphics"));
    config->DeleteVar(config->FindVar("WindowHeight", "Graphics"));
}

// A pump that stops at a close must not leave the next pump blind: the
// minimise queued afterwards is seen at once.
TEST_F(Offscreen, PumpStoppedByACloseLeavesTheNextPumpWhole) {
    auto* w = static_cast<orm::SdlWindow_c*>(orm::CreatePlatformWindow(false));
    ASSERT_NE(w, nullptr);
    w->PumpMessages();
    w->RequestClose();
    w->PumpMessages();
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    e.window.windowID = SDL_GetWindowID(w->GetSdlWindow());
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    w->PumpMessages();
    EXPECT_TRUE(w->IsMinimised());
    delete w;
    orm::GetEngine()->SetQuitRequested(false);
}

TEST(RunProcess, NamesNeverReachAShell) {
    const std::string dir = testscratch::MakeFolder("runprocess_");
    ASSERT_NE(dir, "");
    const std::string marker = dir + "/x";
    const std::string names[] = {"true;touch " + marker, "true && touch " + marker, "$(touch " + marker + ")",
                                 "`touch " + marker + "`"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        int code = -1;
        EXPECT_FALSE(framework::RunProcess(name.c_str(), nullptr, false, true, &code));
        EXPECT_EQ(code, 0);
        // As a command line it is split into words; "true" may run with them as arguments.
        framework::RunProcess(nullptr, name.c_str(), false, true, &code);
        EXPECT_FALSE(framework::RunProcess(std::vector<std::string>{name}, true, &code));
    }
    // As an argument the text is just text.
    int code = -1;
    EXPECT_TRUE(framework::RunProcess(std::vector<std::string>{"echo", "a;touch " + marker}, true, &code));
    EXPECT_EQ(code, 0);
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "something ran a shell";
}

TEST(RunProcess, ExitCodesWaitingAndNotWaiting) {
    int code = -1;
    ASSERT_TRUE(framework::RunProcess(nullptr, "sh -c \"exit 3\"", false, true, &code));
    EXPECT_EQ(code, 3);
    ASSERT_TRUE(framework::RunProcess("sh", "sh -c \"kill -9 $$\"", false, true, &code));
    EXPECT_EQ(code, 128 + 9);
    // Not waiting: the call returns while the child is still blocked reading a
    // pipe that only this test can release (a waiting call would never return).
    const std::string dir = testscratch::MakeFolder("runprocess_");
    ASSERT_NE(dir, "");
    const std::string fifo = dir + "/go";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    code = -1;
    ASSERT_TRUE(framework::RunProcess(nullptr, ("cat " + fifo).c_str(), false, false, &code));
    EXPECT_EQ(code, 0) << "not waiting leaves the exit code 0";
    int fd = -1;
    for (int i = 0; i < 6000 && fd < 0; ++i) {
        fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails until the child opened it
        if (fd < 0) usleep(10000);
    }
    EXPECT_GE(fd, 0) << "the child never opened the pipe";
    if (fd >= 0) close(fd);
    EXPECT_FALSE(framework::RunProcess(nullptr, "", false, true, &code));
}

TEST(RunProcess, CommandLineWords) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"editor \"my file.gm\" 12", {"editor", "my file.gm", "12"}},
        {"a\\\"b", {"a\"b"}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"c:\\path\\x.bat", {"c:\\path\\x.bat"}},
        {"\"unterminated quote", {"unterminated quote"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(framework::SplitCommandLine(c.line), c.words);
    }
}

// The lines the game has written to the file so far.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the game in the folder with the video driver named, standard output
// and standard error going to the file out (emptied first), as a user's shell
// starts it: SIGINT and SIGTERM at their defaults and unblocked, whatever
// this process has installed (earlier tests install the game's quit handlers
// here) or blocked. The process id, or -1.
pid_t StartGame(const std::string& game, const std::string& folder, const std::string& out, const char* videoDriver) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && entry.rfind("SDL_AUDIODRIVER=", 0) != 0) env.push_back(entry);
    }
    env.push_back(std::string("SDL_VIDEODRIVER=") + videoDriver);
    env.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t quitSignals, none;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &quitSignals);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char* argv[] = {const_cast<char*>(game.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, game.c_str(), &actions, &attributes, argv, envp.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The game itself, headless: it runs until a signal and then exits cleanly.
TEST(GameProcess, HeadlessRunEndsCleanlyOnSigtermAndSigint) {
    const std::string game = std::string(TEST_BIN_DIR) + "/marrowbright";
    ASSERT_EQ(access(game.c_str(), X_OK), 0) << game;
    // A boot script that runs frames until the game is ended, and says so once
    // a few have run. (A game with no display at all ends at start-up: see
    // GameWindow.WithoutOpenGLTheGameSaysSoAndEnds.)
    const std::string folder = testscratch::MakeFolder("game_process_");
    ASSERT_EQ(mkdir((folder + "/scripts").c_str(), 0700), 0);
    std::ofstream(folder + "/scripts/modules.gm")
        << "local frames = 0;\nwhile (true) {\n  frames += 1;\n  if (frames == 3) { print(\"three frames\"); }\n"
           "  yield();\n}\n";
    const std::string out = folder + "/out.txt";
    struct Case {
        int sig;
        const char* videoDriver;
    };
    for (const Case c : {Case{SIGTERM, "offscreen"}, Case{SIGINT, "offscreen"}}) {
        const int sig = c.sig;
        SCOPED_TRACE(std::to_string(sig) + c.videoDriver);
        const std::string home = wtest::MakeConfigHome();
        const pid_t pid = StartGame(game, folder, out, c.videoDriver);
        ASSERT_GT(pid, 0);
        // Wait until the game catches both signals (its window exists by then)
        // and its boot script has run a few frames (two minutes at most). The
        // game starts with both signals at their defaults and unblocked, and its
        // output file is empty when it starts, so what is seen here is the
        // game's own doing.
        bool ready = false;
        for (int i = 0; i < 2400 && !ready; ++i) {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("SigCgt:", 0) == 0) {
                    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
                    ready = (mask & (1ull << (SIGINT - 1))) && (mask & (1ull << (SIGTERM - 1)));
                }
            }
            ready = ready && FileText(out).find("three frames\n") != std::string::npos;
            if (!ready) usleep(50000);
        }
        EXPECT_TRUE(ready) << FileText(out);
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << FileText(out);
        EXPECT_EQ(WEXITSTATUS(status), 0) << FileText(out);
        // The quit stored the window's placement.
        std::ifstream f(home + "/Tamberly/Quillfern\xE2\x84\xA2 Marrow Bright/WindowData", std::ios::binary);
        std::stringstream bytes;
        bytes << f.rdbuf();
        EXPECT_EQ(bytes.str().size(), 44u);
    }
}

}  // namespace

namespace {

TEST_F(Offscreen, UserResizesKeepTheMinimumAndTheAspect) {
    orm::SetDefaultWindowSize(800, 450);
    auto* w = static_cast<orm::SdlWindow_c*>(orm::CreatePlatformWindow(false));
    ASSERT_NE(w, nullptr);
    orm::WindowPresentationParams_s params;
    params.minWidth = 512;
    params.minHeight = 288;
    params.keepAspect = 1;
    params.aspect = 0.5625;
    w->SetPresentationParameters(params);
    struct Case {
        int w, h, expectW, expectH;
    };
    // Both sides changed: a corner drag; one side: that edge.
    const Case cases[] = {{1000, 700, 1244, 700}, {1000, 450, 1000, 562}, {300, 450, 512, 288}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        SDL_SetWindowSize(w->GetSdlWindow(), 800, 450);
        w->PumpMessages();
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_RESIZED;
        e.window.windowID = SDL_GetWindowID(w->GetSdlWindow());
        e.window.data1 = c.w;
        e.window.data2 = c.h;
        w->HandleEvent(e);
        int cw = 0, ch = 0;
        SDL_GetWindowSize(w->GetSdlWindow(), &cw, &ch);
        EXPECT_EQ(cw, c.expectW);
        EXPECT_EQ(ch, c.expectH);
        w->PumpMessages();
    }
    delete w;
}

TEST_F(Offscreen, StartUpAddsTheTouchpadEdgeStrips) {
    orm::InputSystem_c* input = orm::CreatePlatformInputSystem();
    input->GetTouchpad()->width = 1000.0f;
    input->GetTouchpad()->height = 500.0f;
    struct App final : framework::orm_App {
        using orm_App::orm_App;
        void Frame() override {}
        bool Init() override {
            RequestQuit();
            return true;
        }
    };
    const char* argv[] = {"game"};
    App app(1, argv);
    const size_t before = static_cast<size_t>(input->GetTouchpad()->regions.Size());
    std::vector<orm::Rectangle_c> regions;
    struct Grab final : orm::EngineSystem_c {
        std::vector<orm::Rectangle_c>* out;
        void Update(float) override {
            out->clear();
            for (const orm::Rectangle_c& r : orm::GetInputSystem()->GetTouchpad()->regions) out->push_back(r);
        }
    };
    auto* grab = new Grab();
    grab->out = &regions;
    grab->Register(true);
    app.Run();
    ASSERT_EQ(regions.size(), before + 2);
    const orm::Rectangle_c& left = regions[before];
    const orm::Rectangle_c& right = regions[before + 1];
    EXPECT_FLOAT_EQ(left.centreX, 10.0f);
    EXPECT_FLOAT_EQ(left.centreY, 250.0f);
    EXPECT_FLOAT_EQ(left.width, 20.0f);
    EXPECT_FLOAT_EQ(left.height, 350.0f);
    EXPECT_FLOAT_EQ(right.centreX, 990.0f);
    EXPECT_TRUE(right.ContainsPoint(999.0f, 100.0f));
    EXPECT_FALSE(right.ContainsPoint(500.0f, 250.0f));
}

}  // namespace
