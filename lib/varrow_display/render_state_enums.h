// Render-state names as scripts write them, to the render layer's codes: the
// lookups compare whole, case-sensitive names and give 0 for unknown ones.
#pragma once
#include "engine/core/types.h"

namespace plexa2d {

// Capabilities, blend factors and clear-buffer bits.
i32 StringToEnum(const char* name);
// Blend equations.
i32 StringToBlendEquation(const char* name);
// Comparison functions and z-cull modes.
i32 StringToTestEnum(const char* name);

}  // namespace plexa2d
