#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "engine/window/gl_surface.h"
#include "engine/window/sdl/sdl_window.h"

namespace orm {
namespace {

class SdlGlSurface_c final : public GlSurface_i {
public:
    SdlGlSurface_c(SDL_Window* window, SDL_GLContext context, bool ownsWindow)
        : m_window(window), m_context(context), m_ownsWindow(ownsWindow) {}
    ~SdlGlSurface_c() override {
        if (SDL_GL_GetCurrentContext() == m_context) SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
        if (m_ownsWindow) SDL_DestroyWindow(m_window);
    }
    bool MakeCurrent() override { return SDL_GL_MakeCurrent(m_window, m_context) == 0; }
    void Release() override { SDL_GL_MakeCurrent(m_window, nullptr); }
    void Swap() override { SDL_GL_SwapWindow(m_window); }
    void SetSwapInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }
    void GetDrawableSize(i32* width, i32* height) override { SDL_GL_GetDrawableSize(m_window, width, height); }
    bool SetFullscreen(const PlatformDisplayMode_s& mode) override {
        SDL_DisplayMode m{};
        m.w = mode.width;
        m.h = mode.height;
        m.refresh_rate = mode.refresh;
        SDL_DisplayMode closest{};
        const int display = SDL_GetWindowDisplayIndex(m_window);
        if (display >= 0 && SDL_GetClosestDisplayMode(display, &m, &closest)) SDL_SetWindowDisplayMode(m_window, &closest);
        return SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) == 0;
    }
    bool IsPlatformFullscreen() override {
        return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) == SDL_WINDOW_FULLSCREEN;
    }
    bool GetDisplayModes(std::vector<PlatformDisplayMode_s>* modes, PlatformDisplayMode_s* desktop) override {
        const int display = SDL_GetWindowDisplayIndex(m_window);
        if (display < 0) return false;
        SDL_DisplayMode d{};
        if (SDL_GetDesktopDisplayMode(display, &d) == 0 && desktop) *desktop = {d.w, d.h, d.refresh_rate};
        const int n = SDL_GetNumDisplayModes(display);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m{};
            if (SDL_GetDisplayMode(display, i, &m) == 0) modes->push_back({m.w, m.h, m.refresh_rate});
        }
        return true;
    }
    void* GetWindowHandle() override { return m_window; }
    bool IsOnScreen() override {
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
    }
    // On X11 the window's format is its visual's: a 24-bit visual is shown
    // opaque whatever alpha its OpenGL frame buffer holds, a 32-bit one is
    // blended by a compositing manager. On Wayland SDL asks EGL to present
    // opaque, and the format is the display's.
    bool ShowsAlpha() override {
        if (!IsOnScreen()) return false;
        const Uint32 format = SDL_GetWindowPixelFormat(m_window);
        return format != SDL_PIXELFORMAT_UNKNOWN && SDL_ISPIXELFORMAT_ALPHA(format);
    }
    // GLX swaps the colour buffers only; EGL (Wayland, or X11 when forced)
    // leaves the other buffers undefined after a swap.
    bool KeepsDepthOverSwap() override {
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver && std::strcmp(driver, "x11") == 0 &&
               !SDL_GetHintBoolean(SDL_HINT_VIDEO_X11_FORCE_EGL, SDL_FALSE);
    }

private:
    SDL_Window* m_window;
    SDL_GLContext m_context;
    bool m_ownsWindow;
};

}  // namespace

void SetGlSurfaceAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // The frame is drawn straight into the window: its back buffer keeps
    // alpha as render targets do, for blending with the destination's.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
}

namespace {

SdlGlSurface_c* MakeSurface(SDL_Window* window, bool ownsWindow) {
    SetGlSurfaceAttributes();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        std::fprintf(stderr, "OpenGL 4.5 core context: %s\n", SDL_GetError());
        if (ownsWindow) SDL_DestroyWindow(window);
        return nullptr;
    }
    return new SdlGlSurface_c(window, context, ownsWindow);
}

}  // namespace

void InhibitScreenSaver() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_DisableScreenSaver();
}

GlSurface_i* CreateGlSurfaceForWindow(void* windowHandle) {
    if (!windowHandle) return nullptr;
    return MakeSurface(static_cast<SDL_Window*>(windowHandle), false);
}

GlSurface_i* CreateOffscreenGlSurface(i32 width, i32 height) {
    // SDL's own SIGINT/SIGTERM handlers would only queue an event that no
    // one here reads: the signals keep their meaning for the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "video: %s\n", SDL_GetError());
        return nullptr;
    }
    KeepGlLibraryLoaded();
    SetGlSurfaceAttributes();
    SDL_Window* window = SDL_CreateWindow("offscreen", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        return nullptr;
    }
    return MakeSurface(window, true);
}

}  // namespace orm
