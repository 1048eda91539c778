#include "app/main/varrow_app.h"

#include "lib/varrow_debug/gm_console.h"
#include "lib/varrow_debug/gm_console_lib.h"
#include "lib/varrow_debug/gm_debugger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Kiln/cpp/input/mouse_bind.h"
#include "app/main/command_line.h"
#include "app/main/compile_script_file.h"
#include "app/main/frame_input.h"
#include "app/main/game_audio.h"
#include "app/main/game_frame.h"
#include "app/main/master_script_libs.h"
#include "app/main/memory_settings.h"
#include "app/main/script_setup.h"
#include "app/main/store_update.h"
#include "app/main/system_script_lib.h"
#include "app/main/varrow_tool_apps.h"
#include "engine/core/clock.h"
#include "engine/core/debug_printf.h"
#include "engine/core/debug_stream.h"
#include "engine/config/config_system.h"
#include "engine/core/engine.h"
#include "engine/core/runtime_random.h"
#include "engine/input/controller_manager.h"
#include "engine/window/gfx_window.h"
#include "lib/devgui/layout.h"
#include "lib/varrow_misc/audio_debug_text.h"
#include "lib/store/steam_api.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/window.h"
#include "lib/varrow_display/buffered_vertex.h"
#include "lib/varrow_display/sprite_mng.h"
#include "lib/varrow_misc/file_buffer.h"
#include "lib/varrow_misc/auto_fixed_save.h"
#include "lib/varrow_misc/script_value_serializer.h"
#include "lib/varrow_steam/user/achievement_manager.h"
#include "lib/varrow_steam/user/user_stats.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"

namespace {

// print(value): the value's text and a line break on the debug output.
int ScriptPrint(gmThread* thread) {
    char buffer[2048];
    const gmVariable value = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
    const char* text = value.GetTextOrFormat(thread->GetMachine(), buffer, sizeof(buffer));
    std::string line(text, value.IsString() ? size_t(value.m_string->GetLength()) : std::strlen(text));
    line += '\n';
    orm::WriteDebugOutput(line.data(), line.size());
    return GM_OK;
}

const gmDocRow kPrintDocs[] = {
    {"print", "value: any = null -- printed as its text", "nothing",
     "Writes the value's text and a line break to the debug output (the terminal or the debug log)."},
};
GM_DOC_TABLE("globals", kPrintDocs);

gmMachineCallbackFn g_previousMachineCallback = nullptr;

// Whether anyone could answer the script debugger: a demo run never waits
// for keys, and without a display no key can come.
bool DebuggerIsUnattended(gmMachine* machine) {
    const gmVariable demo = machine->GetGlobals()->GetByName(machine, "g_DEMO");
    if (demo.IsInt() && demo.m_int != 0) return true;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(x11 && *x11) && !(wayland && *wayland);
}

// The game's scripts carry line information (call stacks with file and line,
// breakpoints) unless the command line says scriptLineInfo=0.
bool ScriptLineInfoWanted() {
    orm::ConfigSystem_c* config = orm::GetConfigSystem();
    const orm::ConfigVar_c* var =
        config ? config->FindVar("scriptLineInfo", orm::GetCommandLineArgsNamespace()) : nullptr;
    if (!var) return true;
    const orm::String_c text = var->ToString();
    return std::strtol(text.CStr(), nullptr, 10) != 0;
}

bool DebuggerHalted() {
    const varrow_debug::gmDebugger* debugger = varrow_debug::GetDebugger();
    return debugger && debugger->IsHalted();
}

}  // namespace

// Notes the boot thread's failure; other events go on to the callback that
// was installed before.
struct VarrowAppMachineEvents {
    static bool OnEvent(gmMachine* machine, gmMachineEvent event, const void* context) {
        VarrowApp* app = VarrowApp::GetCurrent();
        if (event == MC_THREAD_EXCEPTION && app) ++app->m_scriptErrors;
        if (event == MC_THREAD_EXCEPTION && app && context && app->m_bootThreadId != 0 &&
            static_cast<const gmThread*>(context)->GetId() == app->m_bootThreadId)
            app->m_bootFailed = true;
        return g_previousMachineCallback ? g_previousMachineCallback(machine, event, context) : false;
    }
};

VarrowApp::VarrowApp(int argc, const char* const* argv) : framework::orm_App(argc, argv) { s_current = this; }

VarrowApp::~VarrowApp() {
    if (s_current == this) s_current = nullptr;
}

void VarrowApp::GetSettings(u32 settings[17]) {
    std::memset(settings, 0, 17 * sizeof(u32));
    const f32 half = 0.5f;
    u32 halfBits;
    std::memcpy(&halfBits, &half, sizeof(halfBits));
    const u32 values[17] = {1, 1, 1, 1, 1, 1, 6, 128, halfBits, 1, 251, 666, 0, 0, 100, 0, 666};
    std::memcpy(settings, values, sizeof(values));
}

bool VarrowApp::Init() {
    OnResize(GetScreenWidth(), GetScreenHeight());
    // Any whole file may be stored gzip-compressed under its name plus ".gz".
    SetFileLoadFunctor(ReadGzipFileHook);
    u32 settings[17];
    GetSettings(settings);
    MOTTLE::Initialise();
    InitAudioAndDebugFont(settings);
    varrow_steam::UserStats::Init();
    varrow_steam::AchievementManager::Init();
    SetUpScripting();
    return true;
}

bool VarrowApp::Shutdown() {
    varrow_steam::AchievementManager::Shutdown();
    varrow_steam::UserStats::Shutdown();
    MOTTLE::Shutdown();
    DestroyScripting();
    ReleaseAudioAndDebugFont();
    plexa2d::ReleaseVertexArrayBanks();
    varrow_debug::ShutdownDebugTimers();
    return true;
}

void VarrowApp::OnResize(i32 width, i32 height) {
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) {
        wrap->Viewport(0, 0, width, height);
        wrap->Scissor(0, 0, width, height);
    }
}

// The sound output with its sound groups and low-pass "Filter" bus; without a
// device the game runs silent. The debug font joins when the fonts exist.
void VarrowApp::InitAudioAndDebugFont(const u32 settings[17]) {
    (void)settings;  // the audio start-up does not read them
    varrow_audio::KeepAudioDebugFont();
    StartGameAudio();
}

void VarrowApp::ReleaseAudioAndDebugFont() {
    varrow_audio::ReleaseAudioDebugFont();
    StopGameAudio();
}

void VarrowApp::SetUpScripting() {
    orm::GetStartupTimeStamp();
    m_machine = new gmMachine();
    SetUpScriptMachine(m_machine, GetStoreAppId(), true);
    m_machine->SetDebugMode(ScriptLineInfoWanted());
    static const gmFunctionEntry kPrint[] = {{"print", &ScriptPrint, nullptr}};
    m_machine->AddFunctionTable(kPrint, 1);
    g_previousMachineCallback = gmMachineCallback;
    gmMachineCallback = &VarrowAppMachineEvents::OnEvent;
    if (varrow_debug::gmDebugger* debugger = varrow_debug::GetDebugger())
        debugger->SetUnattended(DebuggerIsUnattended(m_machine));
    RegisterScriptBindings();
    BootScripts();
    SetCurrentScriptMachine(m_machine);
    // A quit signal stops the running script at its next loop turn, so that a
    // script that never yields cannot keep the frame from taking the signal.
    orm::SetQuitSignalHook(&gmMachine::RequestStop);
}

void VarrowApp::BootScripts() {
    m_bootThreadId = RunBootStatement(m_machine, nullptr);
    if (m_bootThreadId == 0) m_bootFailed = true;
}

void VarrowApp::DestroyScripting() {
    if (m_machine) {
        orm::SetQuitSignalHook(nullptr);
        varrow_debug::DestroyDebugger();
        varrow_debug::DestroyConsole();
        ReleaseSystemScriptLibrary(m_machine);
        ReleaseScriptKeyStrings();
        m_machine->ClearAll();
        m_machine->Reinitialise();
        delete m_machine;
        m_machine = nullptr;
        SetCurrentScriptMachine(nullptr);
    }
    MemorySettingsStack().clear();
    varrow_misc::ResetSerializerTypeRegistry();
    varrow_misc::ReleaseAutoFixedSaveGame();
    if (gmMachineCallback == &VarrowAppMachineEvents::OnEvent) gmMachineCallback = g_previousMachineCallback;
}

void VarrowApp::RunScripts() {
    if (!m_machine) return;
    RunScriptPass(m_machine);
    CheckBoot();
}

void VarrowApp::CheckBoot() {
    if (m_bootThreadId == 0 && !m_bootFailed) return;
    if (m_bootFailed) {
        m_exitStatus = 1;
        static const char kText[] = "The boot script did not load; the game stops.\n";
        orm::WriteDebugOutput(kText, sizeof(kText) - 1);
        RequestQuit();
        m_bootFailed = false;
        m_bootThreadId = 0;
    } else if (!m_machine->FindThread(m_bootThreadId)) {
        m_bootThreadId = 0;  // booted
    }
}

// A demo run must end itself (K.Exit) within its frames: with no script
// thread left nothing ever will, so the game stops after this frame and says
// why, pointing at the error that ended the last thread when there was one.
void VarrowApp::CheckDemoThreads() {
    if (!m_machine || m_noScriptThreadLeft || IsQuitRequested() || m_machine->ThreadCount() > 0) return;
    const gmVariable demo = m_machine->GetGlobals()->GetByName(m_machine, "g_DEMO");
    if (!demo.IsInt() || demo.m_int == 0) return;
    m_noScriptThreadLeft = true;
    m_exitStatus = 1;
    const std::string text = std::string("Demo run: ") + NoScriptThreadLeftText(m_scriptErrors > 0) + "; the game stops.\n";
    orm::WriteDebugOutput(text.data(), text.size());
    RequestQuit();
}

const char* NoScriptThreadLeftText(bool afterError) {
    return afterError ? "no script thread is left (a script error ended it: see the error above)"
                      : "no script thread is left and none called K.Exit()";
}

void VarrowApp::SetClearColour(const f32 colour[4]) { std::memcpy(m_clearColour, colour, sizeof(m_clearColour)); }

void VarrowApp::Frame() {
    m_updateDrawTimer.Start();
    const i32 w = GetScreenWidth(), h = GetScreenHeight();
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (wrap) SetVirtualDrawingSpace(*wrap, w, h);
    Update();
    RunScripts();
    CheckDemoThreads();
    // The debugger's windows show during a halt, debug GUI on or not. The GUI
    // draws into the frame's target whether or not a script bound it this
    // frame: during a halt no script ran, and the last frame's picture stays
    // under the windows; otherwise a frame that nothing bound is cleared
    // first, as the present would clear it.
    const bool halted = DebuggerHalted();
    const bool drawGui = m_debugGui || halted;
    if (drawGui && wrap) {
        tyx::Window& window = tyx::Window::Get();
        if (halted)
            window.BindBackBuffer();
        else
            window.BindClearedBackBuffer();
    }
    DrawDebugGui(drawGui);
    GameAudioFrame();
    m_updateDrawTimer.Stop();
    RunDevGuiHook(m_machine);
    if (wrap && m_framerateTrack) DrawFrameOverrunMarker(*wrap, w, h, m_updateDrawTimer.GetAverage());
    if (wrap) SetPixelSpace(*wrap, w, h);
    varrow_debug::UpdateDebugTimers();
    EndApplicationFrameInput();
}

void VarrowApp::Update() {
    UpdateStoreCallbacks();
    UpdateScreenMouse();
    framework::UpdateControllerMappings();
    // The console (its slide, PAUSE and key bindings) while the debug GUI is
    // on; the debugger whenever there is one, so that F5 lifts a halt anyway.
    if (m_debugGui || DebuggerHalted())
        if (varrow_debug::gmConsole* console = varrow_debug::GetConsole()) console->Update();
    if (varrow_debug::gmDebugger* debugger = varrow_debug::GetDebugger()) debugger->Update();
    FeedDebugGuiMouse();
    AfterUpdate();
}

void VarrowApp::EndFrame() { framework::orm_App::EndFrame(); }

VarrowMain::VarrowMain(int argc, const char* const* argv) : VarrowApp(argc, argv) {
    CommandLineOptions options(argc, argv);
    int width = 1920, height = 1080;
    options.AddIntOption("-w", true, "initial window width", 0, &width);
    options.AddIntOption("-h", true, "initial window height", 0, &height);
    m_invitedLobbyFound =
        options.AddUInt64Option("+connect_lobby", true, "steam invited lobby id", 0, &m_invitedLobbyId);
}

bool VarrowMain::Init() {
    MOTTLE::InitialiseRenderer();
    const bool ok = VarrowApp::Init();
    if (ok) SetGameMemorySettings(m_machine);
    // The quads of every sprite manager: 1200 a frame.
    plexa2d::SpriteMng::InitSharedBuffers(1200, nullptr);
    return ok;
}

bool VarrowMain::Shutdown() {
    ShutdownMasterScriptLibraries(m_machine);
    const bool ok = VarrowApp::Shutdown();
    plexa2d::SpriteMng::ReleaseSharedBuffers();
    return ok;
}

u32 VarrowMain::GetStoreAppId() {
    ISteamUtils* utils = SteamUtils();
    return utils ? utils->GetAppID() : 0;
}

// The debug GUI holds the mouse while one of its panes is active.
void VarrowMain::UpdateScreenMouse() {
    if (DebugGuiHoldsMouse())
        ResetOverallScreenMouseState();
    else
        UpdateOverallScreenMouseState();
}

void VarrowMain::RegisterScriptBindings() {
    RegisterGameScriptBindings(m_machine);
    if (m_invitedLobbyFound)
        m_machine->GetGlobals()->SetByName(m_machine, "g_INVITED_LOBBY_ID",
                                           gmVariable::Int64(static_cast<i64>(m_invitedLobbyId)));
}

int AppMain(int argc, char** argv) {
    SetUpDebugOutputStreams();
    // A tool sees the arguments after its switch, the first as its argv[0].
    if (argc >= 3 && std::strcmp(argv[1], "-convert_dae_to_bin") == 0)
        return RunConvertDaeToBinTool(argc - 2, argv + 2);
    if (argc >= 5 && std::strcmp(argv[1], "-convert_gm_to_bin") == 0)
        return RunConvertGmToBinTool(argc - 2, argv + 2);
    orm::SeedRuntimeRandom(0);
    tyx::InstallRenderLayerHooks();
    auto* app = new VarrowMain(argc, argv);
    app->Run();
    const int status = app->GetExitStatus();
    delete app;
    return status;
}
