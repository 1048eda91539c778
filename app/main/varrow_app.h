// The game application: VarrowApp owns the script machine, sets scripting up
// (globals, libraries, the queued boot), runs the game frame and tears
// everything down; VarrowMain is the game built on it, with its options.
#pragma once
#include "engine/framework/orm_app.h"
#include "engine/framework/time_sampler.h"

class gmMachine;

class VarrowApp : public framework::orm_App {
public:
    VarrowApp(int argc, const char* const* argv);
    ~VarrowApp() override;

    bool Init() override;
    bool Shutdown() override;
    void OnResize(i32 width, i32 height) override;
    void Frame() override;
    void EndFrame() override;

    virtual u32 GetStoreAppId() { return 0; }
    // The 17-word settings record handed to the audio start-up.
    virtual void GetSettings(u32 settings[17]);
    // The application update of the frame, before the script pass.
    virtual void Update();
    virtual void UpdateScreenMouse() {}
    virtual void AfterUpdate() {}
    // Queues the boot script; the first script pass runs it.
    virtual void BootScripts();
    virtual void RegisterScriptBindings() {}

    // Makes the machine and performs the whole script set-up.
    void SetUpScripting();
    void DestroyScripting();
    // The script pass of the frame (also the tools' whole frame).
    void RunScripts();

    // The program's application, null before it is made and after it is gone.
    static VarrowApp* GetCurrent() { return s_current; }
    gmMachine* GetMachine() const { return m_machine; }
    // The process's exit status: 1 when start-up found no graphics device,
    // once the boot script failed, or once a demo run was left without a
    // script thread.
    int GetExitStatus() const { return GraphicsFailed() ? 1 : m_exitStatus; }
    // A demo run stopped because no script thread was left; whether a script
    // error had ended one.
    bool StoppedWithoutScriptThreads() const { return m_noScriptThreadLeft; }
    bool HadScriptErrors() const { return m_scriptErrors > 0; }

    // What scripts set.
    void SetClearColour(const f32 colour[4]);
    const f32* GetClearColour() const { return m_clearColour; }
    void SetFramerateTrack(bool on) { m_framerateTrack = on; }
    bool IsFramerateTrack() const { return m_framerateTrack; }
    void SetDebugGui(bool on) { m_debugGui = on; }
    bool IsDebugGui() const { return m_debugGui; }
    i32 GetRenderingWidth() const { return m_renderWidth; }
    i32 GetRenderingHeight() const { return m_renderHeight; }

protected:
    void InitAudioAndDebugFont(const u32 settings[17]);
    void ReleaseAudioAndDebugFont();
    // After a script pass: a failed boot ends the game with status 1.
    void CheckBoot();
    // After the game's script pass: a demo run with no script thread left ends
    // the game with status 1.
    void CheckDemoThreads();

    gmMachine* m_machine = nullptr;
    f32 m_clearColour[4] = {0, 0, 0, 0};
    bool m_framerateTrack = false;
    bool m_debugGui = false;
    i32 m_renderWidth = 1920;
    i32 m_renderHeight = 1080;
    // The update-and-draw time of the last frame.
    framework::TimeSampler m_updateDrawTimer{1};
    i32 m_bootThreadId = 0;
    int m_exitStatus = 0;
    // Script threads that raised an exception since scripting was set up.
    int m_scriptErrors = 0;

private:
    friend struct VarrowAppMachineEvents;
    static inline VarrowApp* s_current = nullptr;
    bool m_bootFailed = false;
    bool m_noScriptThreadLeft = false;
};

// What the game says when a demo run has no script thread left (also said by
// tools that run the game).
const char* NoScriptThreadLeftText(bool afterError);

class VarrowMain : public VarrowApp {
public:
    VarrowMain(int argc, const char* const* argv);

    bool Init() override;
    bool Shutdown() override;
    u32 GetStoreAppId() override;
    void UpdateScreenMouse() override;
    void RegisterScriptBindings() override;
    virtual i32 GetIconResourceId() { return 107; }
    virtual const char* GetWindowTitle() { return "marrowbright"; }

    u64 GetInvitedLobbyId() const { return m_invitedLobbyId; }
    bool HasInvitedLobby() const { return m_invitedLobbyFound; }

private:
    u64 m_invitedLobbyId = 0;
    bool m_invitedLobbyFound = false;
};

// The program entry: a conversion tool or the game, by the first argument.
// Returns the process's exit status.
int AppMain(int argc, char** argv);
