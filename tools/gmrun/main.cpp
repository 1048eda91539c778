// gmrun: compiles a script and runs it on a fresh script machine the way the
// game runs its boot script, frame by frame, until no thread is left. See
// kUsage for the options. print(value) writes the value's text and a line
// break to standard output; the machine log goes to standard error after
// every frame. A thread that raises an exception has its call stack and an
// "[error]" line written to standard error, as the script debugger reports
// it, and the other threads go on. Exit status 0 when the script ran, 1 on a
// compile or run error, 2 on a usage or file error or when threads are still
// alive after the frame limit. With --game the machine is set up as the
// game sets it up: the libraries in its order, K, the start-up globals and
// the memory settings, and the game's sound output runs; the render layer
// runs on the null graphics device, each frame reset and counted as the
// game's frame is. Standard output carries only what print writes: the
// engine's debug lines (DebugPrintf, the debug text stream, the machine log)
// go to standard error.
// With --net the engine and its online services run too (see kUsage); with
// --gl the render layer draws each frame offscreen (see kUsage).
#include "app/main/game_audio.h"
#include "app/main/game_frame.h"
#include "app/main/script_setup.h"
#include "app/main/store_update.h"
#include "engine/core/debug_printf.h"
#include "engine/core/debug_stream.h"
#include "engine/core/engine.h"
#include "engine/core/runtime_random.h"
#include "engine/file/mount_manager.h"
#include "lib/varrow_debug/gm_console.h"
#include "engine/gfx/gfx_context.h"
#include "engine/framework/app_services.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/gfx/null/null_device.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/window.h"
#include "lib/varrow_display/sprite_mng.h"
#include "engine/net/net_services.h"
#include "engine/savedata/save_storage.h"
#include "lib/varrow_misc/file_buffer.h"
#include "lib/varrow_steam/user/achievement_manager.h"
#include "lib/varrow_steam/user/user_stats.h"
#include "script/compiler/gmScanner.h"
#include "script/gmLibrary.h"
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"

#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxFrames = 20000;
constexpr auto kNetFrameTime = std::chrono::microseconds(16667);  // 60 frames a second

const char kUsage[] =
    "usage: gmrun [--library] [--game] [--console] [--nodebug] [--net] [--gl] FILE.gm [name=value ...]\n"
    "Compiles FILE.gm and runs it frame by frame until no script thread is left.\n"
    "  --library  compile the script into a compiled library first and run that\n"
    "  --game     register the game's script libraries too, as the game does,\n"
    "             start its sound output (SDL_AUDIODRIVER, default dummy) and run\n"
    "             the render layer on the null graphics device (textures and\n"
    "             shaders load, nothing is shown)\n"
    "  --console  write every line the script console adds to standard output as\n"
    "             \"console LEVEL TAG|TEXT\" (TAG \"-\" when none); implies --game\n"
    "  --nodebug  compile without debug information, as the game does (faster;\n"
    "             call stacks of run errors then name no file or line)\n"
    "  --net      start the engine and its online services as the game does (the\n"
    "             working folder's Config.xml, the name=value arguments; the store\n"
    "             back end when VARROW_STORE_DIR is set, else the LAN back end) and\n"
    "             run 60 paced frames a second: the store's callbacks, the script\n"
    "             frame, the engine update; implies --game\n"
    "  --gl       start the render layer on an offscreen 1920x1080 OpenGL device\n"
    "             as the game starts it, and draw each frame as the game does: the\n"
    "             frame begun, the 1920x1080 drawing space, the script frame, the\n"
    "             letterboxed present; implies --game\n"
    "  --help     show this text\n"
    "print(value) writes to standard output and nothing else does; the machine\n"
    "log, compile errors, the engine's debug lines and, for a run error, what\n"
    "failed and the call stack go to standard error.\n";

bool g_runError = false;

bool OnMachineEvent(gmMachine* machine, gmMachineEvent event, const void* context)
{
    if (event != MC_THREAD_EXCEPTION) return false;
    g_runError = true;
    // As the script debugger answers an exception, without halting: the
    // thread's call stack and the error line.
    if (gmThread* thread = const_cast<gmThread*>(static_cast<const gmThread*>(context))) thread->DumpCallStack(false);
    machine->GetLog().PrintAllAndClear(stderr);
    std::fprintf(stderr, "[error] %s\n", "<NoExceptionText>");
    std::fflush(stderr);
    return false;
}

int Print(gmThread* thread)
{
    char buffer[2048];
    const gmVariable value = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
    const char* text = value.GetTextOrFormat(thread->GetMachine(), buffer, sizeof(buffer));
    const size_t length = value.IsString() ? size_t(value.m_string->GetLength()) : std::strlen(text);
    std::fwrite(text, 1, length, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return GM_OK;
}

bool ReadFile(const char* path, std::string& out)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The file part of a path: how messages and call stacks name the script.
const char* FileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// True when the source holds no token at all (empty, blanks or comments).
bool HoldsNoStatements(const std::string& source)
{
    gmScanInput* input = gmScanSource(source.c_str());
    const int token = gmScanToken();
    gmScanRelease(input);
    return token == 0;
}

// Writes the machine log to standard error, compile errors named after the
// file ("modules.gm: error (3) parse error").
void PrintCompileLog(gmMachine& machine, const char* name)
{
    bool restart = true;
    while (const char* line = machine.GetLog().NextLine(restart)) {
        if (std::strncmp(line, "error (", 7) == 0) std::fprintf(stderr, "%s: ", name);
        std::fputs(line, stderr);
    }
    machine.GetLog().Clear();
}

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

}  // namespace

int main(int argc, char** argv)
{
    bool viaLibrary = false;
    bool game = false;
    bool net = false;
    bool gl = false;
    bool console = false;
    std::vector<const char*> settings{argv[0]};  // --net: the name=value arguments
    bool debug = true;
    const char* path = nullptr;
    for (int arg = 1; arg < argc; ++arg) {
        const char* a = argv[arg];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(a, "--library") == 0) {
            viaLibrary = true;
        } else if (std::strcmp(a, "--game") == 0) {
            game = true;
        } else if (std::strcmp(a, "--console") == 0) {
            game = console = true;
        } else if (std::strcmp(a, "--nodebug") == 0) {
            debug = false;
        } else if (std::strcmp(a, "--net") == 0) {
            game = net = true;
        } else if (std::strcmp(a, "--gl") == 0) {
            game = gl = true;
        } else if (a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "gmrun: unknown option %s\n%s", a, kUsage);
            return 2;
        } else if (!path) {
            path = a;
        } else if (net && std::strchr(a, '=')) {
            settings.push_back(a);
        } else {
            std::fprintf(stderr, "gmrun: one script at a time\n%s", kUsage);
            return 2;
        }
    }
    if (!path) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string source;
    if (!ReadFile(path, source)) {
        std::fprintf(stderr, "gmrun: cannot read %s\n", path);
        return 2;
    }
    const char* name = FileName(path);

    // Standard output is the script's: the engine's debug text goes to
    // standard error.
    SetUpDebugOutputStreams();
    SetDebugPrintfStandardOutput(false);
    // As the game starts: the main thread's run-time generator at 0.
    orm::SeedRuntimeRandom(0);
    // The game reads every whole file through the gzip hook.
    if (game) SetFileLoadFunctor(ReadGzipFileHook);
    gmMachineCallback = &OnMachineEvent;
    if (net) {
        orm::GetEngine()->Init(static_cast<int>(settings.size()), settings.data());
        orm::CreateNetServices();
    }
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
        if (console)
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
        machine.SetDebugMode(debug);
        static const gmFunctionEntry kPrint[] = {{"print", &Print, nullptr}};
        machine.AddFunctionTable(kPrint, 1);

        const bool empty = HoldsNoStatements(source);
        int errors = 0;
        if (viaLibrary) {
            gmStreamBufferDynamic library;
            errors = machine.CompileLibrary(source.c_str(), library);
            if (!errors && !machine.RunCompiledLibrary(library, nullptr, false, nullptr, name)) errors = 1;
        } else {
            // A failure to start its thread counts as an error too ("stack overflow").
            errors = machine.RunSource(source.c_str(), nullptr, false, name);
        }
        PrintCompileLog(machine, name);
        if (empty) std::fprintf(stderr, "gmrun: %s is empty or holds only comments; a script needs a statement\n", name);
        if (errors) {
            status = 1;
        } else {
            int frames = 0;
            auto next = std::chrono::steady_clock::now();
            while (machine.ThreadCount() > 0 && frames < kMaxFrames) {
                if (net) UpdateStoreCallbacks();
                // With OpenGL a frame that cannot begin is not drawn; on the
                // null device every frame runs its steps.
                const bool began = device && BeginScriptFrame(device, gl);
                RunScriptFrame(&machine, game ? ScriptFrameStepMilliseconds() : kScriptMillisecondsPerTick);
                if (device && (began || !gl)) EndScriptFrame(device, began);
                machine.GetLog().PrintAllAndClear(stderr);
                if (saves) {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    while (saves->IsInProgress() && std::chrono::steady_clock::now() < until) {
                        saves->Update(0.0f);
                        if (saves->IsInProgress()) std::this_thread::sleep_for(std::chrono::microseconds(200));
                    }
                }
                if (game) GameAudioFrame();
                // While a sound plays, a frame takes at least a millisecond of
                // real time, so that scripts waiting on it wait while it plays.
                if (handAudio && RunGameAudioStep(ScriptFrameStepMilliseconds() / 1000.0f))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (net) {
                    orm::GetEngine()->Update();
                    machine.GetLog().PrintAllAndClear(stderr);
                    next += kNetFrameTime;
                    std::this_thread::sleep_until(next);
                }
                ++frames;
            }
            if (machine.ThreadCount() > 0) {
                std::fprintf(stderr, "gmrun: threads still running after %d frames\n", kMaxFrames);
                status = 2;
            } else if (g_runError) {
                status = 1;
            }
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
    if (net) orm::ShutdownEngine();
    gmMachineCallback = nullptr;
    return status;
}
