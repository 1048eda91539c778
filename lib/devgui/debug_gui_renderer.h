// The debug GUI's drawing: a built-in 7 x 13 bitmap font drawn through two
// programs of its own, and filled rectangles, lines and points in the render
// layer's current colour. Layouts queue their texts and draw them at their
// end, above their shapes.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/types.h"

namespace debug_gui {

struct Point {
    f32 x, y;
};

// Makes what is missing: the two programs, their device program, the font texture.
void Initialise();
// Releases texture, programs; the next Begin makes them again.
void Shutdown();
bool IsInitialised();
// Binds the text programs at the outermost call.
void Begin();
void End();
Point GetCellSize();
// Draws n characters of text from (x, y) (top left of the first cell; with
// yUp, the bottom-left-origin point above the first line) in one draw call.
// Returns the point after the text.
Point DrawText(const char* text, size_t n, f32 x, f32 y, bool yUp, f32 scale);
// Draws vertices of four floats (x, y, u, v) with the text programs bound.
void DrawVertices(u32 primitive, u32 count, const void* data);

}  // namespace debug_gui

namespace MOTTLE {

class Layout;

struct TextEntry {
    f32 x = 0, y = 0;
    std::string text;
    f32 colour[4] = {1, 1, 1, 1};
};
using TextQueue = std::vector<TextEntry>;

void InitialiseRenderer();
void SetTextColor(f32 r, f32 g, f32 b, f32 a);
const f32* GetTextColor();

i32 CellWidth();
i32 CellHeight();
void MeasureText(const char* text, i32* width, i32* height);
void QueueText(TextQueue& queue, i32 x, i32 y, const char* text, const f32 colour[4]);
// Queues on the current layout in the text colour.
void DrawTextItem(i32 x, i32 y, const char* text);
void FlushTextQueue(TextQueue& queue);
void SetupRenderState();
// Vertices of three floats (x, y, z) in the render layer's standard format 1.
void DrawShape(u32 primitive, const f32* vertices, u32 count);
void FillRect(i32 left, i32 top, i32 right, i32 bottom);
void DrawLine(f32 x0, f32 y0, f32 x1, f32 y1);
void DrawPoint(f32 x, f32 y);

// Sees every text a layout's queue draws (for tests and tools); null for none.
using TextRecorder = std::function<void(const Layout* layout, const TextEntry& entry)>;
void SetTextRecorder(TextRecorder recorder);

}  // namespace MOTTLE
