// The game's script set-up, in the application's order: the machine's core
// types, the memory settings, the start-up globals, the engine libraries, the
// application functions, the system library, then the game's own bindings
// (the master registration). Type ids are handed out in registration order, so
// each stage keeps its order in one place: the stage functions below (and
// RegisterMasterScriptLibraries) list their libraries in that order.
//
// The game runs these through VarrowApp::SetUpScripting; `gmrun --game` and
// the tests run them through SetUpGameScripting, so that scripts see the same
// libraries, K and globals as in the game.
#pragma once
#include "engine/core/types.h"

class gmMachine;

// The build's region (it selects the content rating age).
constexpr i32 kBuildRegion = 1;
// The content rating age of a region (0 for one outside the table).
i32 ContentRatingAge(i32 region);

// The application's script set-up up to its own bindings: seeds the random
// generator, the scanner's debug-comment level, debug mode and automatic memory
// tuning off, the core types, the first memory-settings record, the start-up
// globals, the engine libraries, the application functions and the system
// library. storeAppId is the application's store id (for the build id global).
// withDebugger makes the script debugger (the game); without it the
// debugger's functions do nothing (script tools answer exceptions themselves).
void SetUpScriptMachine(gmMachine* machine, u32 storeAppId, bool withDebugger = false);

// The game application's bindings: the full master registration and the
// screenshot functions.
void RegisterGameScriptBindings(gmMachine* machine);

// The game's memory settings once its set-up is done (soft 0 KB, hard
// 131072 KB, work 2000, destructs 1000).
void SetGameMemorySettings(gmMachine* machine);

// The whole set-up as the game makes it (without a boot script): for gmrun
// and tests. Also applies the game's memory settings.
void SetUpGameScripting(gmMachine* machine);
// Undoes what the set-up keeps outside the machine (before the machine is
// cleared): the master libraries' shutdown, the memory-settings stack.
void ShutdownGameScripting(gmMachine* machine);

// Queues the boot: a thread (run by the next script pass) that compiles and
// runs the boot script, by default /apphome/scripts/modules.gm. A boot script
// that cannot be read or compiled makes the thread fail with its messages on
// the debug output. Returns the thread's id (0 when it could not be made).
i32 RunBootStatement(gmMachine* machine, const char* path);

// The script clock's fixed step of one game frame in milliseconds:
// (int)(frame-step scale x 17), 17 at 60 frames a second, 34 at 30, never
// below 1.
i32 ScriptFrameStepMilliseconds();
// One script pass of the game frame: the four priority bands with the fixed
// step, a collector step between the first two, and the log to the debug
// output.
void RunScriptPass(gmMachine* machine);

// The program's current script machine (null before the set-up finished and
// after the scripting was destroyed).
gmMachine* GetCurrentScriptMachine();
void SetCurrentScriptMachine(gmMachine* machine);
