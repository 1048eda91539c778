// The console's script library (KDebug's console functions and the global
// GM_CONSOLE_PRINT, the "ConsoleCommandContext" type), the debug-timer
// functions of K (which do nothing here) with PrintGlobals, and the texture
// preview functions (which do nothing either).
#pragma once

class gmMachine;

namespace varrow_debug {

// Creates the program's console on the machine and registers its functions.
void RegisterConsoleLibrary(gmMachine* machine);
void DestroyConsole();

void RegisterDebugTimerLibrary(gmMachine* machine);
// Debug timing is off: nothing enables it, so these keep only the root timer.
void UpdateDebugTimers();
void ShutdownDebugTimers();

void RegisterTexturePreviewLibrary(gmMachine* machine);

// The walk PrintGlobals makes (thread stacks into "__threads__", a depth per
// reachable table, then every entry formatted); returns the number of
// entries formatted. "__threads__" is removed afterwards.
int WalkGlobals(gmMachine* machine);

}  // namespace varrow_debug
