// Float to int conversion that is defined for every input: truncated toward
// zero, NaN gives 0, values outside the int range give its nearest end.
#pragma once
#include <cmath>

#include "engine/core/types.h"

namespace orm {

inline i32 TruncateToInt(f64 v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<i32>(v);
}

}  // namespace orm
