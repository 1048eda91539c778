/*
 * Draws the debug GUI's graphs with the renderer's shape calls. DrawGraph places a plot at the
 * layout cursor and then advances the cursor. DrawGraphPlot draws the frame, a zero line when the
 * range holds 0, and the values as a strip or as quads. It draws through DrawGraphLineStrip or
 * DrawShape, setting the frame, red and value colours in turn.
 */
#include "lib/devgui/graph.h"

#include <algorithm>
#include <vector>

#include "engine/gfx/gfx_device_context.h"
#include "lib/devgui/color_set.h"
#include "lib/devgui/debug_gui_renderer.h"
#include "lib/devgui/items.h"
#include "lib/devgui/layout.h"

namespace MOTTLE {

namespace {

// Where v lies between min and max (0 at min); a range of no width puts
// everything above min at the top and the rest at the bottom.
f32 Fraction(f32 v, f32 min, f32 max) {
    const f32 range = max - min;
    if (range == 0.0f) return v > min ? 1.0f : 0.0f;
    return (v - min) / range;
}

}  // namespace

void DrawGraphLineStrip(const f32* vertices, i32 count) {
    if (count <= 0) return;
    // Copies the vertices so the caller's array stays unchanged; only x and y move, by half a
    // pixel each.
    std::vector<f32> centred(vertices, vertices + size_t(count) * 3);
    for (i32 i = 0; i < count; ++i) {
        centred[size_t(i) * 3] += 0.5f;
        centred[size_t(i) * 3 + 1] += 0.5f;
    }
    DrawShape(orm::kPrimLineStrip, centred.data(), u32(count));
}

void DrawGraphPlot(f32 left, f32 right, f32 top, f32 bottom, const f32* values, i32 count, i32 offset, f32 min,
                   f32 max, bool filled, f32 z, const f32 valueColour[4], const f32 frameColour[4]) {
    // t = 0 maps to bottom and t = 1 to top.
    auto y = [&](f32 t) { return bottom + (top - bottom) * t; };
    SetColorRGBA(frameColour[0], frameColour[1], frameColour[2], frameColour[3]);
    // Five corners, with the first repeated at the end, close the frame as one strip.
    const f32 frame[15] = {left, top, z, left, bottom, z, right, bottom, z, right, top, z, left, top, z};
    DrawGraphLineStrip(frame, 5);
    const f32 zero = y(Fraction(0.0f, min, max));
    if (min <= 0.0f && 0.0f <= max) {
        SetColorRGBA(1, 0, 0, 1);
        const f32 line[6] = {left, zero, z, right, zero, z};
        DrawGraphLineStrip(line, 2);
    }
    SetColorRGBA(valueColour[0], valueColour[1], valueColour[2], valueColour[3]);
    if (count <= 0 || !values) return;
    std::vector<f32> v;
    v.reserve(size_t(count) * (filled ? 12 : 3));
    // Normalises offset into 0 .. count - 1, also when it is negative: offset -1 with count 4
    // starts at element 3.
    const i32 start = ((offset % count) + count) % count;
    for (i32 i = 0; i < count; ++i) {
        // Values beyond min or max are pinned to the frame's edge.
        const f32 t = std::clamp(Fraction(values[(start + i) % count], min, max), 0.0f, 1.0f);
        // Each value owns 1/count of the width. A line point sits at its slot's left edge, so with
        // count 4 the last point lies three quarters of the way across.
        const f32 xl = left + (right - left) * f32(i) / f32(count);
        if (!filled) {
            v.insert(v.end(), {xl, y(t), z});
        } else {
            const f32 xr = left + (right - left) * f32(i + 1) / f32(count);
            v.insert(v.end(), {xl, y(t), z, xr, y(t), z, xr, zero, z, xl, zero, z});
        }
    }
    // Four vertices per bar, running from the value to the zero level.
    if (filled) DrawShape(orm::kPrimQuads, v.data(), u32(count) * 4);
    else DrawGraphLineStrip(v.data(), count);
}

void DrawGraph(const f32* values, i32 count, i32 offset, f32 min, f32 max, i32 width, i32 height, bool filled,
               const f32 valueColour[4], const f32 frameColour[4]) {
    Layout* layout = GetCurrentLayout();
    if (!layout) return;
    i32 x0, y0;
    ItemScreenPos(&x0, &y0);
    DrawGraphPlot(f32(x0), f32(x0 + width), f32(y0), f32(y0 + height), values, count, offset, min, max, filled, 1.0f,
                  valueColour, frameColour);
    layout->AdvanceCursor(width + 3, height + 3);
}

}  // namespace MOTTLE
