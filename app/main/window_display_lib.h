// Display modes, window mode, vertical sync, the frame-rate cap and the time
// for scripts, over the application frame's display services.
#pragma once

class gmMachine;

void RegisterWindowDisplayLibrary(gmMachine* machine);
void RegisterTimeFunction(gmMachine* machine);
