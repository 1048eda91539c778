/*
 * Implements the curve editors on the layout cursor and the global GUI state. Both array editors
 * go through PaintArray, which takes the active item on a press and, each frame, fills the array
 * between the indices under the previous and current mouse x with a value from a per-editor
 * callback. The array editors neither draw nor advance the cursor. EditFunction wraps
 * EditFunctionPoints, which edits and draws the points, then sorts them by x and draws their
 * polyline with PlotPoints. A dragged point is followed across frames by its last written values
 * in two file-level globals, which all function editors share.
 */
#include "lib/devgui/editors.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/input/keyboard_reader.h"
#include "lib/devgui/color_set.h"
#include "lib/devgui/debug_gui_renderer.h"
#include "lib/devgui/graph.h"
#include "lib/devgui/gui_state.h"
#include "lib/devgui/layout.h"

namespace MOTTLE {

namespace {

constexpr i32 kVkControl = 0x11;
// A point is caught within 10 pixels of the mouse.
constexpr f32 kCatchSquared = 100.0f;

// (v - a) / (b - a); 0 for a range of no width, so that nothing turns infinite.
f32 Ratio(f32 v, f32 a, f32 b) { return b != a ? (v - a) / (b - a) : 0.0f; }

// The item's rectangle at the layout cursor in screen pixels; x1 and y1 are one past the edge,
// because IsHovered tests them exclusively.
struct ItemBox {
    ItemBox(i32 width, i32 height) {
        ItemScreenPos(&x0, &y0);
        x1 = x0 + width;
        y1 = y0 + height;
        hovered = IsHovered(x0, y0, x1, y1);
    }
    i32 x0, y0, x1, y1;
    bool hovered;
};

// The common part of the array editors: takes the active item on a press
// over the editor, and paints v from the previous mouse position to the
// current one while the item is active and a button chose a value.
bool PaintArray(ItemId id, i32 n, f32* values, i32 width, i32 height, bool (*choose)(const void*, const ItemBox&, f32*),
                const void* user) {
    gui::GuiState& s = gui::State();
    const ItemBox box(width, height);
    // Either button may take the item, but only while no other item is active. The item is never
    // released here, so it stays active until it is cleared elsewhere.
    if ((gui::PrimaryPressed() || IsSecondaryPressed()) && s.activeItem.IsNone() && box.hovered) s.activeItem = id;
    if (!(s.activeItem == id)) return false;
    f32 v = 0.0f;
    // With no button down nothing is written, but the item stays active.
    if (!choose(user, box, &v) || n <= 0 || !values) return false;
    auto index = [&](i32 mouseX) {
        // Maps mouse x across the box to an index and truncates it. With n = 5 and a box from 0 to
        // 100, x = 60 gives 0.6 * 4 = 2.4, so element 2; only x at or past 100 reaches element 4.
        const f32 at = std::clamp(Ratio(f32(mouseX), f32(box.x0), f32(box.x1)) * f32(n - 1), 0.0f, f32(n - 1));
        return i32(at);
    };
    const i32 i1 = index(s.mouseX), i0 = index(s.previousMouseX);
    const i32 lo = std::min(i0, i1), hi = std::max(i0, i1);
    for (i32 i = lo; i < hi; ++i) values[i] = v;
    // The loop stops before hi, and it writes nothing when both mouse positions map to one
    // element, so lo is written here.
    values[lo] = v;
    return true;
}

// The dragged point of every function editor, found again by its values.
f32 g_draggedX = FLT_MAX, g_draggedY = FLT_MAX;

}  // namespace

bool EditArrayBinary(ItemId id, i32 n, f32* values, i32 width, i32 height) {
    auto choose = [](const void*, const ItemBox&, f32* v) {
        const gui::GuiState& s = gui::State();
        // The secondary button takes precedence: with both buttons down the value is 0.
        if (s.second.down) *v = 0.0f;
        else if (s.primary.down) *v = 1.0f;
        else return false;
        return true;
    };
    return PaintArray(id, n, values, width, height, choose, nullptr);
}

bool EditArrayFloat(ItemId id, i32 n, f32* values, f32 low, f32 high, i32 width, i32 height) {
    const f32 limits[2] = {low, high};
    auto choose = [](const void* user, const ItemBox& box, f32* v) {
        const f32* l = static_cast<const f32*>(user);
        const gui::GuiState& s = gui::State();
        if (s.second.down) {
            *v = l[0];
        } else if (s.primary.down) {
            // Screen y grows downward, so the bottom edge y1 gives 0 and the top y0 gives 1. For
            // y0 = 100, y1 = 150 and mouse y 140, f = (140 - 150) / (100 - 150) = 0.2.
            const f32 f = std::clamp(Ratio(f32(s.mouseY), f32(box.y1), f32(box.y0)), 0.0f, 1.0f);
            *v = l[0] + (l[1] - l[0]) * f;
        } else {
            return false;
        }
        return true;
    };
    return PaintArray(id, n, values, width, height, choose, limits);
}

bool EditFunctionPoints(ItemId id, i32* count, i32 minCount, i32 maxCount, f32* xs, f32* ys, f32 xMin, f32 xMax,
                        f32 yMin, f32 yMax, i32 width, i32 height) {
    gui::GuiState& s = gui::State();
    const ItemBox box(width, height);
    auto sx = [&](i32 i) { return f32(box.x0) + Ratio(xs[i], xMin, xMax) * f32(width); };
    auto sy = [&](i32 i) { return f32(box.y1) + Ratio(ys[i], yMin, yMax) * f32(box.y0 - box.y1); };
    auto distance = [&](i32 i) {
        const f32 dx = sx(i) - f32(s.mouseX), dy = sy(i) - f32(s.mouseY);
        return dx * dx + dy * dy;
    };
    // Returns the index of the point nearest the mouse and leaves its squared distance in best;
    // returns -1 when there are no points.
    auto nearest = [&](f32* best) {
        i32 found = -1;
        for (i32 i = 0; i < *count; ++i)
            if (found < 0 || distance(i) < *best) found = i, *best = distance(i);
        return found;
    };
    // The mouse as a point, each value clamped into its range.
    auto mouseX = [&] {
        const f32 v = xMin + Ratio(f32(s.mouseX), f32(box.x0), f32(box.x1)) * (xMax - xMin);
        return std::clamp(v, std::min(xMin, xMax), std::max(xMin, xMax));
    };
    auto mouseY = [&] {
        const f32 v = yMin + Ratio(f32(s.mouseY), f32(box.y1), f32(box.y0)) * (yMax - yMin);
        return std::clamp(v, std::min(yMin, yMax), std::max(yMin, yMax));
    };

    bool changed = false;
    if (box.hovered && gui::PrimaryPressed() && s.activeItem.IsNone()) s.activeItem = id;
    if (s.activeItem == id && s.primary.down) {
        if (gui::PrimaryPressed() && framework::KeyboardReader.IsKeyDown(kVkControl) && box.hovered) {
            f32 best = 0.0f;
            const i32 i = nearest(&best);
            // A Ctrl-press within reach of a point deletes it, unless count is already minCount,
            // in which case nothing changes. A Ctrl-press anywhere else appends an unsorted point
            // at the mouse if count is below maxCount.
            if (i >= 0 && best < kCatchSquared) {
                if (*count > minCount) {
                    std::copy(xs + i + 1, xs + *count, xs + i);
                    std::copy(ys + i + 1, ys + *count, ys + i);
                    --*count;
                    changed = true;
                }
            } else if (*count < maxCount) {
                xs[*count] = mouseX();
                ys[*count] = mouseY();
                ++*count;
                changed = true;
            }
        }
        i32 dragged = -1;
        f32 best = 0.0f;
        // Looks first for the point written last frame, by its exact values, because
        // EditFunction's sort may have moved its index. When it is found, best stays 0 and the
        // reach test below passes.
        for (i32 i = 0; i < *count && dragged < 0; ++i)
            if (xs[i] == g_draggedX && ys[i] == g_draggedY) dragged = i;
        // Otherwise the nearest point is caught. After a Ctrl-press that added a point, that is
        // the new point lying at the mouse.
        if (dragged < 0) dragged = nearest(&best);
        if (dragged >= 0 && best < kCatchSquared) {
            xs[dragged] = g_draggedX = mouseX();
            ys[dragged] = g_draggedY = mouseY();
            changed = true;
        }
    } else if (s.activeItem == id) {
        s.activeItem = ItemId{};
        g_draggedX = g_draggedY = FLT_MAX;
    }
    SetColor(NORMAL, gui::kAlphaFactor);
    FillRect(box.x0, box.y0, box.x1, box.y1);
    SetColor(WHITE, gui::kAlphaFactor);
    for (i32 i = 0; i < *count; ++i) {
        const f32 fx = Ratio(xs[i], xMin, xMax), fy = Ratio(ys[i], yMin, yMax);
        if (fx >= 0 && fx <= 1 && fy >= 0 && fy <= 1) DrawPoint(sx(i), sy(i));
    }
    if (Layout* layout = GetCurrentLayout()) layout->AdvanceCursor(width + 3, height + 3);
    return changed;
}

bool EditFunction(ItemId id, i32* count, i32 minCount, i32 maxCount, f32* xs, f32* ys, f32 xMin, f32 xMax, f32 yMin,
                  f32 yMax, i32 width, i32 height) {
    Layout* layout = GetCurrentLayout();
    if (!layout || !count || !xs || !ys) return false;
    // Saves the cursor and sets it where it already is. After the points editor advances the
    // cursor, PopCursor puts it back, so PlotPoints draws over the same rectangle and the cursor
    // advances only once.
    PushCursor(layout->cursorX, layout->cursorY);
    const bool changed =
        EditFunctionPoints(id, count, minCount, maxCount, xs, ys, xMin, xMax, yMin, yMax, width, height);
    PopCursor();
    // An appended point or a dragged one may be out of order. For example, xs {0, 0.5, 0.2} become
    // {0, 0.2, 0.5}, and each y moves with its x.
    if (changed && *count > 0) {
        // Stable insertion sort by x, each y moving with its x.
        for (i32 i = 1; i < *count; ++i) {
            const f32 x = xs[i], y = ys[i];
            i32 j = i;
            for (; j > 0 && xs[j - 1] > x; --j) {
                xs[j] = xs[j - 1];
                ys[j] = ys[j - 1];
            }
            xs[j] = x;
            ys[j] = y;
        }
    }
    PlotPoints(*count, xs, ys, xMin, xMax, yMin, yMax, width, height);
    return changed;
}

void PlotPoints(i32 count, const f32* xs, const f32* ys, f32 xMin, f32 xMax, f32 yMin, f32 yMax, i32 width,
                i32 height) {
    Layout* layout = GetCurrentLayout();
    if (!layout) return;
    i32 x0, y0;
    ItemScreenPos(&x0, &y0);
    const i32 y1 = y0 + height;
    SetColor(WHITE, gui::kAlphaFactor);
    std::vector<f32> v;
    // Points out of range are left out and the strip joins the rest in their order, each at z 1.
    for (i32 i = 0; i < count && xs && ys; ++i) {
        const f32 fx = Ratio(xs[i], xMin, xMax), fy = Ratio(ys[i], yMin, yMax);
        if (fx >= 0 && fx <= 1 && fy >= 0 && fy <= 1)
            v.insert(v.end(), {f32(x0) + f32(width) * fx, f32(y1) + f32(y0 - y1) * fy, 1.0f});
    }
    DrawGraphLineStrip(v.data(), i32(v.size() / 3));
    layout->AdvanceCursor(width + 3, height + 3);
}

}  // namespace MOTTLE
