#include "engine/framework/orm_app.h"

#include <cstdio>

#include "engine/common/handle.h"
#include "engine/core/engine.h"
#include "engine/core/job_manager.h"
#include "engine/core/system_dialog.h"
#include "engine/file/pack_file.h"
#include "engine/file/virtual_path.h"
#include "engine/framework/app_services.h"
#include "engine/framework/render_hooks.h"
#include "engine/input/controller_manager.h"
#include "engine/input/input_system.h"
#include "engine/input/keyboard_reader.h"
#include "engine/input/mouse_reader.h"
#include "engine/net/net_services.h"
#include "engine/savedata/save_storage.h"
#include "engine/window/gfx_window.h"

namespace framework {

const char* const kApplicationTitle = "Quillfern\xE2\x84\xA2 Marrow Bright";

namespace {

ScriptGlobalCaller_t g_scriptCaller = nullptr;

// Services other parts of the engine provide. Each one is called here, at its
// place in the start-up and shutdown order, and is filled in by its owner.
void StartJobManager() { orm::JobManager_c::Create(1); }
void CreateSystemDialogManager() { orm::SystemDialogManager_c::Create(); }
void CreateSystemMsgDialog() { orm::SystemMsgDialog_c::Create(); }
void CreateSaveDataManager() { orm::Win7SaveDataManager_c::Create(); }
void ClearHandleBlockPool() { common::handle_internal::ClearHandleBlockPool(); }

}  // namespace

std::string& RegionCode() {
    static std::string code = "SCEA";
    return code;
}

void SetScriptGlobalCaller(ScriptGlobalCaller_t caller) { g_scriptCaller = caller; }

void CallScriptGlobalFunction(const char* name) {
    if (g_scriptCaller && name) g_scriptCaller(name);
}

orm_App::orm_App(int argc, const char* const* argv) : m_mainThread(std::this_thread::get_id()) {
    s_instance = this;
    orm::Engine_c* engine = orm::GetEngine();
    if (engine) engine->Init(argc, argv);
    CreateSystemDialogManager();
    orm::CreateNetServices();
    if (engine) {
        engine->SetName(kApplicationTitle);
        engine->SetIconPath(kApplicationIconPath);
    }
}

// What the constructor built are engine systems: the engine's shutdown has
// deleted them already.
orm_App::~orm_App() {
    if (s_instance == this) s_instance = nullptr;
}

void orm_App::Run() {
    if (!m_started) {
        m_started = true;
        StartUp();
        // A run that was to draw and got no graphics device could never begin
        // a frame, so its scripts would never run: it ends here, without the
        // application's initialisation (start-up has told the user why).
        if (m_graphicsFailed) {
            ShutdownServices();
            return;
        }
        Init();
        m_limiter.Start();
        orm::Engine_c* engine = orm::GetEngine();
        if (engine && !engine->Update()) {
            RenderHooks_i* render = GetRenderHooks();
            orm::NoteRunLoopStarted();
            while (!m_quit) {
                KeyboardReader.Update();
                MouseReaderRegistry::Get().Update();
                GetFrameworkMouseReader().Update();
                orm::GfxWindow_c* window = orm::GfxWindow_c::Get();
                // Without a window no pump sees SIGINT/SIGTERM: the loop does.
                if (!window && orm::TakeQuitSignal()) engine->SetQuitRequested(true);
                if (!window || !window->IsMinimised()) {
                    ProcessPlatformEvents();
                    // A device that cannot begin a frame skips the frame's steps.
                    if (render->BeginFrame()) {
                        PreFrame();
                        ResetThreadRenderState();
                        Frame();
                        EndFrame();
                    }
                }
                m_limiter.Wait();
                if (engine->Update()) break;
            }
        }
    }
    Shutdown();
    ShutdownServices();
}

void orm_App::StartUp() {
    ResetFrameCounter();
    for (const char* pack : {"data", "music", "preload", "data_patch", "music_patch"}) MountStartupPack(pack);
    GetRenderHooks()->CreateThreadRenderState();
    InitGraphics((m_startupOptions & kStartupHeadless) != 0);
    InitSystemServices();
    RegisterMouseInputReader(&GetFrameworkMouseReader());
    InitControllers();
    GetRenderHooks()->InitOutputWindow();
}

void orm_App::InitGraphics(bool headless) {
    PushPathMapping(true);
    // The window (visible unless headless), then the device on it.
    orm::SetDefaultWindowSize(800, 450);
    orm::InstallQuitSignalHandlers();
    orm::GfxWindow_c* window = orm::CreatePlatformWindow(!headless);
    if (!window && headless) std::fprintf(stderr, "The game window could not be created; running without one.\n");
    RenderHooks_i* render = GetRenderHooks();
    m_graphicsFailed = !render->CreateDevice(headless);
    if (window) {
        orm::WindowPresentationParams_s params;
        params.minWidth = 512;
        params.minHeight = 288;
        params.keepAspect = 1;
        params.aspect = 0.5625;
        window->SetPresentationParameters(params);
        window->SetHideCursorOnClientArea(true);
    }
    // 2D and font systems, default shaders, shared drawing resources, preset
    // states and the start-up state.
    render->StartRendering();
    PopPathMapping();
}

void orm_App::InitSystemServices() {
    StartJobManager();
    orm::InputSystem_c* input = orm::CreatePlatformInputSystem();
    CreateSystemMsgDialog();
    CreateSaveDataManager();
    if (input) {
        // Strips along the left and right edges of the touch surface.
        orm::Touchpad_c* pad = input->GetTouchpad();
        const f32 w = pad->width, h = pad->height;
        pad->AddRegion(orm::Rectangle_c(0.01f * w, 0.5f * h, 0.02f * w, 0.7f * h));
        pad->AddRegion(orm::Rectangle_c(w - 0.01f * w, 0.5f * h, 0.02f * w, 0.7f * h));
        input->SetPrimaryKey(RegionCode() != "SCEJ");
    }
}

void orm_App::ShutdownServices() {
    GetRenderHooks()->ReleaseThreadRenderState();
    UnregisterMouseInputReader(&GetFrameworkMouseReader());
    ShutdownControllers();
    ClearHandleBlockPool();
    orm::ShutdownEngine();
}

void orm_App::EndFrame() {
    m_renderSampler.Stop();
    GetRenderHooks()->Present();
    IncrementFrameCounter();
    m_frameSampler.Stop();
    m_frameSampler.Start();
    m_renderSampler.Start();
}

void orm_App::ResetThreadRenderState() { GetRenderHooks()->ResetThreadRenderState(); }

int orm_App::GetScreenWidth() { return GetRenderHooks()->GetScreenWidth(); }
int orm_App::GetScreenHeight() { return GetRenderHooks()->GetScreenHeight(); }
int orm_App::GetWindowOffsetX() { return GetRenderHooks()->GetWindowOffsetX(); }
int orm_App::GetWindowOffsetY() { return GetRenderHooks()->GetWindowOffsetY(); }

void orm_App::ProcessPlatformEvents() {
    if (!m_platformEventsEnabled) return;
    if (m_friendInvitePending && m_friendInviteDeliverable) {
        CallScriptGlobalFunction("FriendInviteAccepted");
        m_friendInvitePending = false;
    }
}

}  // namespace framework
