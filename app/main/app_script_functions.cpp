/*
 * Binds the application's script functions into the K table. Each native reads its parameters from
 * a gmThread, pushes at most one result and returns GM_OK; only SetClearColor can return
 * GM_EXCEPTION. Three registration calls each add one static table of name-to-native entries to K,
 * and the doc-row tables beside them describe the same names. Most names map to the shared stubs
 * Nothing, ReturnInt0 and ReturnInt1, so old scripts still find what they call. The others read
 * the frame counter, the current VarrowApp, the script machine's memory use, the memory-settings
 * stack and the local clock.
 */
#include "app/main/app_script_functions.h"

#include <ctime>

#include "app/main/memory_settings.h"
#include "app/main/screenshot.h"
#include "app/main/script_setup.h"
#include "app/main/varrow_app.h"
#include "engine/framework/app_services.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmPath.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace {

// Serves every compatibility name that does nothing: it reads no arguments and pushes no result,
// so the call answers nothing.
int Nothing(gmThread*) { return GM_OK; }
int ReturnInt0(gmThread* t) {
    t->PushInt(0);
    return GM_OK;
}
int ReturnInt1(gmThread* t) {
    t->PushInt(1);
    return GM_OK;
}

// The framework's counter is cast to i32, the script's int type, before it is pushed.
int FrameCount(gmThread* t) {
    t->PushInt(static_cast<i32>(framework::GetFrameCounter()));
    return GM_OK;
}

// Answers a fixed 1.0 whatever the window's size.
int GetWindowRescale(gmThread* t) {
    t->PushFloat(1.0f);
    return GM_OK;
}

// SetClearColor(colour): a vector (alpha 0) or a vector4.
int SetClearColor(gmThread* t) {
    // Starts at zero so that a three-component vector leaves alpha at 0, as the doc row says.
    f32 colour[4] = {0, 0, 0, 0};
    // With no argument v stays null, and the check below fails the call instead of reading a
    // parameter that is not there.
    const gmVariable* v = t->GetNumParams() > 0 ? t->Param(0) : nullptr;
    // A vec3 is read directly. Every other type goes to gmGetVector4, and a false return from it
    // raises the script exception.
    if (v && v->m_type == GM_VEC3) {
        v->GetVector(colour[0], colour[1], colour[2]);
    } else if (!v || !gmGetVector4(*v, colour)) {
        t->LogFormat("expecting param %d (%s) as vector3 or vector4", 0, "color");
        return GM_EXCEPTION;
    }
    // Without a current app the colour is dropped, but the call still succeeds.
    if (VarrowApp* app = VarrowApp::GetCurrent()) app->SetClearColour(colour);
    return GM_OK;
}

// DebugScreenshot([name]) -> 1 when the file was written.
int DebugScreenshot(gmThread* t) {
    // When the first argument yields no string object, the call takes the same path as with no
    // argument at all.
    const gmStringObject* name = t->GetNumParams() > 0 ? t->Param(0)->GetStringObjectSafe() : nullptr;
    // A name that gmPathRefused rejects answers 0 without any write being tried; the check is
    // tagged with the script-facing name K.DebugScreenshot.
    if (name && gmPathRefused(name, "K.DebugScreenshot")) {
        t->PushInt(0);
        return GM_OK;
    }
    // The empty name asks TakeTgaScreenshot for a numbered file. The answer is 1 or 0 depending on
    // its result.
    t->PushInt(TakeTgaScreenshot(name ? name->GetString() : "", false, false, false) ? 1 : 0);
    return GM_OK;
}

int GetCurrentMemoryUsage(gmThread* t) {
    // Without a script machine nothing is pushed, so the script gets null rather than 0.
    if (const gmMachine* machine = GetCurrentScriptMachine()) t->PushInt(machine->GetSystemMemUsedForScript());
    return GM_OK;
}

// GmPushMemorySettings([soft KB], [hard KB], [work], [destructs], [ignore],
// [second flag]): a copy of the top record with the int arguments given.
int GmPushMemorySettings(gmThread* t) {
    // Starts from a copy of the current top record, so every argument left out keeps its current
    // value.
    MemorySettings record = TopMemorySettings();
    // True only for an argument that exists and is an int. A float or string in that slot is
    // skipped without an error, and the field keeps its copied value.
    auto intAt = [t](int i, i32* out) {
        if (i >= t->GetNumParams() || t->Param(i)->m_type != GM_INT) return false;
        *out = t->Param(i)->m_int;
        return true;
    };
    i32 v;
    if (intAt(0, &v)) record.softKB = v;
    if (intAt(1, &v)) record.hardKB = v;
    if (intAt(2, &v)) record.workPerStep = v;
    if (intAt(3, &v)) record.destructsPerStep = v;
    // ignore and secondFlag are bools: any non-zero int sets them, e.g. 2 gives true and 0 gives
    // false.
    if (intAt(4, &v)) record.ignore = v != 0;
    if (intAt(5, &v)) record.secondFlag = v != 0;
    // The record is pushed on top of the stack and applied to this thread's machine;
    // GmPopMemorySettings removes one record again.
    PushMemorySettings(record, t->GetMachine());
    return GM_OK;
}

int GmPopMemorySettings(gmThread* t) {
    PopMemorySettings(t->GetMachine());
    return GM_OK;
}

int GetAppVersion(gmThread* t) {
    // Pushes the fixed text 01.00 as a new script string on each call.
    t->PushNewString("01.00");
    return GM_OK;
}

// 1 at 11:11 and 23:11 local time.
int IsTimeTamberly(gmThread* t) {
    // localtime_r converts to the local time zone into the caller's own struct; if it fails, ok is
    // false and the answer is 0.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    const bool ok = localtime_r(&now, &local) != nullptr;
    // Only minute 11 of hours 11 and 23 matches: 11:11 and 23:11 answer 1, while 11:12 or 12:11
    // answer 0. Seconds are not checked, so the whole minute answers 1.
    t->PushInt(ok && (local.tm_hour == 11 || local.tm_hour == 23) && local.tm_min == 11 ? 1 : 0);
    return GM_OK;
}

// A separate name for the screenshot table's entry; it always answers 0 through ReturnInt0.
int GetScreenShotStatus(gmThread* t) { return ReturnInt0(t); }

// Documentation rows (name, parameters, result, description) for the functions that
// RegisterAppScriptFunctions adds. When an entry's native changes, its row here must be edited to
// match.
const gmDocRow kAppDocs[] = {
    {"FrameCount", "", "int -- frames since start", "The application's frame counter."},
    {"SetWindowRescale", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"GetWindowRescale", "", "float -- always 1.0", "Kept for old scripts; answers 1.0."},
    {"SplashScreenDone", "", "int -- always 1", "Kept for old scripts; the splash screen is always done."},
    {"SplashScreenCleanup", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"SetClearColor", "color: vector or vector4 -- red, green, blue (, alpha), 0-1 colour", "nothing",
     "Stores the application's clear colour (a vector gives alpha 0); nothing clears with it: `K.ClearColor` sets "
     "the colour `K.Clear` uses. Another kind is an error and the call fails."},
    {"ScreenshotParams", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"DebugScreenshot", "name: string = \"\" -- file name of the TGA picture, empty for a numbered one",
     "int -- 1 when the file was written, else 0",
     "Saves the current frame as a TGA picture (a plain name in data-win32/, which must exist). A file that cannot "
     "be written gives 0 and one line on standard error naming its whole path and why; asked for inside a frame "
     "whose target a script bound, the picture is written when the frame is shown, the call answering 1 at once "
     "and the line coming then."},
    {"GetCurrentMemoryUsage", "", "int or null -- bytes",
     "The script machine's memory in use (what the collector compares with its limits); nothing without a machine."},
    {"GmPushMemorySettings",
     "softKB: int = current -- soft limit, kilobytes; hardKB: int = current -- hard limit, kilobytes; "
     "work: int = current -- collector work per step; destructs: int = current -- objects freed per step; "
     "ignore: int = current -- non-zero ignores the memory warning; second: int = current -- a second flag",
     "nothing",
     "Pushes a copy of the current memory settings with the int arguments given in place, and applies it. "
     "Arguments that are not ints keep the current value."},
    {"GmPopMemorySettings", "", "nothing", "Pops the top memory settings and applies the ones below."},
    {"GetAppVersion", "", "string -- \"01.00\"", "The application's version text."},
    {"IsTimeTamberly", "", "int -- 1 or 0", "1 when the local clock shows 11:11 or 23:11, else 0."},
    {"GetPS4SystemLanguage", "", "int -- always 0", "Kept for old scripts; answers 0."},
    {"GcmBufferUsageCheck", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"GmMemoryUsageCheck", "", "nothing", "Kept for old scripts; does nothing."},
    {"DebugChartsPosition", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"DumpMallocStats", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"SysMemoryGetTotalUserMemorySize", "...: any (ignored)", "nothing", "Kept for old scripts; answers nothing."},
    {"SysMemoryGetAvailableUserMemorySize", "...: any (ignored)", "nothing", "Kept for old scripts; answers nothing."},
    {"GetStatsThreadsCounters", "...: any (ignored)", "nothing", "Kept for old scripts; answers nothing."},
    {"RoyallyIgnoreGmMemWarning", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"NZLConsole", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"DismissLaunchScreen", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
};
// Registers these rows with K as their table name, the same table the functions go into.
GM_DOC_TABLE("K", kAppDocs);

// Builds one identical row for each visual-debug stub that does nothing.
#define VIS_DEBUG_DOC(name) \
    {name, "...: any (ignored)", "nothing", "Kept for old scripts: the visual debug channels draw nothing here."}
// VisDebugGetChannelsMask alone gets its own row, because it answers 0 rather than nothing.
const gmDocRow kVisDebugDocs[] = {
    VIS_DEBUG_DOC("VisDebugDraw"),        VIS_DEBUG_DOC("VisDebugVector"),
    VIS_DEBUG_DOC("VisDebugPoint"),       VIS_DEBUG_DOC("VisDebugCircle"),
    VIS_DEBUG_DOC("VisDebugDisk"),        VIS_DEBUG_DOC("VisDebugLineSegment"),
    VIS_DEBUG_DOC("VisDebugRect"),        VIS_DEBUG_DOC("VisDebugQuad"),
    VIS_DEBUG_DOC("VisDebugCross"),       VIS_DEBUG_DOC("VisDebugText"),
    VIS_DEBUG_DOC("VisDebugGraph"),       VIS_DEBUG_DOC("VisDebugClearByChannelsMask"),
    VIS_DEBUG_DOC("VisDebugSetChannelsMask"), VIS_DEBUG_DOC("VisDebugPushConfig"),
    VIS_DEBUG_DOC("VisDebugPopConfig"),   VIS_DEBUG_DOC("VisDebugSetFlipY"),
    {"VisDebugGetChannelsMask", "...: any (ignored)", "int -- always 0", "Kept for old scripts; no channel is on."},
};
#undef VIS_DEBUG_DOC
GM_DOC_TABLE("K", kVisDebugDocs);

// Rows for the four functions of RegisterAppScreenShotFunctions; only GetScreenShotStatus returns
// a value.
const gmDocRow kScreenShotSwitchDocs[] = {
    {"DisableScreenShot", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"EnableScreenShot", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"SetScreenShotParams", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"GetScreenShotStatus", "...: any (ignored)", "int -- always 0", "Kept for old scripts; answers 0."},
};
GM_DOC_TABLE("K", kScreenShotSwitchDocs);

}  // namespace

// The static array is built once and reused for every machine this is called with.
void RegisterAppScriptFunctions(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"FrameCount", &FrameCount, nullptr},
        {"SetWindowRescale", &Nothing, nullptr},
        {"GetWindowRescale", &GetWindowRescale, nullptr},
        {"SplashScreenDone", &ReturnInt1, nullptr},
        {"SplashScreenCleanup", &Nothing, nullptr},
        {"SetClearColor", &SetClearColor, nullptr},
        {"ScreenshotParams", &Nothing, nullptr},
        {"DebugScreenshot", &DebugScreenshot, nullptr},
        {"GetCurrentMemoryUsage", &GetCurrentMemoryUsage, nullptr},
        {"DebugChartsPosition", &Nothing, nullptr},
        {"GcmBufferUsageCheck", &Nothing, nullptr},
        {"GmMemoryUsageCheck", &Nothing, nullptr},
        {"DumpMallocStats", &Nothing, nullptr},
        {"SysMemoryGetTotalUserMemorySize", &Nothing, nullptr},
        {"SysMemoryGetAvailableUserMemorySize", &Nothing, nullptr},
        {"GetStatsThreadsCounters", &Nothing, nullptr},
        {"GmPushMemorySettings", &GmPushMemorySettings, nullptr},
        {"GmPopMemorySettings", &GmPopMemorySettings, nullptr},
        {"RoyallyIgnoreGmMemWarning", &Nothing, nullptr},
        {"NZLConsole", &Nothing, nullptr},
        {"GetAppVersion", &GetAppVersion, nullptr},
        {"DismissLaunchScreen", &Nothing, nullptr},
        {"IsTimeTamberly", &IsTimeTamberly, nullptr},
        {"GetPS4SystemLanguage", &ReturnInt0, nullptr},
    };
    // The count comes from the array's size, so adding or removing an entry needs no other edit.
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "K");
}

void RegisterVisDebugFunctions(gmMachine* machine) {
    // Every visual-debug name maps to Nothing except VisDebugGetChannelsMask, which answers 0, so
    // scripts see no channel on.
    static const gmFunctionEntry kFunctions[] = {
        {"VisDebugDraw", &Nothing, nullptr},
        {"VisDebugVector", &Nothing, nullptr},
        {"VisDebugPoint", &Nothing, nullptr},
        {"VisDebugCircle", &Nothing, nullptr},
        {"VisDebugDisk", &Nothing, nullptr},
        {"VisDebugLineSegment", &Nothing, nullptr},
        {"VisDebugRect", &Nothing, nullptr},
        {"VisDebugQuad", &Nothing, nullptr},
        {"VisDebugCross", &Nothing, nullptr},
        {"VisDebugText", &Nothing, nullptr},
        {"VisDebugGraph", &Nothing, nullptr},
        {"VisDebugClearByChannelsMask", &Nothing, nullptr},
        {"VisDebugGetChannelsMask", &ReturnInt0, nullptr},
        {"VisDebugSetChannelsMask", &Nothing, nullptr},
        {"VisDebugPushConfig", &Nothing, nullptr},
        {"VisDebugPopConfig", &Nothing, nullptr},
        {"VisDebugSetFlipY", &Nothing, nullptr},
    };
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "K");
}

void RegisterAppScreenShotFunctions(gmMachine* machine) {
    // These four also go into K beside the app functions; GetScreenShotStatus answers 0 and the
    // other three do nothing.
    static const gmFunctionEntry kFunctions[] = {
        {"DisableScreenShot", &Nothing, nullptr},
        {"EnableScreenShot", &Nothing, nullptr},
        {"SetScreenShotParams", &Nothing, nullptr},
        {"GetScreenShotStatus", &GetScreenShotStatus, nullptr},
    };
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "K");
}
