/*
 * Registers the system script library on a script machine: the compile-time global K, the two
 * loaders of the system table, a fixed sequence of support libraries, the remaining system
 * functions, and the maths constants and player name as globals. Both loaders read their path
 * through PathParam and compile through CompileInDebugMode, which turns debug mode off only while
 * a module is written and then restores it. A path that gmPathRefused rejects answers like a file
 * that did not load. A non-zero strict argument turns a failed load into an exception.
 * ReleaseSystemScriptLibrary releases the controller library only.
 */
#include "app/main/system_script_lib.h"

#include <cstring>

#include "app/main/compile_script_file.h"
#include "app/main/system_script_functions.h"
#include "app/main/window_display_lib.h"
#include "engine/core/std_string.h"
#include "lib/varrow_debug/gm_console_lib.h"
#include "lib/varrow_display/fake3d.h"
#include "lib/varrow_misc/auto_fixed_save.h"
#include "lib/varrow_misc/binary_streamer_bind.h"
#include "lib/varrow_misc/gm_RawBuffer.h"
#include "lib/varrow_misc/gm_VirtualMouseReader.h"
#include "lib/varrow_misc/kaudio_bind.h"
#include "lib/varrow_misc/gm_controller.h"
#include "lib/varrow_misc/gm_system_dialogs.h"
#include "lib/varrow_misc/gm_polygon.h"
#include "lib/varrow_misc/gm_polygon_triangulator.h"
#include "lib/varrow_misc/gm_polygon_walker.h"
#include "lib/varrow_misc/loc_db.h"
#include "lib/varrow_misc/ortho_view.h"
#include "lib/varrow_misc/script_value_serializer.h"
#include "lib/varrow_misc/shader_bind.h"
#include "lib/varrow_misc/texture_bind.h"
#include "lib/varrow_misc/vram_manager_bind.h"
#include "lib/varrow_misc/wstring.h"
#include "lib/varrow_steam/cloud_auto_save.h"
#include "lib/varrow_steam/user/gm_User.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmPath.h"
#include "lib/varrow_debug/gm_mottle.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"
#include "script/lib/gmLibHelpers.h"

namespace {

// Runs CompileScriptFile in the machine's debug mode (the game keeps line
// information, so that a run error names the file and line of every frame);
// a compiled module is written without it.
bool CompileInDebugMode(gmThread* t, const char* path, bool toModule, bool strict, gmFunctionObject** function) {
    gmMachine* machine = t->GetMachine();
    const bool debug = machine->GetDebugMode();
    // Only a module write changes the mode; a plain compile keeps whatever the machine is set to,
    // which may already be off.
    if (toModule) machine->SetDebugMode(false);
    const bool ok = CompileScriptFile(machine, path, toModule, strict, function);
    // Restored after both success and failure, because the result is captured first, so a module
    // write never leaves later compiles without line information.
    machine->SetDebugMode(debug);
    return ok;
}

// The path is parameter 0; a missing parameter or a non-string both give null, which the callers
// turn into a path error. Parameter 1 is never read.
const gmStringObject* PathParam(gmThread* t) {
    return t->GetNumParams() > 0 ? t->Param(0)->GetStringObjectSafe() : nullptr;
}

// system.Compile(path, ignored, [toModule], [strict]) -> 1 or 0.
int SystemCompile(gmThread* t) {
    const gmStringObject* s = PathParam(t);
    if (!s) return gmlib::StringError(t, 0, "path");
    const char* path = s->GetString();
    i32 toModule = 0, strict = 0;
    // Parameters 2 and 3 are optional and default to 0; when IntParamOr returns false the call
    // ends with an exception.
    if (!gmlib::IntParamOr(t, 2, "compile to module", 0, toModule)) return GM_EXCEPTION;
    if (!gmlib::IntParamOr(t, 3, "strict", 0, strict)) return GM_EXCEPTION;
    // A path with a NUL in it loads nothing, as a file that does not load.
    if (strict && gmPathHoldsNul(s)) return gmPathRefusedError(t, "system.Compile", s);
    // Any path that gmPathRefused rejects answers 0, like a file that failed to load, even when
    // strict; under strict, only a path holding a NUL is an error.
    if (gmPathRefused(s, "system.Compile")) {
        t->PushInt(0);
        return GM_OK;
    }
    // With no function slot the only result is success or failure; the docs table says the file is
    // then run, or its module is written.
    if (CompileInDebugMode(t, path, toModule != 0, strict != 0, nullptr)) {
        t->PushInt(1);
        return GM_OK;
    }
    if (strict) {
        // The log line comes before the exception, so the log names the file that failed.
        t->LogFormat("system.Compile: `%s` did not load", orm::ShownInLine(path).c_str());
        return GM_EXCEPTION;
    }
    t->PushInt(0);
    return GM_OK;
}

// system.CompileAsFunction(path, ignored, [strict]) -> the function, or nothing.
int SystemCompileAsFunction(gmThread* t) {
    const gmStringObject* s = PathParam(t);
    if (!s) return gmlib::StringError(t, 0, "path");
    const char* path = s->GetString();
    i32 strict = 0;
    if (!gmlib::IntParamOr(t, 2, "strict", 0, strict)) return GM_EXCEPTION;
    if (strict && gmPathHoldsNul(s)) return gmPathRefusedError(t, "system.CompileAsFunction", s);
    // A refused path returns with nothing pushed, which the script receives as null.
    if (gmPathRefused(s, "system.CompileAsFunction")) return GM_OK;
    gmFunctionObject* function = nullptr;
    // toModule is always false here: this loader never writes a module, it only asks for the
    // function.
    if (CompileInDebugMode(t, path, false, strict != 0, &function)) {
        // A compiled module runs and yields nothing.
        if (function) t->PushFunction(function);
        return GM_OK;
    }
    if (strict) {
        t->LogFormat("system.CompileAsFunction: `%s` did not load", orm::ShownInLine(path).c_str());
        return GM_EXCEPTION;
    }
    return GM_OK;
}

// The constant arrives as its IEEE-754 bit pattern and is copied into a float with memcpy, so no
// decimal literal and its rounding is involved.
void SetFloatBitsGlobal(gmMachine* m, const char* name, u32 bits) {
    f32 value;
    std::memcpy(&value, &bits, sizeof(value));
    m->GetGlobals()->SetByName(m, name, gmVariable::Float(value));
}

// Rows of the script documentation (name, parameters, result, description), filed by GM_DOC_TABLE
// under the system table; they must agree with what SystemCompile and SystemCompileAsFunction do.
const gmDocRow kSystemDocs[] = {
    {"Compile",
     "path: string -- the script file; ignored: any (ignored) -- a place holder, any value; "
     "compile to module: int = 0 -- non-zero writes the "
     "compiled module (the path + \"m\") beside it instead of running the file; strict: int = 0 -- non-zero logs a "
     "failure and makes it an error",
     "int -- 1 when the file compiled and ran (or its module was written), else 0",
     "Compiles a script file and runs it; a missing source is replaced by its compiled module (the path + \"m\"), "
     "which is run. A path that is not a string is an error; a file that does not load answers 0, or fails the "
     "call when strict."},
    {"CompileAsFunction",
     "path: string -- the script file; ignored: any (ignored) -- a place holder, any value; "
     "strict: int = 0 -- non-zero logs a failure and "
     "makes it an error",
     "function or null -- null for a compiled module or a file that did not load",
     "Compiles a script file into a function without running it. A path that is not a string is an error; a file "
     "that does not load answers null, or fails the call when strict."},
};
GM_DOC_TABLE("system", kSystemDocs);

// Documents the globals set at the end of RegisterSystemScriptLibrary; a change to those values
// must be made in these texts too.
const gmDocRow kSystemGlobalDocs[] = {
    {"g_USERNAME", "", "string", "The player's name: \"player\"."},
    {"g_PI", "", "float", "Pi, 3.14159 (radians in half a turn)."},
    {"g_TWICEPI", "", "float", "Two pi, 6.28319 (radians in a turn)."},
    {"g_HALFPI", "", "float", "Half pi, 1.5708 (radians in a quarter turn)."},
    {"g_MAX_FLOAT", "", "float", "The largest float, about 3.4e38."},
    {"g_MIN_FLOAT", "", "float", "The most negative float, about -3.4e38."},
    {"g_SMALLER_FLOAT", "", "float", "The smallest positive normal float, about 1.2e-38."},
    {"g_MAX_INT", "", "int", "The largest int, 2147483647."},
    {"g_MIN_INT", "", "int", "The most negative int, -2147483648."},
};
GM_DOC_TABLE("globals", kSystemGlobalDocs);

}  // namespace

void RegisterSystemScriptLibrary(gmMachine* machine) {
    // K is marked as a compile-time global here, in the same way as the maths constants at the end
    // of this function.
    machine->AddCompileTimeGlobal("K");
    static const gmFunctionEntry kLoaders[] = {
        {"Compile", &SystemCompile, nullptr},
        {"CompileAsFunction", &SystemCompileAsFunction, nullptr},
    };
    // The count must equal the number of entries in kLoaders; adding a loader means raising it.
    machine->AddFunctionTable(kLoaders, 2, "system");

    // The support libraries, in this order (type ids follow it).
    varrow_debug::RegisterDebugTimerLibrary(machine);
    RegisterVramManagerScriptLib(machine);
    RegisterShaderScriptLib(machine);
    RegisterTextureScriptLib(machine);
    gmRegisterKAudioLib(machine);
    varrow_misc::RegisterBinaryStreamerLib(machine);
    gmRegisterControllerLib(machine);
    gmRegisterVirtualMouseReaderLib(machine);
    MOTTLE::RegisterGmLibrary(machine);
    varrow_misc::RegisterWStringLib(machine);
    varrow_misc::RegisterLocDBLib(machine);
    varrow_misc::RegisterAutoFixedSaveGameLib(machine);
    varrow_misc::RegisterSystemDialogFunctions(machine);
    varrow_misc::RegisterFileUtilityLib(machine);
    varrow_misc::RegisterPolygon2dLibrary(machine);
    varrow_misc::RegisterPolygonTriangulatorLibrary(machine);
    varrow_misc::RegisterPolygon2dWalkerLibrary(machine);
    varrow_misc::RegisterRawBufferLib(machine);
    RegisterWindowDisplayLibrary(machine);
    RegisterTimeFunction(machine);
    varrow_misc::RegisterScriptValueSerializerLib(machine);
    plexa2d::RegisterFake3DLibrary(machine);
    varrow_steam::RegisterCloudAutoSaveLibrary(machine);
    varrow_steam::RegisterUtilsLibrary(machine);
    plexa2d::RegisterOrthoViewLibrary(machine);

    RegisterSystemScriptFunctions(machine);

    // The maths constants, compiled into scripts as constants.
    machine->GetGlobals()->SetByName(machine, "g_USERNAME", gmVariable::String(machine->NewString("player")));
    SetFloatBitsGlobal(machine, "g_PI", 0x40490FDB);
    SetFloatBitsGlobal(machine, "g_TWICEPI", 0x40C90FDB);
    SetFloatBitsGlobal(machine, "g_HALFPI", 0x3FC90FDB);
    SetFloatBitsGlobal(machine, "g_MAX_FLOAT", 0x7F7FFFFF);
    SetFloatBitsGlobal(machine, "g_MIN_FLOAT", 0xFF7FFFFF);
    SetFloatBitsGlobal(machine, "g_SMALLER_FLOAT", 0x00800000);
    machine->GetGlobals()->SetByName(machine, "g_MAX_INT", gmVariable::Int(2147483647));
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int, so negating
    // it would not give an int minimum.
    machine->GetGlobals()->SetByName(machine, "g_MIN_INT", gmVariable::Int(-2147483647 - 1));
    // Each name here must match a global set above; g_USERNAME is not in the list and stays an
    // ordinary global.
    for (const char* name :
         {"g_PI", "g_TWICEPI", "g_HALFPI", "g_MAX_FLOAT", "g_MIN_FLOAT", "g_SMALLER_FLOAT", "g_MAX_INT", "g_MIN_INT"})
        machine->AddCompileTimeGlobal(name);
}

// The caller runs this before clearing the machine.
void ReleaseSystemScriptLibrary(gmMachine* machine) { ReleaseControllerLib(machine); }
