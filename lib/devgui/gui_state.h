// The debug GUI's global state (main thread only): the mouse records, the
// frame counter, the layout stack, the active item, the cursor stack, the
// colour-set stack, the text colour, the edited text field and the slider
// in text entry.
#pragma once
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/types.h"
#include "lib/devgui/color_set.h"
#include "lib/devgui/items.h"

namespace MOTTLE {
class Layout;
}

namespace MOTTLE::gui {

// Multiplies every colour alpha taken from a colour set.
constexpr f32 kAlphaFactor = 1.0f;
// The depth of every GUI vertex.
constexpr f32 kDepth = 1.0f;

struct MouseButtonState {
    bool previousDown = false;
    bool down = false;
    i32 previousPressFrame = -1;
    i32 pressFrame = -1;
};

// The text field being edited (one at a time).
struct TextInputState {
    std::string editBuffer;
    i32 cursor = -1;  // -1: the end of the text
    ItemId selectionOwner;
    i32 selectionStart = -1, selectionEnd = -1;
    i32 blink = 0;
    bool mouseSelecting = false;
    std::string clipboard;  // the last text read from the clipboard
};

struct GuiState {
    i32 frameCounter = 0;
    i32 mouseX = 0, mouseY = 0;
    i32 previousMouseX = 0, previousMouseY = 0;
    MouseButtonState primary;
    MouseButtonState second;
    std::vector<Layout*> layoutStack;
    ItemId activeItem;
    std::vector<std::pair<i32, i32>> cursorStack;
    std::deque<ColorValues> colorSets;
    f32 textColour[4] = {1, 1, 1, 1};
    TextInputState text;
    // The slider in text-entry mode and its field.
    ItemId textEntrySlider, textEntryField;
};

GuiState& State();

// The primary button went down this frame.
inline bool PrimaryPressed() { return State().primary.down && !State().primary.previousDown; }

}  // namespace MOTTLE::gui
