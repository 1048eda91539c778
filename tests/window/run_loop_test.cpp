/*
 * Runs the framework application through its whole life on SDL's offscreen video driver, with
 * render hooks that log each call the loop makes, a test clock, and small app subclasses that quit
 * or close at a chosen frame. The checks cover the order of start-up, frame steps and shutdown,
 * frame and present counts, a failed device, a window close, command-line configuration, and a
 * minimised window holding back frames and platform events. A last test covers how the mouse
 * reader registry publishes slices. Clock, hooks and frame rate are process-wide settings, so the
 * fixture installs and restores them around each test.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/config/config_system.h"
#include "engine/core/engine.h"
#include "engine/core/engine_system.h"
#include "engine/framework/app_services.h"
#include "engine/framework/orm_app.h"
#include "engine/framework/render_hooks.h"
#include "engine/input/input_system.h"
#include "engine/input/keyboard_reader.h"
#include "engine/input/mouse_reader.h"
#include "engine/window/gfx_window.h"
#include "test_support.h"

namespace {

// Hooks of a device that always begins a frame, recording what the loop asks.
struct RecordingHooks final : framework::RenderHooks_i {
    // Not owned; the test's vector must outlive the hooks.
    std::vector<std::string>* log;
    bool begins = true;
    bool device = true;
    explicit RecordingHooks(std::vector<std::string>* l) : log(l) {}
    void CreateThreadRenderState() override { log->push_back("render state"); }
    bool CreateDevice(bool) override {
        // Logging whether the window exists yet shows, in the expected logs, that start-up creates
        // the window before the device.
        log->push_back(orm::GfxWindow_c::Get() ? "device on window" : "device");
        return device;
    }
    void InitOutputWindow() override { log->push_back("output window"); }
    bool BeginFrame() override { return begins; }
    void ResetThreadRenderState() override { log->push_back("reset"); }
    void Present() override { log->push_back("present"); }
    void ReleaseThreadRenderState() override { log->push_back("release"); }
    i32 GetScreenWidth() override { return 1920; }
    i32 GetScreenHeight() override { return 1080; }
    i32 GetWindowOffsetX() override { return 0; }
    i32 GetWindowOffsetY() override { return 0; }
};

struct TestApp final : framework::orm_App {
    std::vector<std::string>* log;
    // Frames count from 1, so the default of -1 never requests a quit.
    int quitInFrame = -1;
    int frames = 0;
    TestApp(std::vector<std::string>* l, int argc, const char* const* argv) : orm_App(argc, argv), log(l) {}
    bool Init() override {
        log->push_back("init");
        return true;
    }
    bool Shutdown() override {
        // The suffix records that the engine still exists at shutdown, which comes before the
        // render state is released.
        log->push_back(std::string("shutdown") + (orm::GetEngine() ? " (engine alive)" : ""));
        return true;
    }
    void PreFrame() override { log->push_back("preframe"); }
    void Frame() override {
        ++frames;
        log->push_back("frame");
        if (frames == quitInFrame) RequestQuit();
    }
};

// Asks the engine to quit after a number of engine updates.
struct QuitAfter final : orm::EngineSystem_c {
    int left;
    int* updates;
    QuitAfter(int n, int* u) : left(n), updates(u) {}
    void Update(float) override {
        ++*updates;
        // Requests the quit on exactly the n-th update; the counter is written through the
        // pointer, so it must outlive this system.
        if (--left == 0) orm::GetEngine()->SetQuitRequested(true);
    }
};

class RunLoop : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        wtest::MakeConfigHome();
        wtest::EnsureEngine();
        // Cleared again in TearDown because the clock is a fixture member and dies with it.
        framework::SetFrameClock(&clock);
    }
    void TearDown() override {
        framework::SetFrameClock(nullptr);
        framework::SetRenderHooks(nullptr);
        framework::SetMaxFPS(60);
    }
    wtest::FastClock clock;
    std::vector<std::string> log;
};

TEST_F(RunLoop, QuitRequestedInFrameNLeavesExactlyNFrames) {
    for (int n : {1, 3, 7}) {
        SCOPED_TRACE(n);
        log.clear();
        // Each pass needs a fresh engine, since Run deletes it at the end of the previous pass.
        wtest::EnsureEngine();
        RecordingHooks hooks(&log);
        framework::SetRenderHooks(&hooks);
        const char* argv[] = {"game"};
        TestApp app(&log, 1, argv);
        app.quitInFrame = n;
        app.Run();
        EXPECT_EQ(app.frames, n);
        EXPECT_EQ(framework::GetFrameCounter(), static_cast<u32>(n)) << "start-up resets the counter";
        int presents = 0;
        for (const std::string& s : log) presents += s == "present";
        // Each frame also presents, so presents match frames one to one.
        EXPECT_EQ(presents, n);
        EXPECT_EQ(orm::GetEngine(), nullptr) << "the run method deletes the engine";
    }
}

TEST_F(RunLoop, StartUpFrameStepsAndShutdownInOrder) {
    RecordingHooks hooks(&log);
    framework::SetRenderHooks(&hooks);
    const char* argv[] = {"game"};
    TestApp app(&log, 1, argv);
    EXPECT_EQ(orm::GetEngine()->GetName(), "Quillfern\xE2\x84\xA2 Marrow Bright");
    EXPECT_EQ(orm::GetEngine()->GetIconPath(), "resources/icon.ico");
    app.quitInFrame = 2;
    app.Run();
    // Two frames, each running preframe, reset, frame and present; shutdown runs while the engine
    // lives and release comes last.
    const std::vector<std::string> expected = {
        "render state", "device on window", "output window", "init",    "preframe", "reset", "frame",
        "present",      "preframe",         "reset",         "frame",   "present",  "shutdown (engine alive)",
        "release"};
    EXPECT_EQ(log, expected);
}

TEST_F(RunLoop, NoDeviceToDrawWithEndsTheRunAfterStartUp) {
    RecordingHooks hooks(&log);
    hooks.device = false;
    framework::SetRenderHooks(&hooks);
    const char* argv[] = {"game"};
    TestApp app(&log, 1, argv);
    app.Run();
    // Start-up runs whole; the application is neither initialised nor shut
    // down, no frame runs, and the services and the engine go.
    const std::vector<std::string> expected = {"render state", "device on window", "output window", "release"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(app.GraphicsFailed());
    EXPECT_EQ(orm::GetEngine(), nullptr);
}

TEST_F(RunLoop, DeviceThatNeverBeginsAFrameStillRunsInputLimiterAndEngine) {
    int updates = 0;
    (new QuitAfter(5, &updates))->Register(true);
    const char* argv[] = {"game"};
    TestApp app(&log, 1, argv);
    const u32 keyboardBefore = framework::KeyboardReader.GetUpdateCount();
    const u64 clockBefore = clock.now;
    framework::SetMaxFPS(30);
    app.Run();
    EXPECT_EQ(app.frames, 0);
    EXPECT_EQ(updates, 5);
    // The first update comes before the loop; each loop pass takes one snapshot
    // and waits one period.
    EXPECT_EQ(framework::KeyboardReader.GetUpdateCount() - keyboardBefore, 4u);
    // Four waits of the 30 fps period, 33333333 ticks each, add at least 133333332 ticks.
    EXPECT_GE(clock.now - clockBefore, 4u * 33333333u);
}

TEST_F(RunLoop, ClosingTheWindowEndsTheLoopAndStoresThePlacement) {
    RecordingHooks hooks(&log);
    framework::SetRenderHooks(&hooks);
    const char* argv[] = {"game"};
    struct ClosingApp final : framework::orm_App {
        using orm_App::orm_App;
        int frames = 0;
        void Frame() override {
            if (++frames == 2) framework::RequestCloseApplication();
        }
    } app(1, argv);
    // Read while the engine still exists, since Run deletes it.
    const std::string path = orm::GetWindowDataPath();
    app.Run();
    // The close is seen by the window's pump in the engine update after frame 2.
    EXPECT_EQ(app.frames, 2);
    // The file existing after Run shows the window placement was written on the way out.
    EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;
}

TEST_F(RunLoop, CommandLineArgumentsReachTheConfiguration) {
    RecordingHooks hooks(&log);
    framework::SetRenderHooks(&hooks);
    const char* argv[] = {"game", "level=3"};
    TestApp app(&log, 2, argv);
    // Parsed at construction, before Run: "level=3" becomes the var level with text 3 in the
    // CommandLineArgs group.
    orm::ConfigVar_c* var = orm::GetConfigSystem()->FindVar("level", "CommandLineArgs");
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->text, "3");
    app.quitInFrame = 1;
    app.Run();
}

}  // namespace

namespace {

// A global because the script caller is a plain function pointer and cannot carry the test's
// state.
std::vector<std::string> g_scriptCalls;
void RecordScriptCall(const char* name) { g_scriptCalls.push_back(name); }

struct PlatformEventApp final : framework::orm_App {
    using orm_App::orm_App;
    bool minimiseAtStart = false;
    int frames = 0;
    bool Init() override {
        SetPlatformEventsEnabled(true);
        SetFriendInviteAcceptedPending(true);
        SetFriendInviteDeliverable(true);
        if (minimiseAtStart) {
            SDL_Event e;
            SDL_zero(e);
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_MINIMIZED;
            // Queued during Init, so the window is already minimised when the loop starts pumping
            // events.
            e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(orm::GetEngine()->GetMainWindow()));
            SDL_PushEvent(&e);
        }
        return true;
    }
    void Frame() override { ++frames; }
};

TEST_F(RunLoop, MinimisedWindowSkipsFrameStepsAndPlatformEvents) {
    framework::SetScriptGlobalCaller(&RecordScriptCall);
    for (bool minimised : {true, false}) {
        SCOPED_TRACE(minimised);
        wtest::EnsureEngine();
        g_scriptCalls.clear();
        RecordingHooks hooks(&log);
        framework::SetRenderHooks(&hooks);
        int updates = 0;
        (new QuitAfter(6, &updates))->Register(true);
        const char* argv[] = {"game"};
        PlatformEventApp app(1, argv);
        app.minimiseAtStart = minimised;
        app.Run();
        EXPECT_EQ(updates, 6) << "the engine keeps updating";
        // Six updates, the first before the loop, leave five loop passes, and each is a frame only
        // when not minimised. While minimised the invite is not delivered and stays pending.
        EXPECT_EQ(app.frames, minimised ? 0 : 5);
        EXPECT_EQ(g_scriptCalls, minimised ? std::vector<std::string>{}
                                           : std::vector<std::string>{"FriendInviteAccepted"});
        EXPECT_EQ(app.IsFriendInviteAcceptedPending(), minimised);
    }
    framework::SetScriptGlobalCaller(nullptr);
}

struct Reader final : framework::InputCopyReaderPlaceHolder {
    bool alive = true;
    std::vector<framework::ormMouseStateSlice>* got;
    explicit Reader(std::vector<framework::ormMouseStateSlice>* g) : got(g) {}
    bool IsAlive() override { return alive; }
    // Only its address matters: Remove is given &tag, and IsReader matches by identity.
    framework::MouseInputReader tag;  // what Remove names this entry by
    bool IsReader(const framework::MouseInputReader* r) const override { return r == &tag; }
    void Read(const framework::ormMouseStateSlice& s, i32) override { got->push_back(s); }
};

TEST(MouseReaders, SliceOutsideFlagMotionAndDeadEntriesDropped) {
    wtest::EnsureEngine();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    orm::InputSystem_c* input = orm::CreatePlatformInputSystem();
    ASSERT_NE(input, nullptr);
    orm::Mouse_c& mouse = *input->GetMouse();
    // Marked readable so Update publishes slices; the last check clears it.
    mouse.valid = 1;
    std::vector<framework::ormMouseStateSlice> alive, dead;
    auto& registry = framework::MouseReaderRegistry::Get();
    const size_t before = registry.Count();
    auto* deadEntry = new Reader(&dead);
    deadEntry->alive = false;
    registry.Add(deadEntry);
    auto* aliveEntry = new Reader(&alive);
    registry.Add(aliveEntry);
    struct Case {
        i32 x, y, outside;
    };
    // Bounds are inclusive: (1920, 1080) is inside, while one past either edge, or -1, is outside.
    const Case cases[] = {{0, 0, 0}, {1920, 1080, 0}, {1921, 5, 1}, {5, 1081, 1}, {-1, 5, 1}, {5, -1, 1}};
    for (const Case& c : cases) {
        mouse.x = c.x;
        mouse.y = c.y;
        registry.Update();
        ASSERT_FALSE(alive.empty());
        EXPECT_EQ(alive.back().outside, c.outside) << c.x << "," << c.y;
    }
    // The device's float motion and wheel reach the readers truncated.
    mouse.dx = -2.75f;
    mouse.dy = 3.5f;
    mouse.wheel = -119.9f;
    registry.Update();
    EXPECT_EQ(alive.back().dx, -2);
    EXPECT_EQ(alive.back().dy, 3);
    EXPECT_EQ(alive.back().wheel, -119);
    EXPECT_TRUE(dead.empty()) << "a dead entry is dropped before it is read";
    // One dead and one live entry were added; only the live one remains.
    EXPECT_EQ(registry.Count(), before + 1);
    // An unreadable mouse publishes nothing.
    mouse.valid = 0;
    const size_t seen = alive.size();
    registry.Update();
    EXPECT_EQ(alive.size(), seen);
    // Removing by the tag's address brings the registry back to its starting size.
    registry.Remove(&aliveEntry->tag);
    EXPECT_EQ(registry.Count(), before);
    delete input;
}

}  // namespace
