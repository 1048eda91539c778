// The steps of the game frame that work on the render wrapper and the script
// machine alone, so that tests and tools run them as the game does.
#pragma once
#include "engine/core/types.h"

class gmMachine;

namespace tyx {
class GlWrap;
}

// Width and height of the virtual drawing space scripts address.
constexpr i32 kVirtualWidth = 1920;
constexpr i32 kVirtualHeight = 1080;
// The frame's budget of update-and-draw time.
constexpr f32 kFrameBudgetSeconds = 1.0f / 60.0f;

// Viewport and scissor over the w x h image, an orthographic projection with
// the origin at the top left and y down, the model-view scaled so that the
// virtual 1920 x 1080 space fills the image.
void SetVirtualDrawingSpace(tyx::GlWrap& wrap, i32 w, i32 h);
// The pixel space that follows the frame step: viewport and scissor over the
// image, origin at the bottom left with y up, model-view identity.
void SetPixelSpace(tyx::GlWrap& wrap, i32 w, i32 h);
// The overrun marker: a 20 x 20 pixel square, its corner 50 pixels from the
// image's bottom left, red just over budget and green at twice the budget.
// Nothing when seconds is within the budget.
void DrawFrameOverrunMarker(tyx::GlWrap& wrap, i32 w, i32 h, f32 seconds);
// Calls the global script function "DevGuiUpdate" to its end, when there is
// one; its errors go to the debug output and the game goes on.
void RunDevGuiHook(gmMachine* machine);
