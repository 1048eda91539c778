// Wrapping a coordinate into a window [start, start + size), as the background
// effects move their shapes around the camera.
#pragma once
#include "engine/core/float_to_int.h"

namespace kiln {

// k = (c - start) / size, n its integer part (one less below 0), c - n * size;
// a result still outside the window (a window of size 0, a value that is not
// finite) becomes the window's start.
inline f32 WrapIntoWindow(f32 c, f32 start, f32 size) {
    const f32 k = (c - start) / size;
    i32 n = orm::TruncateToInt(k);
    if (k < 0.0f) n = n == -2147483647 - 1 ? n : n - 1;
    c = c - static_cast<f32>(n) * size;
    if (!(c >= start && c < start + size)) c = start;
    return c;
}

}  // namespace kiln
