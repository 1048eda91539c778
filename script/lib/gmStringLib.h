// The string script library: the methods of the string type, the path-join
// (^) and byte-index operators, and the global FilledString.
#pragma once
#include "script/gmMachine.h"

void RegisterStringLibrary(gmMachine* machine);

// The longest string the library builds (FilledString and the like).
constexpr i32 kGmMaxBuiltString = 64 * 1024 * 1024;
