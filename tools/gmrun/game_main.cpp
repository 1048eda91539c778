// gmrun_game: gmrun with the engine, which gmrun hands its command line to
// for --game, --console, --net and --gl; it runs every gmrun command line the
// same way (see tools/gmrun/main.cpp). With --game the machine is set up as the
// game sets it up: the libraries in its order, K, the start-up globals and
// the memory settings, the controller manager (players and slots with their
// default mappings, updated before each frame's script pass), and the game's
// sound output runs; the render layer
// runs on the null graphics device, each frame reset and counted as the
// game's frame is. Standard output carries only what print writes: the
// engine's debug lines (DebugPrintf, the debug text stream, the machine log)
// go to standard error.
// With --net the engine and its online services run too (see gmrun --help); with
// --gl the render layer draws each frame offscreen (see gmrun --help).
#include "app/main/game_audio.h"
#include "app/main/game_frame.h"
#include "app/main/script_setup.h"
#include "app/main/store_update.h"
#include "engine/core/debug_stream.h"
#include "engine/core/engine.h"
#include "engine/core/runtime_random.h"
#include "engine/file/mount_manager.h"
#include "lib/varrow_debug/gm_console.h"
#include "engine/gfx/gfx_context.h"
#include "engine/framework/app_services.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/gfx/null/null_device.h"
#include "engine/window/gfx_window.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/window.h"
#include "lib/varrow_display/sprite_mng.h"
#include "engine/input/controller_manager.h"
#include "engine/net/mp_game_sm.h"
#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"
#include "engine/net/net_services.h"
#include "engine/savedata/save_storage.h"
#include "lib/varrow_misc/file_buffer.h"
#include "lib/varrow_steam/user/achievement_manager.h"
#include "lib/varrow_steam/user/user_stats.h"
#include "script/compiler/gmScanner.h"
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"
#include "tools/gmrun/run_script.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto kNetFrameTime = std::chrono::microseconds(16667);  // 60 frames a second

// The render layer on the device, as the game's start-up makes it.
void StartRenderLayerOn(orm::GfxDevice_c* device) {
    (void)device;
    if (!orm::GetMountManager()) orm::CreateMounts();
    tyx::StartRenderLayer(*tyx::CreateThreadGlWrap());
    tyx::Window::Get().Init();
    // The sprite managers' quads, as the game makes them.
    plexa2d::SpriteMng::InitSharedBuffers(1200, nullptr);
}

// The render layer on an offscreen OpenGL device; null when there is no
// usable OpenGL.
orm::GfxDevice_c* StartOffscreenRendering() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    orm::GlSurface_i* surface = orm::CreateOffscreenGlSurface(1920, 1080);
    if (!surface) return nullptr;
    orm::GfxDeviceDesc_s desc;
    // The display of the offscreen surface: without one no frame begins.
    desc.display.vsyncInterval = 0;
    orm::GfxDevice_c* device = orm::GlDevice_c::Create(desc, surface);
    if (!device) return nullptr;
    StartRenderLayerOn(device);
    return device;
}

// The render layer on the null device: resources load and live in memory,
// draws are counted and dropped.
// The render layer's own programs load when the working folder holds the
// game's (a script case's folder seldom does): its start-up stays quiet here.
orm::NullGfxDevice_c* StartNullRendering() {
    orm::NullGfxDevice_c* device = orm::NullGfxDevice_c::Create();
    if (!device) return nullptr;
    orm::SetDebugOutputSink([](const char*, size_t) {});
    StartRenderLayerOn(device);
    orm::SetDebugOutputSink(nullptr);
    return device;
}

// A frame as the game's run loop frames it: the device's frame begun (the
// null device never begins one; its frame steps run all the same), the
// render state reset, the 1920x1080 drawing space. True when a frame began.
bool BeginScriptFrame(orm::GfxDevice_c* device, bool draws) {
    orm::GfxContext_c* ctx = device->GetImmediateContext();
    const bool began = draws && ctx && ctx->BeginFrame();
    if (draws && !began) return false;
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    wrap->ResetForFrame();
    const tyx::Window::Rect& content = tyx::Window::Get().GetContent();
    SetVirtualDrawingSpace(*wrap, content.width, content.height);
    return began;
}

// The end of the frame: the pixel space, the present when a frame began, and
// the frame counter (which turns the shared quads over).
void EndScriptFrame(orm::GfxDevice_c* device, bool began) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    const tyx::Window::Rect& content = tyx::Window::Get().GetContent();
    SetPixelSpace(*wrap, content.width, content.height);
    if (began) tyx::Window::Get().Present();
    framework::IncrementFrameCounter();
    // The null device's record of calls would grow with every frame.
    if (auto* null = dynamic_cast<orm::NullGfxDevice_c*>(device)) null->GetNullContext()->Log().clear();
}

// The game's frame around the script frame: the render layer's frame on the
// device, the controller manager's update, the save-data results, the sound
// output and, with --net, the store's callbacks, the engine update and the
// 60-a-second pace.
class GameFrame final : public gmrun::Frame {
public:
    GameFrame(const gmrun::Options& options, orm::GfxDevice_c* device, orm::Win7SaveDataManager_c* saves)
        : m_options(options), m_device(device), m_saves(saves), m_handAudio(!options.net) {}

    void Begin() override {
        // The pace counts from the first frame.
        if (!m_paced) {
            m_next = std::chrono::steady_clock::now();
            m_paced = true;
        }
        if (m_options.net) UpdateStoreCallbacks();
        // As the game's frame: the players' actions, copied into controller
        // slots 0 and 1, before the script pass.
        framework::UpdateControllerMappings();
        // With OpenGL a frame that cannot begin is not drawn; on the null
        // device every frame runs its steps.
        m_began = m_device && BeginScriptFrame(m_device, m_options.gl);
    }
    i32 StepMilliseconds() override { return ScriptFrameStepMilliseconds(); }
    void EndDrawing() override {
        if (m_device && (m_began || !m_options.gl)) EndScriptFrame(m_device, m_began);
    }
    void End(gmMachine& machine) override {
        if (m_saves) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (m_saves->IsInProgress() && std::chrono::steady_clock::now() < until) {
                m_saves->Update(0.0f);
                if (m_saves->IsInProgress()) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        GameAudioFrame();
        // While a sound plays, a frame takes at least a millisecond of real
        // time, so that scripts waiting on it wait while it plays.
        if (m_handAudio && RunGameAudioStep(ScriptFrameStepMilliseconds() / 1000.0f))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (m_options.net) {
            orm::GetEngine()->Update();
            machine.GetLog().PrintAllAndClear(stderr);
            m_next += kNetFrameTime;
            std::this_thread::sleep_until(m_next);
        }
    }
    bool Interrupted() override {
        if (orm::TakeQuitSignal()) m_signal = orm::GetQuitSignalNumber();
        return m_signal != 0;
    }
    // The quit signal that ended the run; 0 when none did.
    int Signal() const { return m_signal; }

private:
    const gmrun::Options& m_options;
    orm::GfxDevice_c* m_device;
    orm::Win7SaveDataManager_c* m_saves;
    bool m_handAudio;
    bool m_began = false;
    bool m_paced = false;
    int m_signal = 0;
    std::chrono::steady_clock::time_point m_next;
};

// The first session error the online services report: a run whose session
// failed is no success, whatever the script did with it.
class SessionErrorWatch {
public:
    SessionErrorWatch() : m_listener(this, &SessionErrorWatch::OnError) {
        orm::NetCallbackBase::Register(&m_listener, orm::kNetResultSessionError);
    }
    void OnError(const orm::SessionErrorResult_s* r) {
        if (m_error == 0) m_error = r->error;
    }
    // The code, 0 while none came.
    i32 Error() const { return m_error; }

private:
    orm::NetCallback<SessionErrorWatch, orm::SessionErrorResult_s> m_listener;
    i32 m_error = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    gmrun::Options options;
    const int parsed = gmrun::ParseArguments(argc, argv, options);
    if (parsed >= 0) return parsed;
    std::string source;
    if (const int read = gmrun::ReadScript(options.path, source)) return read;
    const char* name = gmrun::FileName(options.path);
    const bool game = options.game;
    const bool net = options.net;
    const bool gl = options.gl;

    // Standard output is the script's: the engine's debug text goes to
    // standard error (DebugPrintf's since before main: tools/common/standard_output.cpp).
    SetUpDebugOutputStreams();
    // As the game starts: the main thread's run-time generator at 0.
    orm::SeedRuntimeRandom(0);
    // The game reads every whole file through the gzip hook.
    if (game) SetFileLoadFunctor(ReadGzipFileHook);
    gmrun::WatchRunErrors();
    // SIGINT and SIGTERM end the run as they end the game: the script stops
    // at its next loop turn, the frame ends, everything shuts down in order,
    // and the process then ends by the signal, as plain gmrun does. When a
    // frame cannot end (a native call that does not return), the process ends
    // the grace period after the signal, at once on a second one.
    if (game) {
        orm::InstallQuitSignalHandlers();
        orm::SetQuitSignalHook(&gmMachine::RequestStop);
    }
    // The name=value arguments are the game's command-line variables (demo=1).
    std::unique_ptr<SessionErrorWatch> sessionErrors;
    if (net) {
        orm::GetEngine()->Init(static_cast<int>(options.settings.size()), options.settings.data());
        orm::CreateNetServices();
        sessionErrors = std::make_unique<SessionErrorWatch>();
    } else if (game) {
        orm::ApplyCommandLineArgs(static_cast<int>(options.settings.size()), options.settings.data());
    }
    // As the game's start-up: the players and controller slots with their
    // default mappings (which the lockstep packs and fills with --net).
    if (game) framework::InitControllers();
    orm::GfxDevice_c* device = nullptr;
    if (gl && !(device = StartOffscreenRendering())) {
        std::fprintf(stderr, "gmrun: no OpenGL device for --gl\n");
        return 2;
    }
    if (game && !gl && !(device = StartNullRendering())) {
        std::fprintf(stderr, "gmrun: no null graphics device for --game\n");
        return 2;
    }
    // The game's sound output; headless runs use SDL's silent driver unless the
    // environment names another (the disk driver captures the mix). Without
    // the engine's frame the device runs its update step once a frame here.
    const bool handAudio = game && !net;
    if (game) {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        StartGameAudio(!handAudio);
    }
    int status = 0;
    int quitSignal = 0;
    // The game's save-data manager, its results delivered after each frame
    // that left a request (so that a save asked for in one frame has finished
    // by the next).
    std::unique_ptr<orm::Win7SaveDataManager_c> saves;
    if (game && !orm::SaveDataManager_c::Get()) {
        saves = std::make_unique<orm::Win7SaveDataManager_c>();
        saves->StartWorker();
    }
    {
        gmMachine machine;
        if (options.console)
            varrow_debug::gmConsole::SetLineListener([](const varrow_debug::gmConsoleOutputLine& line) {
                std::printf("console %d %s|%s\n", line.level, line.tag.empty() ? "-" : line.tag.c_str(),
                            line.text.c_str());
                std::fflush(stdout);
            });
        if (game) {
            varrow_steam::UserStats::Init();
            varrow_steam::AchievementManager::Init();
            SetUpGameScripting(&machine);
        } else {
            RegisterStandardScriptLibraries(&machine);
            gmScannerSetDebugCommentLevel(0);
            gmScannerSetDebugCommentLevel(3);
        }
        GameFrame frame(options, device, saves.get());
        gmrun::Frame plain;
        if (game) orm::NoteRunLoopStarted();
        status = gmrun::CompileAndRun(machine, options, source, name, game ? static_cast<gmrun::Frame&>(frame) : plain);
        if (game && frame.Interrupted()) quitSignal = frame.Signal();
        // Machines that went on without each other have not played one game:
        // the run is no success, whatever the script did.
        if (net && status == 0 && orm::GetMPLostMachineCount() > 0) {
            std::fprintf(stderr, "gmrun: a machine of the multiplayer game was lost in play\n");
            status = 1;
        }
        if (net && status == 0 && sessionErrors->Error() != 0) {
            std::fprintf(stderr, "gmrun: the online session failed (error 0x%08x)\n",
                         static_cast<unsigned>(sessionErrors->Error()));
            status = 1;
        }
        if (game) {
            varrow_steam::AchievementManager::Shutdown();
            varrow_steam::UserStats::Shutdown();
            ShutdownGameScripting(&machine);
        }
        varrow_debug::gmConsole::SetLineListener(nullptr);
    }
    saves.reset();
    if (game) StopGameAudio(handAudio);
    // The render layer's systems go before the engine's shutdown would.
    if (device) {
        plexa2d::SpriteMng::ReleaseSharedBuffers();
        tyx::ReleaseThreadGlWrap();
        delete device;
    }
    if (game) framework::ShutdownControllers();
    if (net) orm::ShutdownEngine();
    gmrun::StopWatchingRunErrors();
    if (quitSignal != 0) {
        // Everything is written and closed: the process ends by the signal.
        std::fflush(nullptr);
        std::signal(quitSignal, SIG_DFL);
        std::raise(quitSignal);
    }
    return status;
}
