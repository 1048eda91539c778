// The game window as the engine sees it: a per-frame engine system that pumps the
// platform's events, keeps the client size, focus, minimised and fullscreen
// states, hides an idle cursor and remembers its placement between runs.
// The platform back end (sdl/) derives from it; nothing here knows the platform.
#pragma once
#include <cfloat>
#include <string>

#include "engine/core/engine_system.h"
#include "engine/core/types.h"

namespace orm {

// Told about changes of the window; the render layer's output window is one.
class WindowChangeHandler_c {
public:
    virtual ~WindowChangeHandler_c() = default;
    virtual void OnResize(i32 width, i32 height) { (void)width, (void)height; }
    virtual void OnMove(i32 x, i32 y) { (void)x, (void)y; }
    virtual void OnActivate(bool active) { (void)active; }
    virtual void OnHook() {}
};

// Sizing limits of the client area. The aspect is client height / client width.
struct WindowPresentationParams_s {
    i32 minWidth = 0;
    i32 minHeight = 0;
    i32 keepAspect = 0;
    i32 reserved = 0;
    f64 aspect = static_cast<f64>(16.0f / 9.0f);
};

struct WindowRect_s {
    i32 left = 0;
    i32 top = 0;
    i32 right = 0;
    i32 bottom = 0;
    i32 Width() const { return right - left; }
    i32 Height() const { return bottom - top; }
    bool operator==(const WindowRect_s&) const = default;
};

// Which edge or corner of the window is being dragged.
enum WindowSizingEdge_e : i32 {
    kSizeLeft = 1,
    kSizeRight = 2,
    kSizeTop = 3,
    kSizeTopLeft = 4,
    kSizeTopRight = 5,
    kSizeBottom = 6,
    kSizeBottomLeft = 7,
    kSizeBottomRight = 8,
};

// Constrains a proposed outer rectangle while the user drags `edge`: minimum
// client size first, then (when asked) the aspect. `border` is the side frame
// width and `titleFrame` the frame above the client area; the result is again an
// outer rectangle.
WindowRect_s ConstrainSizingRect(const WindowRect_s& proposedOuter, i32 edge, const WindowPresentationParams_s& params,
                                 i32 border, i32 titleFrame);

// Show commands of the stored placement.
enum WindowShowCommand_e : u32 {
    kShowHide = 0,
    kShowNormal = 1,
    kShowMinimized = 2,
    kShowMaximized = 3,
    kShowMinNoActive = 7,
    kShowDefault = 10,
};

// The stored window placement: 44 bytes, little-endian, in this order.
struct WindowPlacement_s {
    u32 length = 44;
    u32 flags = 0;
    u32 showCommand = kShowNormal;
    i32 minX = -1, minY = -1;
    i32 maxX = -1, maxY = -1;
    WindowRect_s normal;
};
constexpr size_t kWindowPlacementBytes = 44;

void EncodeWindowPlacement(const WindowPlacement_s& placement, u8 out[kWindowPlacementBytes]);
// False unless the bytes are exactly one record of the right length whose normal
// rectangle is a plausible window (positive size, bounded coordinates).
bool DecodeWindowPlacement(const u8* bytes, size_t size, WindowPlacement_s* out);

// Where the placement lives: $XDG_CONFIG_HOME (default ~/.config) / maker / title.
constexpr const char* kWindowDataMaker = "Tamberly";
constexpr const char* kWindowDataValue = "WindowData";
std::string GetWindowRegistryKey();  // "Software\Tamberly\" + the engine's name
std::string GetWindowDataFolder();
std::string GetWindowDataPath();
// Reads the stored placement; false when the file is missing (`*exists` false)
// or unusable (`*exists` true).
bool ReadWindowPlacementFile(WindowPlacement_s* out, bool* exists);
// Writes it through a temporary file renamed over the old one; a write that
// fails is said in one line with the file and the reason.
bool WriteWindowPlacementFile(const WindowPlacement_s& placement);
void DeleteWindowPlacementFile();

// The client size the next window is created with (1920 x 1080 until set).
void SetDefaultWindowSize(i32 width, i32 height);
void GetDefaultWindowSize(i32* width, i32* height);

class GfxWindow_c : public TEngineSystem_c<GfxWindow_c> {
public:
    GfxWindow_c();
    ~GfxWindow_c() override;
    static GfxWindow_c* Get() { return GetInstance(); }

    void Update(float frameTime) override;
    void Shutdown() override {}

    virtual void* GetHandle() const { return nullptr; }
    virtual void Show(bool show) { (void)show; }
    virtual void SetClientRect(i32 x, i32 y, i32 width, i32 height);
    virtual void EnterFullscreen() { m_fullscreen = true; }
    virtual void LeaveFullscreen(bool minimiseOnly) {
        if (!minimiseOnly) m_fullscreen = false;
    }
    virtual void SetPresentationParameters(const WindowPresentationParams_s& params) { m_params = params; }
    virtual i32 GetScreenWidth() const { return 0; }
    virtual i32 GetScreenHeight() const { return 0; }
    virtual bool LoadPlacement() { return false; }
    virtual void SavePlacement() {}
    virtual void DeletePlacement() {}
    virtual void SetShowSystemCursor(bool show) { m_showSystemCursor = show; }
    virtual void SetCursorFile(const char* path) { (void)path; }
    virtual bool IsCursorShown() const { return true; }
    virtual void SetClipCursor(bool clip) { (void)clip; }
    virtual void SetBorderless(bool borderless) { (void)borderless; }
    virtual void ShowErrorBox(const char* text, const char* caption);
    virtual void* CreateDialogFromResource(i32 templateId, bool centre) {
        (void)templateId, (void)centre;
        return nullptr;
    }
    virtual void* GetDialogHandle() const { return nullptr; }
    virtual void DestroyDialog() {}
    // The graphics layer makes its OpenGL display on this window.
    virtual void* CreateGLDisplay() { return nullptr; }
    virtual f32 ComputeDesktopAspectRatio() { return 0.0f; }
    virtual void UpdateCursorVisibility() {}
    // Pumps the platform's pending events.
    virtual void PumpMessages() {}
    // Asks the window to close, as its close button does; the next pump quits.
    virtual void RequestClose() {}
    virtual std::string GetTitle() const { return std::string(); }
    virtual bool IsBorderless() const { return false; }

    void SetChangeHandler(WindowChangeHandler_c* handler) { m_changeHandler = handler; }
    WindowChangeHandler_c* GetChangeHandler() const { return m_changeHandler; }
    bool IsMinimised() const { return m_minimised; }
    bool IsFullscreen() const { return m_fullscreen; }
    f32 GetDesktopAspectRatio(bool recompute);
    void SetHideCursorOnClientArea(bool hide);
    bool GetHideCursorOnClientArea() const { return m_hideCursorWhenIdle; }
    bool GetShowSystemCursor() const { return m_showSystemCursor; }
    const WindowPresentationParams_s& GetPresentationParameters() const { return m_params; }
    i32 GetClientWidth() const { return m_clientWidth; }
    i32 GetClientHeight() const { return m_clientHeight; }
    i32 GetWindowedX() const { return m_windowedX; }
    i32 GetWindowedY() const { return m_windowedY; }
    f32 GetCursorX() const { return m_cursorX; }
    f32 GetCursorY() const { return m_cursorY; }

    // Idle-cursor detection: true once hide-when-idle is on and the pointer has
    // neither moved more than 2 pixels nor clicked for 5 seconds.
    bool IsCursorIdle();
    // The millisecond clock the idle detection reads (tests replace it).
    using TickSource_t = u32 (*)();
    static void SetTickSource(TickSource_t source);
    static u32 GetTicks();
    void StampMouseActivity() { m_lastActivityTick = GetTicks(); }

protected:
    WindowChangeHandler_c* m_changeHandler = nullptr;
    f32 m_idleCursorX = FLT_MAX;
    f32 m_idleCursorY = FLT_MAX;
    u32 m_lastActivityTick = 0;
    bool m_cursorHiddenForIdle = false;
    bool m_hideCursorWhenIdle = false;
    bool m_fullscreen = false;
    WindowPresentationParams_s m_params;
    f32 m_cursorX = -100.0f;
    f32 m_cursorY = -100.0f;
    bool m_showSystemCursor = true;
    f32 m_desktopAspect = 0.0f;
    i32 m_clientWidth = 0;
    i32 m_clientHeight = 0;
    i32 m_windowedWidth = 0;
    i32 m_windowedHeight = 0;
    i32 m_windowedX = 0;
    i32 m_windowedY = 0;
    bool m_minimised = false;
};

// Creates the platform window (reusing the engine's main window when it has
// one), registers it per-frame and returns it; null when no window can be made.
GfxWindow_c* CreatePlatformWindow(bool show);

// Set by SIGINT/SIGTERM once the handlers are installed; the window's pump (or
// the run loop without a window) turns it into a quit request and the game
// shuts down cleanly. When the loop has not taken the signal within
// kQuitGraceMs (a script that never yields holds the frame), counted from the
// signal or from the loop's start (NoteRunLoopStarted) when that is later, or
// on a second SIGINT/SIGTERM, the process writes out its debug output and ends
// with status 128 + the signal number.
constexpr int kQuitGraceMs = 5000;
void InstallQuitSignalHandlers();
void NoteRunLoopStarted();
bool TakeQuitSignal();
// The number of the last quit signal that came; 0 before any.
int GetQuitSignalNumber();
// Called inside the signal handler for every quit signal (so it must be
// async-signal-safe): the script machine's stop request, so that a script that
// never yields cannot keep the frame from taking the signal. Null for none.
using QuitSignalHook_t = void (*)();
void SetQuitSignalHook(QuitSignalHook_t hook);

// A device was plugged in or removed: the input system re-enumerates its devices.
// Counts the change and sends a ChangeWindowsDeviceEvent_c.
void SendDeviceChangeEvent();
u32 GetDeviceChangeCount();

}  // namespace orm
