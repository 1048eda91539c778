// The game window on SDL2: an OpenGL-capable SDL window whose event queue the
// engine pumps once per frame.
#pragma once
#include "engine/window/gfx_window.h"

union SDL_Event;
struct SDL_Window;
struct SDL_Cursor;

namespace orm {

// Other SDL-based back ends (input, controllers) see every event the window
// pumps, before the window handles it.
using SdlEventListener_t = void (*)(const SDL_Event& event, void* user);
void AddSdlEventListener(SdlEventListener_t listener, void* user);
void RemoveSdlEventListener(SdlEventListener_t listener, void* user);

// Loads SDL's OpenGL library (with the driver behind it) once and keeps it for
// the rest of the process, SDL video being up: windows and offscreen surfaces
// come and go (tests make several), the driver is loaded once. Left to SDL, the
// library would be unloaded with the last OpenGL window, and the driver's
// process-wide allocations would be orphaned with it.
void KeepGlLibraryLoaded();

// The frame buffer every OpenGL window and context here asks for (a core 4.5
// context, double buffered, RGBA8 with a 24-bit depth and 8-bit stencil
// buffer). On X11 a window's visual is chosen when the window is made, from
// the attributes set then: they are set before every OpenGL window is created
// as well as before its context, so that the window's visual and the
// context's configuration agree.
void SetGlSurfaceAttributes();

class SdlWindow_c : public GfxWindow_c {
public:
    SdlWindow_c();
    ~SdlWindow_c() override;

    // Creates the SDL window; false when SDL cannot make one.
    bool CreateNativeWindow(bool show);
    // Adopts a window made earlier (the engine keeps it as its main window).
    void Adopt(SDL_Window* window);

    void* GetHandle() const override { return m_window; }
    SDL_Window* GetSdlWindow() const { return m_window; }
    void Show(bool show) override;
    void SetClientRect(i32 x, i32 y, i32 width, i32 height) override;
    void EnterFullscreen() override;
    void LeaveFullscreen(bool minimiseOnly) override;
    void SetPresentationParameters(const WindowPresentationParams_s& params) override;
    i32 GetScreenWidth() const override;
    i32 GetScreenHeight() const override;
    bool LoadPlacement() override;
    void SavePlacement() override;
    void DeletePlacement() override;
    void SetShowSystemCursor(bool show) override;
    // An icon or cursor file (.cur/.ico) becomes the window's cursor.
    void SetCursorFile(const char* path) override;
    SDL_Cursor* GetCursor() const { return m_cursor; }
    bool IsCursorShown() const override { return m_cursorShown; }
    void SetClipCursor(bool clip) override { m_clipCursor = clip; }
    void SetBorderless(bool borderless) override;
    void ShowErrorBox(const char* text, const char* caption) override;
    f32 ComputeDesktopAspectRatio() override;
    void UpdateCursorVisibility() override;
    void PumpMessages() override;
    void RequestClose() override;
    std::string GetTitle() const override;
    bool IsBorderless() const override { return m_borderless; }

    const WindowPlacement_s& GetPlacement() const { return m_placement; }
    bool IsActive() const { return m_active; }
    bool GetClipCursor() const { return m_clipCursor; }

    // Handles one event as the pump does; false once the event asked to quit.
    bool HandleEvent(const SDL_Event& event);

private:
    void Quit();
    void RefreshPlacement();
    void ClipCursorToClient();
    // Resizes the window; the resize event that answers is not a drag.
    void SetOwnSize(i32 width, i32 height);
    // A drag: the sizing constraints apply.
    void OnUserResize(i32 width, i32 height);
    void GetBorders(i32* left, i32* top, i32* right, i32* bottom) const;

    SDL_Window* m_window = nullptr;
    SDL_Cursor* m_cursor = nullptr;
    u32 m_windowId = 0;
    WindowPlacement_s m_placement;
    u32 m_savedFlags = 0;
    bool m_cursorShown = true;
    bool m_mouseTracking = false;
    bool m_clipCursor = false;
    bool m_active = false;
    bool m_borderless = false;
    bool m_borderlessWish = false;
    bool m_videoInitialised = false;
    bool m_ownsWindow = false;
    bool m_quitDone = false;
    // The last size we set ourselves (from the settings, a placement, or to
    // keep the constraints): its echoes are not drags.
    i32 m_ownWidth = -1;
    i32 m_ownHeight = -1;
};

}  // namespace orm
