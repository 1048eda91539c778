/*
 * Window support that does not depend on the windowing system. It constrains sizing rectangles to
 * a minimum size and aspect ratio, stores the window's placement as a fixed little-endian record
 * in a file under the configuration folder, tracks cursor idleness and the tick source, and counts
 * device changes. Quit signals go through shared atomics. The handler records the signal and posts
 * a semaphore, and a detached watchdog thread waits on that semaphore. The run loop calls
 * NoteRunLoopStarted and then TakeQuitSignal each frame. The watchdog ends the process when the
 * loop has not taken the signal within the grace time, or when a second signal arrives.
 */
#include "engine/window/gfx_window.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/core/debug_printf.h"
#include "engine/core/engine.h"
#include "engine/core/event_system.h"
#include "engine/core/std_string.h"
#include "engine/file/disk_file_system.h"
#include "engine/file/replace_file.h"
#include "engine/file/user_folders.h"

namespace orm {
namespace {

// Used until SetDefaultWindowSize replaces them.
i32 g_defaultWidth = 1920;
i32 g_defaultHeight = 1080;

// Wraps after 2^32 ms, about 49.7 days; IsCursorIdle compares ticks by unsigned subtraction, so
// the wrap does no harm there.
u32 SteadyTicks() {
    using namespace std::chrono;
    return static_cast<u32>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
GfxWindow_c::TickSource_t g_tickSource = &SteadyTicks;

// Set by the handler and cleared by TakeQuitSignal; g_quitTaken stays true once the loop has taken
// a signal, which stops the watchdog's grace timer.
std::atomic<bool> g_quitSignal{false};
std::atomic<int> g_quitSignalNumber{0};
// Never reset, so any second signal in the process's life ends it.
std::atomic<int> g_quitSignalCount{0};
std::atomic<bool> g_quitTaken{false};
// When the run loop began its frames (steady clock, ns; 0 before).
std::atomic<i64> g_loopStart{0};
sem_t g_quitPosted;  // posted once for every signal

i64 SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<QuitSignalHook_t> g_quitSignalHook{nullptr};

// Runs in signal context, so it uses only lock-free atomics and sem_post; the hook it calls runs
// in signal context too.
void OnQuitSignal(int signal) {
    g_quitSignalNumber.store(signal, std::memory_order_relaxed);
    g_quitSignalCount.fetch_add(1, std::memory_order_relaxed);
    g_quitSignal.store(true, std::memory_order_relaxed);
    if (QuitSignalHook_t hook = g_quitSignalHook.load(std::memory_order_relaxed)) hook();
    sem_post(&g_quitPosted);  // async-signal-safe
}

// Ends the process at once: what the debug output holds is written out, and
// the status tells which signal ended it. Saves are whole at any moment (they
// are written to a temporary file and renamed).
[[noreturn]] void EndForSignal(const char* why) {
    std::fprintf(stderr, "Quit signal %d: %s; ending now\n", g_quitSignalNumber.load(std::memory_order_relaxed), why);
    std::fflush(nullptr);
    // Follows the shell convention: SIGINT (2) exits with status 130 and SIGTERM (15) with 143.
    _exit(128 + g_quitSignalNumber.load(std::memory_order_relaxed));
}

// Waits for the quit signals: when the run loop has not taken the first within
// kQuitGraceMs of the signal and of the loop's start (a script that never
// yields holds the frame; a slow start-up is not held against it), or when a
// second one comes, the process ends.
void QuitWatchdog() {
    // Any failed wait, such as one interrupted by a signal (EINTR), is retried.
    while (sem_wait(&g_quitPosted) != 0) {
    }
    const i64 signalled = SteadyNanoseconds();
    const i64 grace = i64(kQuitGraceMs) * 1000000;
    while (!g_quitTaken.load(std::memory_order_relaxed)) {
        if (g_quitSignalCount.load(std::memory_order_relaxed) > 1) EndForSignal("a second signal came");
        const i64 loopStart = g_loopStart.load(std::memory_order_relaxed);
        // The grace time runs from whichever came later, the signal or the loop's start. For a
        // grace of G ms, a signal at 1 s into a loop that started at 3 s ends the process at 3 s +
        // G. Before NoteRunLoopStarted the start is 0, and only a second signal can end the
        // process.
        if (loopStart != 0 && SteadyNanoseconds() >= std::max(signalled, loopStart) + grace)
            EndForSignal("the frame did not take it in time");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The loop is shutting down cleanly; a second signal still ends it now.
    while (g_quitSignalCount.load(std::memory_order_relaxed) < 2) {
        while (sem_wait(&g_quitPosted) != 0) {
        }
    }
    EndForSignal("a second signal came");
}

// Little-endian whatever the host's byte order, so the record reads the same on any machine.
void PutU32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}
u32 GetU32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

// A folder name made from a window title: no separators, never "." or "..".
std::string FolderNameFromTitle(const std::string& title) {
    std::string name = title;
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    // An empty title becomes "_" and "." becomes "_."; NUL bytes are replaced above so the name
    // survives as a C string.
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name;
}

}  // namespace

WindowRect_s ConstrainSizingRect(const WindowRect_s& proposedOuter, i32 edge, const WindowPresentationParams_s& params,
                                 i32 border, i32 titleFrame) {
    // Works on the client rectangle: border is taken off the left, right and bottom and titleFrame
    // off the top, and the result adds them back.
    WindowRect_s r{proposedOuter.left + border, proposedOuter.top + titleFrame, proposedOuter.right - border,
                   proposedOuter.bottom - border};
    const bool leftEdge = edge == kSizeLeft || edge == kSizeTopLeft || edge == kSizeBottomLeft;
    const bool rightEdge = edge == kSizeRight || edge == kSizeTopRight || edge == kSizeBottomRight;
    const bool topEdge = edge == kSizeTop || edge == kSizeTopLeft || edge == kSizeTopRight;
    const bool bottomEdge = edge == kSizeBottom || edge == kSizeBottomLeft || edge == kSizeBottomRight;

    // Only the dragged edges move, so the opposite side stays anchored; with minWidth 640 and a
    // client width of 600, a left-edge drag moves left 40 further out.
    const i32 widthDeficit = std::max(0, params.minWidth - r.Width());
    if (leftEdge) r.left -= widthDeficit;
    if (rightEdge) r.right += widthDeficit;
    const i32 heightDeficit = std::max(0, params.minHeight - r.Height());
    if (topEdge) r.top -= heightDeficit;
    if (bottomEdge) r.bottom += heightDeficit;

    if (params.keepAspect && params.aspect > 0.0) {
        const f64 aspect = params.aspect;
        if (edge == kSizeLeft || edge == kSizeRight) {
            // aspect is height over width: a right-edge drag to width 800 with aspect 0.5625 puts
            // the bottom 450 below the top, truncated toward zero.
            r.bottom = static_cast<i32>(static_cast<f64>(r.Width()) * aspect + static_cast<f64>(r.top));
        } else if (edge == kSizeTop || edge == kSizeBottom) {
            r.right = static_cast<i32>((1.0 / aspect) * static_cast<f64>(r.Height()) + static_cast<f64>(r.left));
        } else if (leftEdge || rightEdge) {
            i32 w = r.Width();
            i32 h = r.Height();
            // Corners grow the rectangle to fit rather than shrink it. With w 800, h 500 and
            // aspect 0.5625, 0.625 is above the aspect, so w becomes 500 / 0.5625 = 888. A zero
            // width takes the width branch.
            if (w > 0 && static_cast<f64>(h) / static_cast<f64>(w) <= aspect)
                h = static_cast<i32>(static_cast<f64>(w) * aspect);
            else
                w = static_cast<i32>(static_cast<f64>(h) / aspect);
            if (leftEdge)
                r.left = r.right - w;
            else
                r.right = r.left + w;
            if (topEdge)
                r.top = r.bottom - h;
            else
                r.bottom = r.top + h;
        }
    }
    return WindowRect_s{r.left - border, r.top - titleFrame, r.right + border, r.bottom + border};
}

// Writes 11 words of 4 bytes in the order DecodeWindowPlacement reads them; signed coordinates
// keep their two's-complement bits.
void EncodeWindowPlacement(const WindowPlacement_s& p, u8 out[kWindowPlacementBytes]) {
    const u32 words[11] = {p.length,
                           p.flags,
                           p.showCommand,
                           static_cast<u32>(p.minX),
                           static_cast<u32>(p.minY),
                           static_cast<u32>(p.maxX),
                           static_cast<u32>(p.maxY),
                           static_cast<u32>(p.normal.left),
                           static_cast<u32>(p.normal.top),
                           static_cast<u32>(p.normal.right),
                           static_cast<u32>(p.normal.bottom)};
    for (int i = 0; i < 11; ++i) PutU32(out + 4 * i, words[i]);
}

bool DecodeWindowPlacement(const u8* bytes, size_t size, WindowPlacement_s* out) {
    if (!bytes || size != kWindowPlacementBytes) return false;
    WindowPlacement_s p;
    p.length = GetU32(bytes);
    p.flags = GetU32(bytes + 4);
    p.showCommand = GetU32(bytes + 8);
    p.minX = static_cast<i32>(GetU32(bytes + 12));
    p.minY = static_cast<i32>(GetU32(bytes + 16));
    p.maxX = static_cast<i32>(GetU32(bytes + 20));
    p.maxY = static_cast<i32>(GetU32(bytes + 24));
    p.normal.left = static_cast<i32>(GetU32(bytes + 28));
    p.normal.top = static_cast<i32>(GetU32(bytes + 32));
    p.normal.right = static_cast<i32>(GetU32(bytes + 36));
    p.normal.bottom = static_cast<i32>(GetU32(bytes + 40));
    // The stored length must equal the record size, so a record of any other layout is refused.
    if (p.length != kWindowPlacementBytes) return false;
    // A window lies within the 16-bit coordinate space every desktop uses and
    // has a positive size no larger than that space.
    constexpr i64 kLimit = 32767;
    const WindowRect_s& r = p.normal;
    for (i32 v : {r.left, r.top, r.right, r.bottom})
        if (v < -kLimit || v > kLimit) return false;
    if (r.right <= r.left || r.bottom <= r.top) return false;
    // 64-bit differences avoid overflow. Left -20000 and right 20000 each pass the range test, but
    // the width of 40000 is refused.
    if (static_cast<i64>(r.right) - r.left > kLimit || static_cast<i64>(r.bottom) - r.top > kLimit) return false;
    // out is written only when every check passes.
    if (out) *out = p;
    return true;
}

std::string GetWindowRegistryKey() {
    Engine_c* engine = GetEngine();
    // Without an engine the key ends in a backslash.
    return std::string("Software\\") + kWindowDataMaker + "\\" + (engine ? std::string(engine->GetName().CStr()) : std::string());
}

// Same lookup as the application-data folder but for configuration: $XDG_CONFIG_HOME when
// absolute, else $HOME/.config, followed by kWindowDataMaker and the engine's name as one folder
// component.
std::string GetWindowDataFolder() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return std::string();
        base = std::string(home) + "/.config";
    }
    Engine_c* engine = GetEngine();
    return base + "/" + kWindowDataMaker + "/" + FolderNameFromTitle(engine ? std::string(engine->GetName().CStr()) : std::string());
}

std::string GetWindowDataPath() {
    const std::string folder = GetWindowDataFolder();
    return folder.empty() ? folder : folder + "/" + kWindowDataValue;
}

bool ReadWindowPlacementFile(WindowPlacement_s* out, bool* exists) {
    if (exists) *exists = false;
    const std::string path = GetWindowDataPath();
    if (path.empty()) return false;
    const int fd = OpenHostFile(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    if (exists) *exists = true;
    // One byte more than a record, so a longer file reads size + 1 bytes and fails the exact-size
    // check instead of passing as a valid prefix.
    u8 buffer[kWindowPlacementBytes + 1];
    size_t got = 0;
    while (got < sizeof(buffer)) {
        const ssize_t n = read(fd, buffer + got, sizeof(buffer) - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return DecodeWindowPlacement(buffer, got, out);
}

bool WriteWindowPlacementFile(const WindowPlacement_s& placement) {
    const std::string folder = GetWindowDataFolder();
    if (folder.empty() || !MakeUserFolders(folder, "the window's placement")) return false;
    const std::string path = folder + "/" + kWindowDataValue;
    u8 bytes[kWindowPlacementBytes];
    EncodeWindowPlacement(placement, bytes);
    std::string why;
    // Replaced in one step like saves, so a failed write keeps the old placement file.
    if (ReplaceFileContents(path, bytes, sizeof(bytes), nullptr, nullptr, &why)) return true;
    DebugPrintf("the window's placement `%s` not written: %s\n", ShownInLine(path).c_str(), why.c_str());
    return false;
}

void DeleteWindowPlacementFile() {
    const std::string path = GetWindowDataPath();
    // Failure, including a file that is not there, is ignored.
    if (!path.empty()) unlink(path.c_str());
}

void SetDefaultWindowSize(i32 width, i32 height) {
    g_defaultWidth = width;
    g_defaultHeight = height;
}

void GetDefaultWindowSize(i32* width, i32* height) {
    if (width) *width = g_defaultWidth;
    if (height) *height = g_defaultHeight;
}

GfxWindow_c::GfxWindow_c() = default;

GfxWindow_c::~GfxWindow_c() = default;

void GfxWindow_c::Update(float) {
    PumpMessages();
    UpdateCursorVisibility();
}

void GfxWindow_c::SetClientRect(i32 x, i32 y, i32 width, i32 height) {
    m_windowedX = x;
    m_windowedY = y;
    m_clientWidth = width;
    m_clientHeight = height;
}

void GfxWindow_c::ShowErrorBox(const char* text, const char* caption) {
    Engine_c* engine = GetEngine();
    const char* title = caption ? caption : (engine ? engine->GetName().CStr() : "");
    std::fprintf(stderr, "%s: %s\n", title, text ? text : "");
}

f32 GfxWindow_c::GetDesktopAspectRatio(bool recompute) {
    // Cached; recomputed on request, or while the cached value is not positive (NaN included).
    if (recompute || !(m_desktopAspect > 0.0f)) m_desktopAspect = ComputeDesktopAspectRatio();
    return m_desktopAspect;
}

void GfxWindow_c::SetHideCursorOnClientArea(bool hide) {
    // When idle hiding is turned off while the cursor is hidden for idleness, activity is stamped
    // and the flag cleared first. This lets UpdateCursorVisibility show the cursor again before
    // the flag takes its new value.
    if (!hide && m_cursorHiddenForIdle) {
        StampMouseActivity();
        m_hideCursorWhenIdle = false;
        UpdateCursorVisibility();
    }
    m_hideCursorWhenIdle = hide;
}

bool GfxWindow_c::IsCursorIdle() {
    if (!m_hideCursorWhenIdle) return false;
    const f32 dx = m_cursorX - m_idleCursorX;
    const f32 dy = m_cursorY - m_idleCursorY;
    const u32 now = GetTicks();
    // A move of more than 2 pixels (squared distance 4) restarts the idle timer; dx 1 and dy 1
    // give 2 and do not.
    if (dx * dx + dy * dy > 4.0f) {
        m_idleCursorX = m_cursorX;
        m_idleCursorY = m_cursorY;
        m_lastActivityTick = now;
    }
    // 5000 ticks is 5 s with the default millisecond source; the unsigned difference stays right
    // across the 32-bit wrap.
    return now - m_lastActivityTick >= 5000;
}

// Null restores the steady clock.
void GfxWindow_c::SetTickSource(TickSource_t source) { g_tickSource = source ? source : &SteadyTicks; }

u32 GfxWindow_c::GetTicks() { return g_tickSource(); }

void InstallQuitSignalHandlers() {
    // Only the first call acts. The semaphore is made and the watchdog started before the handlers
    // go in, so a signal never posts an uninitialised semaphore.
    static bool installed = false;
    if (installed) return;
    installed = true;
    sem_init(&g_quitPosted, 0, 0);
    std::thread(&QuitWatchdog).detach();
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    // sa_flags stays 0 (no SA_RESTART), so blocking calls interrupted by these signals return
    // EINTR, which the read and wait loops retry.
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Taken on this thread and the threads it starts later, even when the
    // process was started with them blocked.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &quit, nullptr);
}

namespace {
std::atomic<u32> g_deviceChanges{0};
}

void SendDeviceChangeEvent() {
    // Counted on every call, even when no event could be sent, so GetDeviceChangeCount sees every
    // change.
    g_deviceChanges.fetch_add(1, std::memory_order_relaxed);
    // Delivered now to the listeners (the input system); skipped when the
    // manager does not exist or its pool cannot grow.
    if (ChangeWindowsDeviceEvent_c* event = ChangeWindowsDeviceEvent_c::New()) event->Send();
}

u32 GetDeviceChangeCount() { return g_deviceChanges.load(std::memory_order_relaxed); }

void NoteRunLoopStarted() {
    i64 expected = 0;
    // Only the first call stores the time, so the grace time is measured from the loop's first
    // start.
    g_loopStart.compare_exchange_strong(expected, SteadyNanoseconds(), std::memory_order_relaxed);
}

void SetQuitSignalHook(QuitSignalHook_t hook) { g_quitSignalHook.store(hook, std::memory_order_relaxed); }

int GetQuitSignalNumber() { return g_quitSignalNumber.load(std::memory_order_relaxed); }

bool TakeQuitSignal() {
    // The exchange clears the flag, so each signal is taken once; g_quitTaken then stays set, and
    // the watchdog waits only for a second signal.
    if (!g_quitSignal.exchange(false, std::memory_order_relaxed)) return false;
    g_quitTaken.store(true, std::memory_order_relaxed);
    return true;
}

}  // namespace orm
