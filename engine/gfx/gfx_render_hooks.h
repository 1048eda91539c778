// The graphics layer's side of the run loop: creates the device (the OpenGL
// device on the game window, or the null device for a headless run), begins
// each frame on the back buffer cleared to the clear colour, and presents it.
#pragma once
#include "engine/framework/render_hooks.h"
#include "engine/gfx/gfx_display.h"

namespace orm {

class GfxRenderHooks_c : public framework::RenderHooks_i, public framework::Display_i {
public:
    void CreateThreadRenderState() override {}
    bool CreateDevice(bool headless) override;
    void InitOutputWindow() override {}
    bool BeginFrame() override;
    void ResetThreadRenderState() override {}
    void Present() override;
    void ReleaseThreadRenderState() override {}
    i32 GetScreenWidth() override;
    i32 GetScreenHeight() override;
    i32 GetWindowOffsetX() override { return 0; }
    i32 GetWindowOffsetY() override { return 0; }

    bool IsFullscreen() override;
    bool IsBorderless() override;
    void GetCurrentSettings(int* width, int* height, int* refresh) override;
    int GetModeCount() override;
    void GetMode(int index, int* width, int* height, int* refresh) override;
    int GetMonitor() override;
    void RequestMode(int width, int height, int refresh) override;
    void RequestWindowMode(bool fullscreen, bool borderless) override;
    void SetVsync(int vsync) override;
    int GetVsync() override;
    void UpdateModeList() override;

    void SetClearColour(float r, float g, float b) {
        m_clear[0] = r;
        m_clear[1] = g;
        m_clear[2] = b;
    }

private:
    GfxDisplay_c* Display() const;
    float m_clear[4] = {0.10f, 0.16f, 0.22f, 1.0f};
};

// Installs the graphics layer's hooks into the run loop.
void InstallGfxRenderHooks();

}  // namespace orm
