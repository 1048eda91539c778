/*
 * Collects app-level services: a frame-rate setting kept in file-scope globals, display and window
 * queries and requests, the clipboard, and process launching. Display calls go to the Display_i
 * from GetDisplay when there is one, otherwise fall back to the GfxWindow_c singleton, and use
 * fixed defaults when neither exists. The string form of RunProcess splits its command line with
 * SplitCommandLine and passes the words to the vector form, which spawns through posix_spawnp.
 */
#include "engine/framework/app_services.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "engine/core/engine.h"
#include "engine/framework/render_hooks.h"
#include "engine/window/clipboard.h"
#include "engine/window/gfx_window.h"

// Handed to posix_spawnp so that child processes inherit this process's environment.
extern char** environ;

namespace framework {
namespace {

f32 g_frameRateFactor = 1.0f;
f32 g_frameStepScale = 1.0f;
u32 g_frameCounter = 0;
int g_vsync = 1;

orm::GfxWindow_c* Window() { return orm::GfxWindow_c::Get(); }

}  // namespace

void SetMaxFPS(int fps) {
    if (fps < 1) fps = 1;
    // 0.016666668 is 1/60 as an f32, so the factor is fps relative to 60 and the step scale is its
    // inverse. Example: 30 gives factor 0.5 and step scale 2.
    g_frameRateFactor = static_cast<f32>(fps) * 0.016666668f;
    g_frameStepScale = 1.0f / g_frameRateFactor;
}

int GetMaxFPS() { return static_cast<int>(static_cast<f64>(g_frameRateFactor) * 60.0); }
f32 GetFrameRateFactor() { return g_frameRateFactor; }
f32 GetFrameStepScale() { return g_frameStepScale; }
int GetAverageFrameTime() { return static_cast<int>(static_cast<f64>(g_frameStepScale) * 1000.0); }

u32 GetFrameCounter() { return g_frameCounter; }
void IncrementFrameCounter() { ++g_frameCounter; }
void ResetFrameCounter() { g_frameCounter = 0; }

void GetCurrentDisplaySettings(int* width, int* height, int* bits, int* refresh) {
    // Width and height stay 0 when there is neither a display nor a window, and bits is always
    // reported as 32.
    int w = 0, h = 0, r = 60;
    if (Display_i* display = GetDisplay()) {
        display->GetCurrentSettings(&w, &h, &r);
        // Fullscreen through the display reports 60 Hz whatever refresh the current settings give.
        if (display->IsFullscreen()) r = 60;
    } else if (orm::GfxWindow_c* window = Window()) {
        if (window->IsFullscreen()) {
            w = window->GetScreenWidth();
            h = window->GetScreenHeight();
        } else {
            w = window->GetClientWidth();
            h = window->GetClientHeight();
        }
    }
    if (width) *width = w;
    if (height) *height = h;
    if (bits) *bits = 32;
    if (refresh) *refresh = r;
}

bool GetDisplaySettings(int index, int* width, int* height, int* bits, int* refresh) {
    Display_i* display = GetDisplay();
    // With no display or an index outside its mode list, the outputs are left untouched and false
    // is returned.
    if (!display || index < 0 || index >= display->GetModeCount()) return false;
    int w = 0, h = 0, r = 0;
    display->GetMode(index, &w, &h, &r);
    if (width) *width = w;
    if (height) *height = h;
    if (bits) *bits = 32;
    if (refresh) *refresh = r;
    return true;
}

int GetCurrentDisplayOutput() {
    Display_i* display = GetDisplay();
    return display ? display->GetMonitor() : 0;
}

void RequestChangeDisplaySettings(int width, int height, int refresh) {
    if (Display_i* display = GetDisplay()) display->RequestMode(width, height, refresh);
}

void RequestChangeWindowMode(bool fullscreen, bool borderless) {
    if (Display_i* display = GetDisplay()) {
        display->RequestWindowMode(fullscreen, borderless);
        return;
    }
    orm::GfxWindow_c* window = Window();
    if (!window) return;
    // The border style is applied while windowed in both directions: before entering fullscreen
    // and after leaving it.
    if (fullscreen) {
        window->SetBorderless(borderless);
        window->EnterFullscreen();
    } else {
        window->LeaveFullscreen(false);
        window->SetBorderless(borderless);
    }
}

bool IsFullscreen() {
    if (Display_i* display = GetDisplay()) return display->IsFullscreen();
    orm::GfxWindow_c* window = Window();
    return window && window->IsFullscreen();
}

bool IsBorderlessWindow() {
    if (Display_i* display = GetDisplay()) return display->IsBorderless();
    orm::GfxWindow_c* window = Window();
    return window && window->IsBorderless();
}

// Without a display the value is only remembered, to be returned by GetVsync.
void SetVsync(int vsync) {
    if (Display_i* display = GetDisplay())
        display->SetVsync(vsync);
    else
        g_vsync = vsync;
}

int GetVsync() {
    Display_i* display = GetDisplay();
    return display ? display->GetVsync() : g_vsync;
}

void UpdateDisplayModeList() {
    if (Display_i* display = GetDisplay()) display->UpdateModeList();
}

bool IsCursorVisible() {
    orm::GfxWindow_c* window = Window();
    // Reports visible when there is no window.
    return window ? window->IsCursorShown() : true;
}

void SetCursorVisible(bool visible) {
    if (orm::GfxWindow_c* window = Window()) window->SetShowSystemCursor(visible);
}

bool HideAppWindow() {
    if (orm::GfxWindow_c* window = Window()) window->Show(false);
    // Returns true even when there is no window to hide.
    return true;
}

void RequestCloseApplication() {
    orm::Engine_c* engine = orm::GetEngine();
    orm::GfxWindow_c* window = Window();
    // Asks the window to close only when the engine has a main window; otherwise nothing happens.
    if (engine && engine->GetMainWindow() && window) window->RequestClose();
}

std::string GetPlatformUserName() { return std::string(); }

bool GetClipboardText(std::string* out) { return orm::PlatformGetClipboardText(out); }

bool SetClipboardText(const std::string& text) { return orm::PlatformSetClipboardText(text); }

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        std::string word;
        bool quoted = false;
        // Spaces and tabs end a word only outside quotes, and an unclosed quote runs to the end of
        // the line.
        while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Example: a\\\"b (three backslashes, then a quote) gives a\"b, while a\\"b gives
                // a\b with the quote opening a quoted run.
                if (i < n && line[i] == '"') {
                    // 2k backslashes and a quote: k backslashes, the quote toggles;
                    // 2k+1: k backslashes and a literal quote.
                    word.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        word.push_back('"');
                        ++i;
                    }
                } else {
                    word.append(slashes, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            word.push_back(line[i++]);
        }
        // A quoted empty pair "" still yields an empty word.
        words.push_back(std::move(word));
    }
    return words;
}

bool RunProcess(const std::vector<std::string>& argv, bool wait, int* exitCode) {
    if (exitCode) *exitCode = 0;
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0]. Only a failed spawn returns false, and a program
    // that runs and exits with an error still gives true.
    if (posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ) != 0) return false;
    if (!wait) {
        // Reaped in the background so that no zombie stays behind.
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return true;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A wait error other than EINTR still returns true, with exitCode left at 0.
        if (errno != EINTR) return true;
    }
    if (exitCode) {
        // A normal exit gives the program's status, and death by a signal gives 128 plus the
        // signal number (signal 9 gives 137); other statuses leave 0.
        if (WIFEXITED(status))
            *exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            *exitCode = 128 + WTERMSIG(status);
    }
    return true;
}

bool RunProcess(const char* application, const char* commandLine, bool newConsole, bool wait, int* exitCode) {
    (void)newConsole;  // programs share the game's terminal
    if (exitCode) *exitCode = 0;
    std::vector<std::string> argv = SplitCommandLine(commandLine ? commandLine : "");
    // A non-empty application replaces the first word. Example: application "tool2" with command
    // line "tool -v x" runs tool2 -v x, and with an empty command line it runs alone.
    if (application && application[0]) {
        if (argv.empty())
            argv.push_back(application);
        else
            argv[0] = application;
    }
    return RunProcess(argv, wait, exitCode);
}

}  // namespace framework
