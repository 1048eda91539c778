/*
 * Exposes display modes, window mode, vertical sync, the frame-rate cap and a clock time to
 * scripts, through a "K" table of functions and two cursor-clip globals. Each binding reads its
 * int arguments through IntArg, calls the matching framework display service and pushes at most
 * one result. The cursor and device entries map to Nothing or Zero and touch no framework state.
 * Reference rows for the reference under script/gmDoc.h sit beside the bindings, and the two
 * Register functions add the bindings to a machine.
 */
#include "app/main/window_display_lib.h"

#include "engine/core/clock.h"
#include "engine/framework/app_services.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"

namespace {

// Reads argument i as an int; a call with fewer arguments gets 0, so K.GetDisplaySettings() asks
// for mode 0 and K.SetVsync() turns vsync off.
i32 IntArg(gmThread* t, int i) { return i < t->GetNumParams() ? t->Param(i)->m_int : 0; }

// Nothing pushes no value and Zero answers int 0; the registration below maps every cursor entry
// and two of the device entries to one of these two.
int Nothing(gmThread*) { return GM_OK; }
int Zero(gmThread* thread) {
    thread->PushInt(0);
    return GM_OK;
}

// Builds the one table shape both settings queries answer with, keyed width, height, bpp and freq,
// so scripts read a listed mode and the current mode the same way.
void PushSettings(gmThread* thread, int width, int height, int bits, int refresh) {
    gmMachine* m = thread->GetMachine();
    gmTableObject* table = m->NewTable();
    table->SetByName(m, "width", gmVariable::Int(width));
    table->SetByName(m, "height", gmVariable::Int(height));
    table->SetByName(m, "bpp", gmVariable::Int(bits));
    table->SetByName(m, "freq", gmVariable::Int(refresh));
    thread->PushTable(table);
}

int GetDisplaySettings(gmThread* thread) {
    int w = 0, h = 0, bits = 0, refresh = 0;
    // An index past the end of the mode list (or before it) gives null.
    if (framework::GetDisplaySettings(IntArg(thread, 0), &w, &h, &bits, &refresh))
        PushSettings(thread, w, h, bits, refresh);
    else
        thread->PushNull();
    return GM_OK;
}

int GetCurrentDisplayOutput(gmThread* thread) {
    // Pushed as a 64-bit int, so a script sees the output index at full width.
    thread->Push(gmVariable::Int64(framework::GetCurrentDisplayOutput()));
    return GM_OK;
}

// The locals start at 0, so any value the framework call does not write reaches the table as 0;
// this query has no null case.
int GetCurrentDisplaySettings(gmThread* thread) {
    int w = 0, h = 0, bits = 0, refresh = 0;
    framework::GetCurrentDisplaySettings(&w, &h, &bits, &refresh);
    PushSettings(thread, w, h, bits, refresh);
    return GM_OK;
}

// Always answers null, whatever is passed.
int GetDisplayDevices(gmThread* thread) {
    thread->PushNull();
    return GM_OK;
}

int RequestChangeDisplaySettings(gmThread* thread) {
    // Width, height and refresh come from arguments 0 to 2; a missing one is sent as 0.
    framework::RequestChangeDisplaySettings(IntArg(thread, 0), IntArg(thread, 1), IntArg(thread, 2));
    return GM_OK;
}

int RequestChangeWindowMode(gmThread* thread) {
    const i32 mode = IntArg(thread, 0);
    // Only 1 and 2 set a flag; any other value, such as 0 or 3, passes false twice and so asks for
    // a window.
    framework::RequestChangeWindowMode(mode == 1, mode == 2);
    return GM_OK;
}

int GetWindowMode(gmThread* thread) {
    // Full screen is tested first, so if both services report true the answer is 1.
    thread->PushInt(framework::IsFullscreen() ? 1 : framework::IsBorderlessWindow() ? 2 : 0);
    return GM_OK;
}

int IsFullscreen(gmThread* thread) {
    thread->PushInt(framework::IsFullscreen() ? 1 : 0);
    return GM_OK;
}

int SetVsync(gmThread* thread) {
    framework::SetVsync(IntArg(thread, 0));
    return GM_OK;
}
int GetVsync(gmThread* thread) {
    thread->PushInt(framework::GetVsync());
    return GM_OK;
}
int UpdateDisplayModeList(gmThread*) {
    framework::UpdateDisplayModeList();
    return GM_OK;
}
int SetMaxFPS(gmThread* thread) {
    framework::SetMaxFPS(IntArg(thread, 0));
    return GM_OK;
}
int GetMaxFPS(gmThread* thread) {
    thread->PushInt(framework::GetMaxFPS());
    return GM_OK;
}
int RequestCloseApplication(gmThread*) {
    framework::RequestCloseApplication();
    return GM_OK;
}
int GetAverageFrameTime(gmThread* thread) {
    thread->PushInt(framework::GetAverageFrameTime());
    return GM_OK;
}

// Seconds of the high-resolution counter.
int GetTime(gmThread* thread) {
    const double seconds =
        static_cast<double>(orm::GetStartupTimeStamp()) / static_cast<double>(orm::GetPerformanceFrequency());
    // Narrowing to f32 keeps 24 bits of mantissa: a count of 3e9 ticks at 1e9 a second gives 3.0
    // exactly, but near 100000 s the steps are about 0.0078 s apart.
    thread->PushFloat(static_cast<f32>(seconds));
    return GM_OK;
}


// --- the reference (script/gmDoc.h) -------------------------------------------------------

const gmDocRow kWindowDocs[] = {
    {"IsMouseCursorHiddenOnClientArea", "", "int -- always 0", "Answers 0; the cursor is never hidden this way here."},
    {"SetMouseCursorHiddenOnClientArea", "flag: any (ignored) -- non-zero would hide the cursor over the window",
     "nothing", "Does nothing; kept for scripts."},
    {"GetMouseCursorClipMode", "", "int -- always 0 (g_MOUSE_CURSOR_NO_CLIP)", "Answers 0; the cursor is never clipped here."},
    {"SetMouseCursorClipMode", "mode: any (ignored) -- a g_MOUSE_CURSOR_* clip mode", "nothing",
     "Does nothing; kept for scripts."},
    {"IsMouseCursorResetToCenterEveryFrame", "", "int -- always 0", "Answers 0."},
    {"ResetMouseCursorToCenterEveryFrame",
     "flag: any (ignored) -- non-zero would hold the cursor at the window centre", "nothing",
     "Does nothing; kept for scripts."},
    {"GetDisplaySettings", "index: int -- 0-based entry of the display's mode list",
     "table or null -- width, height (pixels), bpp (bits), freq (Hz)",
     "One display mode; null when the index lies outside the list."},
    {"GetCurrentDisplayOutput", "", "int64 -- output index", "The display output the window is on."},
    {"GetCurrentDisplaySettings", "", "table -- width, height (pixels), bpp (bits), freq (Hz)", "The display's current mode."},
    {"GetDisplayDevices", "", "null", "Answers null; the display devices are not listed here."},
    {"IsDisplayDeviceActive", "device: any (ignored) -- a display device", "int -- always 0", "Answers 0."},
    {"GetDeviceDriverVersion", "name: any (ignored) -- a display driver's name", "int -- always 0", "Answers 0."},
    {"RequestChangeDisplaySettings", "width: int -- pixels; height: int -- pixels; refresh: int -- Hz", "nothing",
     "Asks for a display mode; it changes between frames. The arguments are read as ints without a type check."},
    {"RequestChangeWindowMode", "mode: int -- 0 window, 1 full screen, 2 borderless window", "nothing",
     "Asks for a window mode; it changes between frames. Another value asks for a window."},
    {"GetWindowMode", "", "int -- 0 window, 1 full screen, 2 borderless window", "The window's mode."},
    {"IsFullscreen", "", "int -- 1 or 0", "Whether the window fills the screen."},
    {"SetVsync", "flag: int -- non-zero waits for the display", "nothing", "Turns waiting for the display's refresh on or off."},
    {"GetVsync", "", "int -- 1 or 0", "Whether presenting waits for the display's refresh."},
    {"UpdateDisplayModeList", "", "nothing", "Reads the display's list of modes again."},
    {"SetMaxFPS", "fps: int -- frames a second", "nothing",
     "Sets the frame limiter and the game frame's step scale (60 is the normal rate)."},
    {"GetMaxFPS", "", "int -- frames a second", "The frame limiter's rate."},
    {"RequestCloseApplication", "", "nothing", "Asks the application to close after the frame."},
    {"RequestRestartApplication", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"GetAverageFrameTime", "", "int -- thousandths of the normal frame step (1000 at 60 frames a second)",
     "The game frame's step scale times 1000."},
};
// The "K" here matches the table name the functions are added to below.
GM_DOC_TABLE("K", kWindowDocs);

const gmDocRow kTimeDocs[] = {
    {"GetTime", "", "float -- seconds",
     "Seconds of the high-resolution clock since its origin; it only grows, and loses precision as it grows. For "
     "game time use the script clock, `sysTime()` (milliseconds, advanced by the frame's fixed step: 17 a frame at "
     "60 frames a second, 34 at 30), or count frames; `K.GetAverageFrameTime()` gives that step's scale."},
};
GM_DOC_TABLE("K", kTimeDocs);

const gmDocRow kWindowConstantDocs[] = {
    {"g_MOUSE_CURSOR_*", "", "int", "Cursor clip modes: 0 no clip, 1 clip to the window."},
};
// Filed under "globals" because the registration sets these constants on the machine's globals,
// not in K.
GM_DOC_TABLE("globals", kWindowConstantDocs);

}  // namespace

void RegisterWindowDisplayLibrary(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"IsMouseCursorHiddenOnClientArea", Zero, nullptr},
        {"SetMouseCursorHiddenOnClientArea", Nothing, nullptr},
        {"GetMouseCursorClipMode", Zero, nullptr},
        {"SetMouseCursorClipMode", Nothing, nullptr},
        {"IsMouseCursorResetToCenterEveryFrame", Zero, nullptr},
        {"ResetMouseCursorToCenterEveryFrame", Nothing, nullptr},
        {"GetDisplaySettings", GetDisplaySettings, nullptr},
        {"GetCurrentDisplayOutput", GetCurrentDisplayOutput, nullptr},
        {"GetCurrentDisplaySettings", GetCurrentDisplaySettings, nullptr},
        {"GetDisplayDevices", GetDisplayDevices, nullptr},
        {"IsDisplayDeviceActive", Zero, nullptr},
        {"GetDeviceDriverVersion", Zero, nullptr},
        {"RequestChangeDisplaySettings", RequestChangeDisplaySettings, nullptr},
        {"RequestChangeWindowMode", RequestChangeWindowMode, nullptr},
        {"GetWindowMode", GetWindowMode, nullptr},
        {"IsFullscreen", IsFullscreen, nullptr},
        {"SetVsync", SetVsync, nullptr},
        {"GetVsync", GetVsync, nullptr},
        {"UpdateDisplayModeList", UpdateDisplayModeList, nullptr},
        {"SetMaxFPS", SetMaxFPS, nullptr},
        {"GetMaxFPS", GetMaxFPS, nullptr},
        {"RequestCloseApplication", RequestCloseApplication, nullptr},
        {"RequestRestartApplication", Nothing, nullptr},
        {"GetAverageFrameTime", GetAverageFrameTime, nullptr},
    };
    // The count comes from the array's size, so a new row in kFunctions is counted without another
    // edit.
    machine->AddFunctionTable(kFunctions, int(sizeof kFunctions / sizeof kFunctions[0]), "K");
    // Zero and one match what GetMouseCursorClipMode answers and what the reference row lists as
    // the clip modes.
    machine->GetGlobals()->SetByName(machine, "g_MOUSE_CURSOR_NO_CLIP", gmVariable::Int(0));
    machine->GetGlobals()->SetByName(machine, "g_MOUSE_CURSOR_CLIP_ON_CLIENT", gmVariable::Int(1));
}

void RegisterTimeFunction(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {{"GetTime", GetTime, nullptr}};
    // Adds GetTime to the same "K" table, apart from the window library; the count 1 must change
    // with the array.
    machine->AddFunctionTable(kFunctions, 1, "K");
}
