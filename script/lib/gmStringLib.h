// The string script library: the methods of the string type, the path-join
// (^) and byte-index operators, and the global FilledString.
#pragma once
#include "script/gmMachine.h"

void RegisterStringLibrary(gmMachine* machine);
