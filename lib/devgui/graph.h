// Debug GUI graphs: a framed box with a red zero line and a series of values
// as a polyline or as bars from the zero level, read from a ring buffer in
// time order from `offset` on. Colours go straight to the render state.
#pragma once
#include "engine/core/types.h"

namespace MOTTLE {

// At the cursor, width x height; advances the cursor by (width + 3, height + 3).
void DrawGraph(const f32* values, i32 count, i32 offset, f32 min, f32 max, i32 width, i32 height, bool filled,
               const f32 valueColour[4], const f32 frameColour[4]);
void DrawGraphPlot(f32 left, f32 right, f32 top, f32 bottom, const f32* values, i32 count, i32 offset, f32 min,
                   f32 max, bool filled, f32 z, const f32 valueColour[4], const f32 frameColour[4]);
// count vertices of three floats (x, y, z) as one line strip in the render
// colour; each passes through the centre of the pixel its x and y name.
void DrawGraphLineStrip(const f32* vertices, i32 count);

}  // namespace MOTTLE
