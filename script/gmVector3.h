// Members of the built-in vector type (id 3), its constructors "vector3",
// "v3" and "v2", and Rotate2d on ints and floats. Run by the machine when it
// is constructed and re-initialised.
#pragma once
#include "script/gmConfig.h"

void RegisterVector3Type(gmMachine* machine);
