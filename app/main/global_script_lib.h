// The global library of the master registration in K: geometry, projection,
// time, pattern and bit helpers, the cursor and name functions and the
// compatibility no-ops.
#pragma once

class gmMachine;

void RegisterGlobalScriptLibrary(gmMachine* machine);
