// The system script library: K as a compile-time global, the script loaders
// system.Compile and system.CompileAsFunction, the support libraries and the
// maths constants.
#pragma once

class gmMachine;

void RegisterSystemScriptLibrary(gmMachine* machine);
// Releases what the support libraries keep outside the machine (before the
// machine is cleared).
void ReleaseSystemScriptLibrary(gmMachine* machine);
