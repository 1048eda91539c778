// The application frame: the constructor initialises the engine with the
// command line; Run performs the one-time start-up, drives every frame (input
// snapshots, the application's frame steps, the frame limiter, the engine
// update) until something asks to quit, and shuts everything down.
#pragma once
#include <string>
#include <thread>

#include "engine/framework/base_app.h"
#include "engine/framework/frame_limiter.h"

namespace framework {

// The window title the application gives the engine.
extern const char* const kApplicationTitle;
constexpr const char* kApplicationIconPath = "resources/icon.ico";

// Bit 0 of the start-up options: a headless start (the window hidden, the null
// graphics device, no frame ever begun); the tool applications set it.
constexpr u8 kStartupHeadless = 1;

class orm_App : public BaseApp {
public:
    orm_App(int argc, const char* const* argv);
    ~orm_App() override;

    void Run();

    void EndFrame() override;
    void ResetThreadRenderState() override;
    int GetScreenWidth() override;
    int GetScreenHeight() override;
    int GetFullscreenWidth() override { return GetScreenWidth(); }
    int GetFullscreenHeight() override { return GetScreenHeight(); }
    int GetWindowOffsetX();
    int GetWindowOffsetY();
    // The image the window presents, in pixels (the screen size above).
    int GetViewWidth() { return GetScreenWidth(); }
    int GetViewHeight() { return GetScreenHeight(); }

    // The program's application object, null before it is made and after it
    // is gone.
    static orm_App* GetInstance() { return s_instance; }

    void SetStartupOptions(u8 options) { m_startupOptions = options; }
    u8 GetStartupOptions() const { return m_startupOptions; }
    // Whether start-up found no graphics device to draw with (Run then ended
    // without initialising the application or running a frame).
    bool GraphicsFailed() const { return m_graphicsFailed; }

    // Platform events (friend invites) a store back end raises.
    void SetPlatformEventsEnabled(bool on) { m_platformEventsEnabled = on; }
    void SetFriendInviteAcceptedPending(bool on) { m_friendInvitePending = on; }
    void SetFriendInviteDeliverable(bool on) { m_friendInviteDeliverable = on; }
    bool IsFriendInviteAcceptedPending() const { return m_friendInvitePending; }
    void ProcessPlatformEvents();

    FrameLimiter& GetFrameLimiter() { return m_limiter; }
    std::thread::id GetMainThreadId() const { return m_mainThread; }

protected:
    void StartUp();
    void InitGraphics(bool headless);
    void InitSystemServices();
    void ShutdownServices();

    u8 m_startupOptions = 0;
    bool m_friendInvitePending = false;
    bool m_friendInviteDeliverable = false;
    bool m_platformEventsEnabled = false;
    bool m_graphicsFailed = false;
    FrameLimiter m_limiter;
    std::thread::id m_mainThread;

private:
    static inline orm_App* s_instance = nullptr;
};

// "SCEA" unless changed; "SCEJ" swaps the primary and alternate key codes.
std::string& RegionCode();

// Calls a global script function by name with no arguments; nothing happens
// while no script machine is attached (or the name is not a function).
using ScriptGlobalCaller_t = void (*)(const char* name);
void SetScriptGlobalCaller(ScriptGlobalCaller_t caller);
void CallScriptGlobalFunction(const char* name);

}  // namespace framework
