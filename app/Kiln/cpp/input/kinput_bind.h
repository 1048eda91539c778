// The input functions of table K: Mouse (kept for old scripts, zeros),
// MouseAnyPressed, Keyboard, KeyboardAnyPressed, SResponse (the stick
// response curve), LockKeyboard, DownAscii and OrmKeyToAscii.
#pragma once
#include "engine/core/types.h"

class gmMachine;

void gmRegisterKInputLib(gmMachine* machine);

// The response curve of analog values (single precision): a cubic Hermite
// from (0, 0) to (0.6, 0.3) and on to (1, 1), odd in x, 1 beyond 1.
f32 StickResponse(f32 x);
