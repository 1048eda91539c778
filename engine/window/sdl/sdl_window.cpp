/*
 * Implements the game window on SDL. The constructor starts SDL's video layer and makes SDL's tick
 * count the idle clock. CreatePlatformWindow then either adopts the engine's existing main window
 * or creates a hidden one, applies the stored placement and the Graphics size settings, and
 * registers the window. Each frame, PumpMessages turns a pending quit signal into Quit, then polls
 * SDL events, passing each one first to the registered listeners and then to HandleEvent.
 * HandleEvent keeps the client size, windowed position, minimised state, focus and placement
 * current and forwards changes to the change handler. Fullscreen, borderless mode and the cursor
 * are switched through SDL; the windowed size and the outer placement rectangle are kept so they
 * can be restored, and saved on quit.
 */
#include "engine/window/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/config/config_system.h"
#include "engine/core/allocator.h"
#include "engine/core/debug_printf.h"
#include "engine/core/engine.h"
#include "engine/core/std_string.h"
#include "engine/file/mount_manager.h"
#include "engine/window/icon_image.h"

namespace orm {
namespace {

struct Listener_s {
    SdlEventListener_t fn;
    void* user;
};
// A function-local static, so the list exists on the first add, whatever order other statics are
// constructed in.
std::vector<Listener_s>& Listeners() {
    static std::vector<Listener_s> listeners;
    return listeners;
}

// "Graphics"/name as an integer: ints and uints as they are, floats truncated.
bool ReadGraphicsInt(const char* name, i32* out) {
    ConfigSystem_c* config = GetConfigSystem();
    ConfigVar_c* var = config ? config->FindVar(name, "Graphics") : nullptr;
    if (!var) return false;
    // Other config types give false and leave out untouched.
    switch (var->type) {
        case kConfigInt:
            *out = var->value.i;
            return true;
        case kConfigUInt:
            *out = static_cast<i32>(var->value.u);
            return true;
        case kConfigFloat: {
            const f32 f = var->value.f;
            *out = f != f ? 0 : f >= 2147483647.0f ? 2147483647 : f <= -2147483648.0f ? INT32_MIN : static_cast<i32>(f);
            return true;
        }
        default:
            return false;
    }
}

// Installed as the tick source while an SdlWindow_c exists; the destructor resets it.
u32 SdlTicks() { return SDL_GetTicks(); }

// Reads and decodes an icon or cursor file through the mounts.
bool LoadIconFile(const char* path, IconImage_s* out) {
    MountManager_c* mounts = GetMountManager();
    if (!mounts || !path || !path[0]) return false;
    // Files over this limit are refused by the read and reported below.
    constexpr u64 kMaxIconFile = 4u << 20;
    // An icon or cursor file starts with 0, then its type 1 or 2.
    WholeFileCheck_s check;
    check.headBytes = 4;
    // Rejects a file from its first four bytes (0, 0, type 1 or 2, 0) before the whole file is
    // read.
    check.headAccepted = [](const u8* head, u32 count) {
        return count == 4 && head[0] == 0 && head[1] == 0 && (head[2] == 1 || head[2] == 2) && head[3] == 0;
    };
    u8* buffer = nullptr;
    const u64 size = mounts->ReadWholeFile(path, &buffer, false, kMaxIconFile, &check);
    if (check.tooLarge)
        DebugPrintf("icon `%s` did not load: %s\n", ShownInLine(path).c_str(),
                    TooLargeReason(check.size, kMaxIconFile, "an icon or cursor file").c_str());
    if (check.noRoom)
        DebugPrintf("icon `%s` did not load: %s\n", ShownInLine(path).c_str(), NoRoomReason(check.size).c_str());
    // A failed or empty read gives size 0, and the decode is not attempted.
    const bool ok = size > 0 && DecodeIconFile(buffer, static_cast<size_t>(size), out);
    EngineFree(buffer);
    return ok;
}

// An RGBA surface over the image's pixels (which must outlive it).
SDL_Surface* SurfaceOf(IconImage_s& image) {
    // The surface points at the image's pixels without copying them, with a pitch of 4 bytes per
    // pixel. The caller frees the surface before the image goes away.
    return SDL_CreateRGBSurfaceWithFormatFrom(image.rgba.data(), image.width, image.height, 32, image.width * 4,
                                              SDL_PIXELFORMAT_RGBA32);
}

}  // namespace

void KeepGlLibraryLoaded() {
    // Loads SDL's default OpenGL library once per process. The static keeps later calls from
    // loading it again, and nothing here unloads it.
    static const bool loaded = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)loaded;
}

void AddSdlEventListener(SdlEventListener_t listener, void* user) { Listeners().push_back({listener, user}); }

// Removes only the first entry matching both the function and the user pointer, so a pair added
// twice must be removed twice.
void RemoveSdlEventListener(SdlEventListener_t listener, void* user) {
    auto& list = Listeners();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->fn == listener && it->user == user) {
            list.erase(it);
            return;
        }
    }
}

SdlWindow_c::SdlWindow_c() {
    // Keeps SDL from installing its own SIGINT/SIGTERM handlers, which would replace the engine's
    // quit-signal handling.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_videoInitialised = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!m_videoInitialised) std::fprintf(stderr, "window: SDL video failed: %s\n", SDL_GetError());
    if (m_videoInitialised) KeepGlLibraryLoaded();
    // The idle-cursor detection then reads SDL's millisecond clock.
    SetTickSource(&SdlTicks);
}

SdlWindow_c::~SdlWindow_c() {
    // Only a window this object created is destroyed. Adopt does not set m_ownsWindow, so an
    // adopted window is left to its owner. The engine's main-window pointer is cleared first so it
    // never points at a destroyed window.
    if (m_window && m_ownsWindow) {
        Engine_c* engine = GetEngine();
        if (engine && engine->GetMainWindow() == m_window) engine->SetMainWindow(nullptr);
        SDL_SetWindowMouseGrab(m_window, SDL_FALSE);
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    // Undoes a hidden system cursor so the process is not left without one.
    if (!m_cursorShown) SDL_ShowCursor(SDL_ENABLE);
    if (m_cursor) {
        // The default cursor is made current before the custom one is freed, so SDL never holds a
        // freed cursor.
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(m_cursor);
    }
    SetTickSource(nullptr);
    // SDL's video layer stays up until the process ends: the clipboard and the
    // next window (tests make several) use it, and the OpenGL driver it loaded
    // is unloaded only with the process.
}

bool SdlWindow_c::CreateNativeWindow(bool show) {
    if (!m_videoInitialised) return false;
    Engine_c* engine = GetEngine();
    const std::string title = engine ? std::string(engine->GetName().CStr()) : std::string("Engine");

    i32 width = 0, height = 0;
    GetDefaultWindowSize(&width, &height);
    const i32 screenW = GetScreenWidth();
    const i32 screenH = GetScreenHeight();
    // A default size larger than the desktop falls back to 640 x 480, one side at a time. The
    // window is then centred: on a 1600 x 900 desktop with the 1920 x 1080 default, it is 640 x
    // 480 at (480, 210).
    if (screenW > 0 && width > screenW) width = 640;
    if (screenH > 0 && height > screenH) height = 480;
    const i32 x = screenW > 0 ? (screenW - width) / 2 : SDL_WINDOWPOS_CENTERED;
    const i32 y = screenH > 0 ? (screenH - height) / 2 : SDL_WINDOWPOS_CENTERED;

    // Created hidden so the stored placement can be applied before the window is first seen.
    u32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL;
    if (m_borderless) flags |= SDL_WINDOW_BORDERLESS;
    // The OpenGL attributes must be set before creation, because SDL picks the window's pixel
    // format from them.
    SetGlSurfaceAttributes();
    m_window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
    if (!m_window) {
        // Without OpenGL the window still serves input, the loop and a headless run.
        std::fprintf(stderr, "window: no OpenGL window (%s); creating a plain one\n", SDL_GetError());
        m_window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags & ~SDL_WINDOW_OPENGL);
    }
    if (!m_window) {
        std::fprintf(stderr, "window: SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    // Set only here, so the destructor destroys only windows this object made.
    m_ownsWindow = true;
    m_windowId = SDL_GetWindowID(m_window);
    IconImage_s icon;
    if (engine && LoadIconFile(engine->GetIconPath().CStr(), &icon)) {
        if (SDL_Surface* surface = SurfaceOf(icon)) {
            SDL_SetWindowIcon(m_window, surface);
            // SDL_SetWindowIcon keeps its own copy of the pixels, so the surface and the icon
            // image can go right away.
            SDL_FreeSurface(surface);
        }
    }
    if (engine) engine->SetMainWindow(m_window);

    SDL_GetWindowSize(m_window, &m_clientWidth, &m_clientHeight);
    m_windowedWidth = m_clientWidth;
    m_windowedHeight = m_clientHeight;
    SDL_GetWindowPosition(m_window, &m_windowedX, &m_windowedY);
    // The window is still hidden here, so the placement's show command becomes kShowHide and
    // SavePlacement will not write it unless the window is later shown.
    RefreshPlacement();

    LoadPlacement();
    if (show) {
        SDL_ShowWindow(m_window);
        // Marks the placement as normal so that a window shown at start is saved on quit.
        m_placement.showCommand = kShowNormal;
    }
    return true;
}

// Takes over an SDL window that already exists and reads its current size and position as the
// windowed state, without touching its placement file.
void SdlWindow_c::Adopt(SDL_Window* window) {
    m_window = window;
    m_windowId = SDL_GetWindowID(window);
    SDL_GetWindowSize(m_window, &m_clientWidth, &m_clientHeight);
    m_windowedWidth = m_clientWidth;
    m_windowedHeight = m_clientHeight;
    SDL_GetWindowPosition(m_window, &m_windowedX, &m_windowedY);
    RefreshPlacement();
}

void SdlWindow_c::Show(bool show) {
    if (!m_window) return;
    if (show)
        SDL_ShowWindow(m_window);
    else
        SDL_HideWindow(m_window);
}

// Reports the frame sizes, or zeros when there is no window, when the window is borderless, or
// when SDL cannot report them. The arguments are passed in SDL's top, left, bottom, right order.
void SdlWindow_c::GetBorders(i32* left, i32* top, i32* right, i32* bottom) const {
    *left = *top = *right = *bottom = 0;
    if (m_window && !m_borderless && SDL_GetWindowBordersSize(m_window, top, left, bottom, right) != 0)
        *left = *top = *right = *bottom = 0;
}

void SdlWindow_c::RefreshPlacement() {
    // Skipped while fullscreen, so the stored normal rectangle stays the windowed one that
    // LeaveFullscreen restores.
    if (!m_window || m_fullscreen) return;
    const u32 flags = SDL_GetWindowFlags(m_window);
    // Minimised and maximised states change only the show command. The normal rectangle keeps the
    // last restored placement.
    if (flags & SDL_WINDOW_MINIMIZED) {
        m_placement.showCommand = kShowMinimized;
        return;
    }
    if (flags & SDL_WINDOW_MAXIMIZED) {
        m_placement.showCommand = kShowMaximized;
        return;
    }
    m_placement.showCommand = (flags & SDL_WINDOW_HIDDEN) ? kShowHide : kShowNormal;
    i32 x = 0, y = 0, w = 0, h = 0, bl, bt, br, bb;
    SDL_GetWindowPosition(m_window, &x, &y);
    SDL_GetWindowSize(m_window, &w, &h);
    GetBorders(&bl, &bt, &br, &bb);
    m_placement.length = kWindowPlacementBytes;
    // Stores the outer rectangle: the client position and size grown by the borders. A client at
    // (100, 80) of 800 x 600, with 4-pixel sides and bottom and a 30-pixel title bar, gives {96,
    // 50, 904, 684}.
    m_placement.normal = WindowRect_s{x - bl, y - bt, x + w + br, y + h + bb};
}

void SdlWindow_c::SetClientRect(i32 x, i32 y, i32 width, i32 height) {
    // Without a window, or while fullscreen, only the values are recorded; nothing is moved.
    if (m_fullscreen || !m_window) {
        m_clientWidth = width;
        m_clientHeight = height;
        m_windowedX = x;
        m_windowedY = y;
        return;
    }
    SDL_SetWindowPosition(m_window, x, y);
    SetOwnSize(width, height);
    m_windowedX = x;
    m_windowedY = y;
    // Reads back the size SDL actually gave, which the minimum size or the window manager may have
    // changed.
    SDL_GetWindowSize(m_window, &m_clientWidth, &m_clientHeight);
    // In borderless mode the window covers the screen, so its size is not taken as the windowed
    // size to restore.
    if (!m_borderless) {
        m_windowedWidth = m_clientWidth;
        m_windowedHeight = m_clientHeight;
    }
    RefreshPlacement();
}

void SdlWindow_c::EnterFullscreen() {
    if (m_fullscreen || !m_window) return;
    // Captures the windowed rectangle while m_fullscreen is still false; after the next line,
    // RefreshPlacement would return early.
    RefreshPlacement();
    m_savedFlags = SDL_GetWindowFlags(m_window) & ~(SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED);
    m_fullscreen = true;
    // Uses desktop fullscreen, covering the display at its current mode without changing it.
    SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlWindow_c::LeaveFullscreen(bool minimiseOnly) {
    if (!m_fullscreen || !m_window) return;
    SDL_SetWindowMouseGrab(m_window, SDL_FALSE);
    // Only minimises: m_fullscreen stays true and the desktop-fullscreen state is kept for when
    // focus returns.
    if (minimiseOnly) {
        SDL_MinimizeWindow(m_window);
        return;
    }
    SDL_SetWindowFullscreen(m_window, 0);
    m_fullscreen = false;
    const bool wasBorderless = m_borderless;
    // A borderless change requested while fullscreen was only recorded by SetBorderless; it takes
    // effect here.
    if (m_borderlessWish != m_borderless) SetBorderless(m_borderlessWish);
    if (!wasBorderless && !m_borderless) {
        i32 bl, bt, br, bb;
        GetBorders(&bl, &bt, &br, &bb);
        const WindowRect_s& r = m_placement.normal;
        // The saved outer rectangle is turned back into client position and size by removing the
        // current borders, and is used only when some client area would remain.
        if (r.Width() > bl + br && r.Height() > bt + bb) {
            SDL_SetWindowPosition(m_window, r.left + bl, r.top + bt);
            SetOwnSize(r.Width() - bl - br, r.Height() - bt - bb);
        }
        if (m_placement.showCommand == kShowMaximized) SDL_MaximizeWindow(m_window);
    }
}

void SdlWindow_c::SetPresentationParameters(const WindowPresentationParams_s& params) {
    GfxWindow_c::SetPresentationParameters(params);
    // SDL's minimum size must be at least 1, so a limit of 0 becomes 1 x 1.
    if (m_window) SDL_SetWindowMinimumSize(m_window, std::max(1, params.minWidth), std::max(1, params.minHeight));
}

i32 SdlWindow_c::GetScreenWidth() const {
    SDL_DisplayMode mode;
    // Uses the display that holds the window, falling back to display 0 when there is no window or
    // SDL gives no index. Returns 0 when the desktop mode cannot be read.
    const int display = m_window ? std::max(0, SDL_GetWindowDisplayIndex(m_window)) : 0;
    return m_videoInitialised && SDL_GetDesktopDisplayMode(display, &mode) == 0 ? mode.w : 0;
}

i32 SdlWindow_c::GetScreenHeight() const {
    SDL_DisplayMode mode;
    const int display = m_window ? std::max(0, SDL_GetWindowDisplayIndex(m_window)) : 0;
    return m_videoInitialised && SDL_GetDesktopDisplayMode(display, &mode) == 0 ? mode.h : 0;
}

bool SdlWindow_c::LoadPlacement() {
    if (!m_window) return false;
    bool applied = false;
    bool exists = false;
    WindowPlacement_s placement;
    // A usable file places the window by its outer rectangle, converted to a client rectangle
    // through the current borders.
    if (ReadWindowPlacementFile(&placement, &exists)) {
        i32 bl, bt, br, bb;
        GetBorders(&bl, &bt, &br, &bb);
        const WindowRect_s& r = placement.normal;
        const i32 w = r.Width() - bl - br;
        const i32 h = r.Height() - bt - bb;
        if (w > 0 && h > 0) {
            SDL_SetWindowPosition(m_window, r.left + bl, r.top + bt);
            SetOwnSize(w, h);
            m_windowedX = r.left + bl;
            m_windowedY = r.top + bt;
            SDL_GetWindowSize(m_window, &m_clientWidth, &m_clientHeight);
            m_windowedWidth = m_clientWidth;
            m_windowedHeight = m_clientHeight;
            m_placement = placement;
            // The placement counts as hidden until the window is shown, so it is not saved back
            // unchanged from a hidden window.
            m_placement.showCommand = kShowHide;
            applied = true;
        }
    } else if (exists) {
        // An unreadable placement leaves the window where it was created.
        return false;
    }

    // WindowWidth and WindowHeight in the Graphics settings, when both are positive, override the
    // size, whether or not a placement was applied.
    i32 width = 0, height = 0;
    if (ReadGraphicsInt("WindowWidth", &width) && ReadGraphicsInt("WindowHeight", &height) && width > 0 &&
        height > 0) {
        i32 x = 0, y = 0;
        SDL_GetWindowPosition(m_window, &x, &y);
        // Without a stored placement the window opens centred at the size it
        // now takes (it was made, and centred, at the default size).
        const i32 screenW = GetScreenWidth(), screenH = GetScreenHeight();
        // Only when no placement was applied is the window recentred for the configured size.
        // WindowXPos and WindowYPos, when set, override the position either way.
        if (!applied && screenW > 0 && screenH > 0) {
            x = std::max(0, (screenW - width) / 2);
            y = std::max(0, (screenH - height) / 2);
        }
        ReadGraphicsInt("WindowXPos", &x);
        ReadGraphicsInt("WindowYPos", &y);
        SetClientRect(x, y, width, height);
    }
    return applied;
}

void SdlWindow_c::SavePlacement() {
    // Hidden and minimised states are not written, which leaves the previously stored file in
    // place.
    if (m_placement.showCommand != kShowNormal && m_placement.showCommand != kShowMaximized) return;
    WriteWindowPlacementFile(m_placement);
}

void SdlWindow_c::DeletePlacement() { DeleteWindowPlacementFile(); }

void SdlWindow_c::SetCursorFile(const char* path) {
    IconImage_s image;
    if (!m_videoInitialised || !LoadIconFile(path, &image)) return;
    SDL_Surface* surface = SurfaceOf(image);
    if (!surface) return;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.hotspotX, image.hotspotY);
    SDL_FreeSurface(surface);
    if (!cursor) return;
    // The new cursor is made current before the old one is freed, so SDL never keeps a freed
    // cursor active.
    SDL_SetCursor(cursor);
    if (m_cursor) SDL_FreeCursor(m_cursor);
    m_cursor = cursor;
}

void SdlWindow_c::SetShowSystemCursor(bool show) {
    GfxWindow_c::SetShowSystemCursor(show);
    UpdateCursorVisibility();
}

void SdlWindow_c::SetBorderless(bool borderless) {
    // The wish is always recorded; while fullscreen it waits for LeaveFullscreen.
    m_borderlessWish = borderless;
    if (m_fullscreen || borderless == m_borderless || !m_window) return;
    m_borderless = borderless;
    if (borderless) {
        SDL_SetWindowBordered(m_window, SDL_FALSE);
        // Borderless mode covers the whole desktop from the top-left corner, at the size of the
        // window's display.
        SDL_SetWindowPosition(m_window, 0, 0);
        SDL_SetWindowSize(m_window, std::max(1, GetScreenWidth()), std::max(1, GetScreenHeight()));
    } else {
        SDL_SetWindowBordered(m_window, SDL_TRUE);
        // Going back to a bordered window restores the windowed position and the size kept by
        // SetClientRect and size-change events.
        SDL_SetWindowPosition(m_window, m_windowedX, m_windowedY);
        if (m_windowedWidth > 0 && m_windowedHeight > 0) SetOwnSize(m_windowedWidth, m_windowedHeight);
    }
    // Shows the window after the switch, including when it was hidden before.
    SDL_ShowWindow(m_window);
}

void SdlWindow_c::ShowErrorBox(const char* text, const char* caption) {
    Engine_c* engine = GetEngine();
    const std::string title = caption ? caption : (engine ? std::string(engine->GetName().CStr()) : std::string());
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool hasDisplay = driver && SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0;
    // The dialog is attempted only on a real video driver. When there is none, or SDL fails to
    // show it, the base class's version is used.
    if (!hasDisplay ||
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text ? text : "", m_window) != 0) {
        GfxWindow_c::ShowErrorBox(text, caption);
    }
}

f32 SdlWindow_c::ComputeDesktopAspectRatio() {
    // Picks the widest mode on display 0, taking the taller one on equal widths. A best mode of
    // 2560 x 1440 gives about 1.778; no modes give 0.
    int bestW = 0, bestH = 0;
    const int count = m_videoInitialised ? SDL_GetNumDisplayModes(0) : 0;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        // Stops at the first mode SDL cannot report, keeping the best found so far.
        if (SDL_GetDisplayMode(0, i, &mode) != 0) break;
        if (mode.w > bestW || (mode.w == bestW && mode.h > bestH)) {
            bestW = mode.w;
            bestH = mode.h;
        }
    }
    return bestH > 0 ? static_cast<f32>(bestW) / static_cast<f32>(bestH) : 0.0f;
}

void SdlWindow_c::UpdateCursorVisibility() {
    // Hidden while idle over the client area, or whenever the game draws its own.
    const bool hidden = IsCursorIdle() || !m_showSystemCursor;
    m_cursorHiddenForIdle = hidden;
    // m_cursorShown mirrors SDL's cursor state, so SDL is called only when the visibility actually
    // changes.
    if (hidden == !m_cursorShown) return;
    m_cursorShown = !hidden;
    if (m_videoInitialised) SDL_ShowCursor(m_cursorShown ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWindow_c::ClipCursorToClient() {
    if (!m_window) return;
    // Grabs the mouse only while the window has focus and clipping is wanted; otherwise releases
    // it.
    SDL_SetWindowMouseGrab(m_window, (m_active && m_clipCursor) ? SDL_TRUE : SDL_FALSE);
}

// Records the size it asks for so that OnUserResize can recognise SDL's echo of it.
void SdlWindow_c::SetOwnSize(i32 width, i32 height) {
    m_ownWidth = width;
    m_ownHeight = height;
    SDL_SetWindowSize(m_window, width, height);
}

void SdlWindow_c::OnUserResize(i32 width, i32 height) {
    // The echoes of a size we set (one or several) and a report of the size
    // the window has are no drags: a size from the settings stays as it is.
    if ((width == m_ownWidth && height == m_ownHeight) || (width == m_windowedWidth && height == m_windowedHeight))
        return;
    if (m_fullscreen || m_borderless) return;
    // With no aspect to keep and no minimum size, the dragged size is accepted as it is.
    if (!m_params.keepAspect && m_params.minWidth <= 0 && m_params.minHeight <= 0) return;
    // SDL does not say which edge was dragged: a change of one dimension is that
    // side's edge, a change of both the bottom-right corner.
    const bool widthChanged = width != m_windowedWidth;
    const bool heightChanged = height != m_windowedHeight;
    i32 edge = kSizeBottomRight;
    // For example, with a windowed size of 1280 x 720, a report of 1300 x 720 is taken as a drag
    // of the right edge.
    if (widthChanged && !heightChanged)
        edge = kSizeRight;
    else if (heightChanged && !widthChanged)
        edge = kSizeBottom;
    // The rectangle is already a client rectangle, so the border and title frame passed are 0;
    // only a size that the constraint changes is set again.
    const WindowRect_s proposed{0, 0, width, height};
    const WindowRect_s r = ConstrainSizingRect(proposed, edge, m_params, 0, 0);
    if (r.Width() != width || r.Height() != height) SetOwnSize(r.Width(), r.Height());
}

void SdlWindow_c::Quit() {
    // Placement is saved only on the first Quit, but each call sets the engine's quit request.
    if (!m_quitDone) {
        m_quitDone = true;
        SavePlacement();
    }
    if (Engine_c* engine = GetEngine()) engine->SetQuitRequested(true);
}

void SdlWindow_c::RequestClose() {
    if (!m_videoInitialised) return;
    SDL_Event event;
    SDL_zero(event);
    // Builds the same close event the window's close button produces, addressed to this window, so
    // the next pump handles it through Quit.
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = m_windowId;
    SDL_PushEvent(&event);
}

std::string SdlWindow_c::GetTitle() const {
    const char* title = m_window ? SDL_GetWindowTitle(m_window) : nullptr;
    return title ? std::string(title) : std::string();
}

bool SdlWindow_c::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        // Returning false tells PumpMessages to stop polling for this pump.
        case SDL_QUIT:
            Quit();
            return false;
        case SDL_WINDOWEVENT: {
            // Window events for other windows are ignored.
            if (event.window.windowID != m_windowId) break;
            const i32 d1 = event.window.data1;
            const i32 d2 = event.window.data2;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    // Closing the game window quits the game.
                    Quit();
                    return false;
                case SDL_WINDOWEVENT_MOVED:
                    // A borderless window sits at the origin: it reports (0, 0) and keeps its
                    // windowed position.
                    if (!m_borderless) {
                        RefreshPlacement();
                        if (!m_fullscreen) {
                            m_windowedX = d1;
                            m_windowedY = d2;
                        }
                        if (m_changeHandler) m_changeHandler->OnMove(m_windowedX, m_windowedY);
                    } else if (m_changeHandler) {
                        m_changeHandler->OnMove(0, 0);
                    }
                    break;
                case SDL_WINDOWEVENT_RESIZED:
                    OnUserResize(d1, d2);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // Zero-sized reports are ignored. Otherwise the client size follows, and the
                    // windowed size follows only while neither fullscreen nor borderless.
                    if (d1 != 0 && d2 != 0) {
                        RefreshPlacement();
                        m_clientWidth = d1;
                        m_clientHeight = d2;
                        if (!m_fullscreen && !m_borderless) {
                            m_windowedWidth = d1;
                            m_windowedHeight = d2;
                        }
                        if (m_changeHandler) m_changeHandler->OnResize(d1, d2);
                    }
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    m_minimised = true;
                    RefreshPlacement();
                    break;
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_RESTORED:
                    m_minimised = false;
                    RefreshPlacement();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    m_active = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    if (m_changeHandler) m_changeHandler->OnActivate(m_active);
                    // Regaining focus while fullscreen restores the window from its minimised
                    // state and re-enters desktop fullscreen.
                    if (m_active && m_fullscreen) {
                        SDL_RestoreWindow(m_window);
                        SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
                    }
                    ClipCursorToClient();
                    break;
                case SDL_WINDOWEVENT_ENTER:
                    m_mouseTracking = true;
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    ClipCursorToClient();
                    // Without clipping, the pointer leaving the window stops tracking and shows
                    // the system cursor again if it was hidden.
                    if (!m_clipCursor) {
                        m_mouseTracking = false;
                        if (!m_cursorShown) {
                            m_cursorShown = true;
                            SDL_ShowCursor(SDL_ENABLE);
                        }
                    }
                    break;
                default:
                    break;
            }
            break;
        }
        case SDL_MOUSEMOTION:
            // Records the pointer position for GetCursorX and GetCursorY; motion in other windows
            // is ignored.
            if (event.motion.windowID != m_windowId) break;
            m_mouseTracking = true;
            ClipCursorToClient();
            m_cursorX = static_cast<f32>(event.motion.x);
            m_cursorY = static_cast<f32>(event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            // Buttons and the wheel count as mouse activity for idle-cursor detection, whichever
            // window they come from.
            StampMouseActivity();
            break;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_AUDIODEVICEADDED:
        case SDL_AUDIODEVICEREMOVED:
            // Any added or removed joystick, controller or audio device sends one device-change
            // event.
            SendDeviceChangeEvent();
            break;
        default:
            break;
    }
    return true;
}

void SdlWindow_c::PumpMessages() {
    // A pending SIGINT or SIGTERM quits before any event is polled.
    if (TakeQuitSignal()) {
        Quit();
        return;
    }
    if (!m_videoInitialised) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // The listeners of this event, as they were when it arrived (a listener
        // may add or remove listeners); a short list is copied without the heap.
        const std::vector<Listener_s>& listeners = Listeners();
        constexpr size_t kInline = 16;
        // Copies the list before dispatching so that listeners that add or remove listeners do not
        // invalidate the loop. Up to 16 fit in a stack array; longer lists are copied to the heap.
        if (listeners.size() <= kInline) {
            Listener_s copy[kInline];
            const size_t n = listeners.size();
            std::copy(listeners.begin(), listeners.end(), copy);
            for (size_t i = 0; i < n; ++i) copy[i].fn(event, copy[i].user);
        } else {
            for (const Listener_s& l : std::vector<Listener_s>(listeners)) l.fn(event, l.user);
        }
        // HandleEvent runs after the listeners, so they see an event before the window's state
        // changes for it.
        if (!HandleEvent(event)) {
            // SDL ends a poll cycle at a marker it queues on the first poll;
            // leaving the cycle early leaves that marker behind, and the next
            // pump (of this or a later window) would stop at it having seen
            // nothing.
            SDL_FlushEvent(SDL_POLLSENTINEL);
            break;
        }
    }
}

GfxWindow_c* CreatePlatformWindow(bool show) {
    // Only one platform window exists; a second call returns the registered one, and the show flag
    // is ignored.
    if (GfxWindow_c* existing = GfxWindow_c::Get()) return existing;
    // Signal handlers are installed before the window exists, so a signal during creation is still
    // taken by the first pump.
    InstallQuitSignalHandlers();
    auto* window = new SdlWindow_c();
    Engine_c* engine = GetEngine();
    bool ok;
    if (engine && engine->GetMainWindow()) {
        window->Adopt(static_cast<SDL_Window*>(engine->GetMainWindow()));
        ok = true;
    } else {
        ok = window->CreateNativeWindow(show);
    }
    if (!ok) {
        // On failure the object is deleted; its destructor releases nothing it did not create.
        delete window;
        return nullptr;
    }
    // Registers the window as an engine system so Update runs each frame.
    window->Register(true);
    return window;
}

}  // namespace orm


// SDL's D-Bus connection (screen saver and input method services) keeps a read
// buffer that libdbus frees only when the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// AddressSanitizer builds: the runtime's own record of dynamic TLS blocks is
// off. The GL driver's threads allocate such blocks through the sanitizer's
// malloc; a block that lands 16 bytes into a page is taken by the runtime for
// an old glibc block header, the allocator's chunk header is read as the
// block's range, and the leak checker's tracer dies scanning it ("Tracer
// caught signal 11"). The blocks stay covered without that record: each
// thread's block vector, which the leak checker scans with the thread, points
// at them, so what they hold is still reachable and what they drop still leaks.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
