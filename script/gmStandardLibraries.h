// What the application does with its script machine, shared with the gmrun
// tool so that scripts run there exactly as they run in the game.
#pragma once
#include "engine/core/types.h"

class gmMachine;

// Registers the standard script libraries in the application's order: system
// and file, vector4, math, string, the five array types.
void RegisterStandardScriptLibraries(gmMachine* machine);

// One game frame of script: threads of priorities 0-31 with the elapsed game
// time, one collector step, then 32-63, 64-191 and 192-255 with no time.
void RunScriptFrame(gmMachine* machine, i32 elapsedMilliseconds);

// Game time in script: 17 milliseconds per 1/60-second tick.
constexpr i32 kScriptMillisecondsPerTick = 17;
