// The application's script functions in K (frame counter, clear colour,
// memory settings, version and the compatibility no-ops), the visual-debug
// no-ops and the screenshot functions.
#pragma once

class gmMachine;

void RegisterAppScriptFunctions(gmMachine* machine);
void RegisterVisDebugFunctions(gmMachine* machine);
void RegisterAppScreenShotFunctions(gmMachine* machine);
