// The master registration: every game module library, in the order that fixes
// their script type ids, and the global library in K.
#pragma once

class gmMachine;

// Registers K.Exit; unless exitOnly, then the module libraries in their order.
void RegisterMasterScriptLibraries(gmMachine* machine, bool exitOnly);
// Releases what the module libraries keep outside the machine (before the
// machine is cleared).
void ShutdownMasterScriptLibraries(gmMachine* machine);
