// The names scripts give render states, and their codes.
#pragma once
#include "engine/core/types.h"

namespace tyx {

enum RenderStateGroup_e : i32 {
    kNameCapability = 0,
    kNameClearBit,
    kNameBlendFactor,
    kNameBlendEquation,
    kNameCompareFunction,
    kNameStencilOp,
};

// The code of a name within its group (names compared whole); 0 when the group
// has no such name.
i32 RenderStateCode(RenderStateGroup_e group, const char* name);

}  // namespace tyx
