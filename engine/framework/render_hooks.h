// What the run loop needs of the graphics layer: the thread's render state, the
// device, the output window and the display. The graphics layer installs its
// own hooks; until it does, NullRenderHooks_c stands in. It creates no device
// and never begins a frame, so the loop still runs input, the limiter and the
// engine update every frame but skips the frame steps and presents nothing.
#pragma once
#include "engine/core/types.h"

namespace framework {

class RenderHooks_i {
public:
    virtual ~RenderHooks_i() = default;
    // The calling thread's render wrapper (start-up, before the device).
    virtual void CreateThreadRenderState() = 0;
    // The graphics device on the window just created (headless: the null
    // device, which never begins a frame). False when a frame-drawing run gets
    // no device: the hooks have told the user why, and the run ends.
    virtual bool CreateDevice(bool headless) = 0;
    // The drawing systems and shared resources on the thread's render state,
    // after the window has its sizing; leaves the state start-up gives.
    virtual void StartRendering() {}
    // The output window with its 1920x1080 content (after the system services).
    virtual void InitOutputWindow() = 0;
    // Whether the device can begin a frame now.
    virtual bool BeginFrame() = 0;
    virtual void ResetThreadRenderState() = 0;
    virtual void Present() = 0;
    // Releases the calling thread's render wrapper (shutdown).
    virtual void ReleaseThreadRenderState() = 0;
    // The presented image and its offset inside the window.
    virtual i32 GetScreenWidth() = 0;
    virtual i32 GetScreenHeight() = 0;
    virtual i32 GetWindowOffsetX() = 0;
    virtual i32 GetWindowOffsetY() = 0;
};

// The display of the graphics device: modes, window mode and vertical sync.
class Display_i {
public:
    virtual ~Display_i() = default;
    virtual bool IsFullscreen() = 0;
    virtual bool IsBorderless() = 0;
    virtual void GetCurrentSettings(int* width, int* height, int* refresh) = 0;
    virtual int GetModeCount() = 0;
    virtual void GetMode(int index, int* width, int* height, int* refresh) = 0;
    virtual int GetMonitor() = 0;
    virtual void RequestMode(int width, int height, int refresh) = 0;
    virtual void RequestWindowMode(bool fullscreen, bool borderless) = 0;
    virtual void SetVsync(int vsync) = 0;
    virtual int GetVsync() = 0;
    virtual void UpdateModeList() = 0;
};

class NullRenderHooks_c final : public RenderHooks_i {
public:
    void CreateThreadRenderState() override {}
    bool CreateDevice(bool) override { return true; }
    void InitOutputWindow() override {}
    bool BeginFrame() override { return false; }
    void ResetThreadRenderState() override {}
    void Present() override {}
    void ReleaseThreadRenderState() override {}
    i32 GetScreenWidth() override { return 1920; }
    i32 GetScreenHeight() override { return 1080; }
    i32 GetWindowOffsetX() override { return 0; }
    i32 GetWindowOffsetY() override { return 0; }
};

// The installed hooks (never null: the null hooks until others are set; null
// restores them). Not owned.
RenderHooks_i* GetRenderHooks();
void SetRenderHooks(RenderHooks_i* hooks);
// The display, or null while there is none. Not owned.
Display_i* GetDisplay();
void SetDisplay(Display_i* display);

}  // namespace framework
