// The math script library: global math functions, the int64 constructor and
// the conversion and comparison methods of int, int64 and float.
#pragma once
#include "script/gmMachine.h"

void RegisterMathLibrary(gmMachine* machine);

// The conversion methods the string type shares (this is a string there).
int gmfNumberString(gmThread* thread);
int gmfNumberFloat(gmThread* thread);
int gmfNumberInt(gmThread* thread);
