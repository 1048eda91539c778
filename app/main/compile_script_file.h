// Loading, compiling and running script files: the game loads every script
// through here (system.Compile, system.CompileAsFunction and the boot).
#pragma once

class gmMachine;
class gmFunctionObject;

// Reads the script at a virtual path (or, when that is missing, the compiled
// module at the path plus "m") and then:
//   - with compileToModule and no function asked for: compiles the source and
//     writes the compiled module to the path plus "m"; runs nothing;
//   - when the file opened is a compiled module (".gmm" anywhere in its path):
//     loads and runs it at once (no function is produced);
//   - when a function is asked for: compiles the source into *function;
//   - otherwise compiles and runs the source at once.
// True when everything succeeded. The machine's log lines go to the debug
// output before a failure clears it; with logErrors a missing file and a
// module that cannot be written are reported there too.
bool CompileScriptFile(gmMachine* machine, const char* path, bool compileToModule, bool logErrors,
                       gmFunctionObject** function);

// Writes the machine's log to the debug output (each line after the prefix,
// when given), then empties it.
void FlushScriptLog(gmMachine* machine, const char* prefix = nullptr);
