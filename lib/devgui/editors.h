// Debug GUI editors for tuning curves by hand. The array editors paint values
// into a float array with the mouse (on/off values, or values between limits
// by height) and keep the active item until it is cleared, so that any later
// press edits the array again; their owner draws the array. The function
// editor edits a list of (x, y) points kept sorted by x: Ctrl-click adds or
// deletes a point, a drag moves the nearest one; it draws them as a polyline.
#pragma once
#include "engine/core/types.h"
#include "lib/devgui/items.h"

namespace MOTTLE {

// Every array editor writes only elements 0 .. n - 1 (nothing when n is 0).
bool EditArrayBinary(ItemId id, i32 n, f32* values, i32 width, i32 height);
bool EditArrayFloat(ItemId id, i32 n, f32* values, f32 low, f32 high, i32 width, i32 height);
// xs and ys hold at least maxCount elements.
bool EditFunction(ItemId id, i32* count, i32 minCount, i32 maxCount, f32* xs, f32* ys, f32 xMin, f32 xMax, f32 yMin,
                  f32 yMax, i32 width, i32 height);
bool EditFunctionPoints(ItemId id, i32* count, i32 minCount, i32 maxCount, f32* xs, f32* ys, f32 xMin, f32 xMax,
                        f32 yMin, f32 yMax, i32 width, i32 height);
void PlotPoints(i32 count, const f32* xs, const f32* ys, f32 xMin, f32 xMax, f32 yMin, f32 yMax, i32 width,
                i32 height);

}  // namespace MOTTLE
