/*
 * Draws and drives the console window. UpdateToggle, run each update, reads PAUSE or pad 0 to flip
 * the window open or closed, then slides openness toward 0 or 1 and moves the layout above the top
 * edge as it closes. Draw shows the console's output lines in a child panel, filtered and packed
 * to its bottom, then an input field; Enter runs the field's line through the console and records
 * it in the history. The field's key handler sends history steps to BrowseHistory and completion
 * to the console. History slot 0 holds the line being edited while older entries are browsed.
 */
#include "lib/varrow_debug/gm_console_layout.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/std_string.h"
#include "engine/input/controller_manager.h"
#include "engine/input/keyboard_reader.h"
#include "lib/devgui/items.h"
#include "lib/varrow_debug/gm_console.h"

namespace varrow_debug {

namespace {

constexpr i32 kVkPause = 19;

// Points into the path's own buffer, so the result lives only as long as that string; "a/b\\c.gm"
// gives "c.gm".
const char* BaseName(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return path.c_str() + (at == std::string::npos ? 0 : at + 1);
}

}  // namespace

const MOTTLE::ColorValues& ConsoleColors() {
    static const MOTTLE::ColorValues colours = {{
        {1, 1, 1, 1},
        {0.627f, 0.471f, 0, 1},
        {1, 0.659f, 0, 1},
        {0.439f, 0.290f, 0, 1},
        {0.439f, 0.290f, 0, 1},
        {0.706f, 0.431f, 0, 1},
        {1, 0.659f, 0, 1},
        {0.251f, 0.165f, 0, 0.8f},
        {1, 0.659f, 0, 1},
    }};
    return colours;
}

// The window is 1900 wide and holds a 1880 by 225 output panel. The move, resize and title flags
// are cleared because the slide sets the position itself. The pane manager gets a strong handle to
// this layout.
gmConsoleLayout::gmConsoleLayout(gmConsole* owner) : Layout(10, 10, 1900, 260), console(owner) {
    name = "Console";
    flags &= ~(MOTTLE::kLayoutTitle | MOTTLE::kLayoutMove | MOTTLE::kLayoutResizeWidth | MOTTLE::kLayoutResizeHeight);
    flags |= MOTTLE::kLayoutDebugger;
    colorSet = new MOTTLE::ColorSet();
    colorSet->values = ConsoleColors();
    auto* p = new MOTTLE::Layout(0, 0, kPanelWidth, kPanelHeight);
    p->name = "ConsoleOutput";
    p->flags |= MOTTLE::kLayoutChild;
    p->flags &= ~(MOTTLE::kLayoutBackground | MOTTLE::kLayoutMove | MOTTLE::kLayoutResizeWidth |
                  MOTTLE::kLayoutResizeHeight | MOTTLE::kLayoutTitle | MOTTLE::kLayoutEdge |
                  MOTTLE::kLayoutAutoResize);
    panel = p;
    MOTTLE::GetPaneManager().AddLayout(common::StrongHandle<MOTTLE::Layout>(this), false);
}

gmConsoleLayout::~gmConsoleLayout() = default;

void gmConsoleLayout::SetOpen(bool on) {
    open = on;
    if (on) MOTTLE::GetPaneManager().BringToFront(this);
}

void gmConsoleLayout::UpdateToggle() {
    bool toggle = false;
    {
        // PAUSE also counts while the console's own field holds the keyboard.
        const bool typing = MOTTLE::GetActiveItem() == InputId();
        // While the input field is active, the keyboard reader is locked against other readers. It
        // is unlocked only to read PAUSE, then set back to the value SetLocked returned.
        const bool locked = typing ? framework::KeyboardReader.SetLocked(false) : false;
        toggle = framework::KeyboardReader.IsKeyPressed(kVkPause);
        if (typing) framework::KeyboardReader.SetLocked(locked);
    }
    if (framework::ControllerInput* pad = framework::GetControllerInput(0))
        if (pad->IsActionDown(10) && pad->IsActionPressed(1)) toggle = true;
    if (toggle) SetOpen(!open);

    // slideSpeed counts updates per full slide: 10 gives steps of 0.1, so the window takes ten
    // updates to open. A speed under 0.001 jumps in one step.
    const f32 step = slideSpeed < 0.001f ? 1.0f : 1.0f / slideSpeed;
    const f32 target = open ? 1.0f : 0.0f;
    const f32 before = openness;
    // Toward the target by one step, never past it (a step's rounding error
    // does not cost an update).
    if (std::fabs(target - openness) <= step + 1e-5f)
        openness = target;
    else
        openness += target > openness ? step : -step;
    if (openness != before) {
        // Closed (openness 0) with height 260 puts the top at 10 - 280 = -270, fully above the
        // screen; fully open puts it at 10. openness starts at -0.01, so the first update snaps it
        // to 0 and places the window closed.
        SetPosition(10, i32(10.0f - f32(height + 20) * (1.0f - openness)));
        const bool wasVisible = visible;
        visible = openness > 0;
        // Focus is requested once, on the update when the window first shows.
        if (visible && !wasVisible) focusRequest = true;
    }
}

void gmConsoleLayout::Draw() {
    MOTTLE::Layout& out = *panel;
    out.Begin();
    const std::string filter = filterBuffer;
    auto passes = [&](const gmConsoleOutputLine& l) {
        return filter.empty() || ContainsNoCase(l.tag, filter.c_str()) || ContainsNoCase(l.text, filter.c_str());
    };
    const auto& lines = console->GetOutput();
    // Only as many lines as fill the panel are counted. With 3 passing lines, sum is 48 and the
    // first line is drawn at 225 - 48 = 177, so a few lines sit at the bottom; a full panel starts
    // at 0.
    i32 sum = 0;
    for (const gmConsoleOutputLine& l : lines) {
        if (sum >= kPanelHeight) break;
        if (passes(l)) sum += kLineHeight;
    }
    i32 y = std::max(kPanelHeight - sum, 0);
    const f32* saved = MOTTLE::GetTextColor();
    const f32 restore[4] = {saved[0], saved[1], saved[2], saved[3]};
    char buffer[4200];
    for (const gmConsoleOutputLine& l : lines) {
        if (!passes(l)) continue;
        if (l.level == kLevelPlain)
            MOTTLE::SetTextColor(1, 1, 1, 1);
        else
            MOTTLE::SetTextColor(1, 1, 0.5f, 1);
        i32 x = 5;
        if (!l.tag.empty()) {
            i32 tw, th;
            MOTTLE::MeasureText(l.tag.c_str(), &tw, &th);
            // Text items start a pixel to the right of their place.
            MOTTLE::PushCursor(110 - tw - 1, y);
            MOTTLE::Text(l.tag.c_str(), false);
            MOTTLE::PopCursor();
            x = 120;
        }
        if (showFrame) {
            std::snprintf(buffer, sizeof buffer, "[Frame: %d] ", l.frame);
            i32 tw, th;
            MOTTLE::MeasureText(buffer, &tw, &th);
            MOTTLE::PushCursor(x - 1, y);
            MOTTLE::Text(buffer, false);
            MOTTLE::PopCursor();
            x += tw;
        }
        const char* text = l.text.c_str();
        if (showLocation) {
            const char* function = l.hasFunction ? l.function.c_str() : "unknown";
            // With Func on, the location replaces the text. "()" is added only when the function
            // name has no ')' of its own, so a signature does not get a second pair.
            orm::FormatShortened(buffer, sizeof buffer, "In %s:%d, %s%s", l.hasFile ? BaseName(l.file) : "unknown",
                                 i32(l.line), function, std::strchr(function, ')') ? "" : "()");
            text = buffer;
        }
        MOTTLE::PushCursor(x - 1, y);
        MOTTLE::Text(text, false);
        MOTTLE::PopCursor();
        y += kLineHeight;
    }
    out.SetCursorX(0);
    out.SetCursorY(y);
    // lastSeenOutput starts at ~0, so the first draw scrolls to the bottom, as does every draw
    // after new lines arrive.
    if (console->GetAddedCount() != lastSeenOutput) {
        lastSeenOutput = console->GetAddedCount();
        out.SetScrollFocusHere();
    }
    MOTTLE::SetTextColor(restore[0], restore[1], restore[2], restore[3]);
    out.End();

    MOTTLE::Separator();
    SetCursorY(cursorY + 4);
    SetCursorX(8);
    if (IsTop() && MOTTLE::GetActiveItem().IsNone()) focusRequest = true;
    if (focusRequest) {
        RequestFocus(GetFocusCount());
        focusRequest = false;
    }
    // The field is emptied before the line runs; the copy keeps the text for ExecuteInput and for
    // the history.
    if (MOTTLE::InputText(InputId(), inputBuffer, sizeof inputBuffer, "#", 0x359, 1540, &InputKeyHandler, this) &&
        inputBuffer[0]) {
        const std::string line = inputBuffer;
        inputBuffer[0] = 0;
        console->ExecuteInput(line.c_str(), true);
        AddToHistory(line.c_str());
    }
    MOTTLE::SameLine();
    MOTTLE::CheckBox(MOTTLE::ItemId{&showFrame, 0}, &showFrame, "Time");
    MOTTLE::SameLine();
    MOTTLE::CheckBox(MOTTLE::ItemId{&showLocation, 0}, &showLocation, "Func");
    MOTTLE::SameLine();
    MOTTLE::InputText(MOTTLE::ItemId{filterBuffer, 0}, filterBuffer, sizeof filterBuffer, "Filter", 0x49, 160);
}

// ---- history: slot 0 is the line being edited, then entered lines newest first

void gmConsoleLayout::AddToHistory(const char* text) {
    // A case-insensitive duplicate is moved to the front rather than added again. With ["", "a",
    // "b", "c"], adding "B" finds slot 2, shifts "a" into it and gives ["", "B", "a", "c"]. At 100
    // entries, the last entry is overwritten by the shift.
    const std::string entry = text ? text : "";
    i32 slot = -1;
    for (i32 i = 1; i < i32(history.size()); ++i)
        if (strcasecmp(history[size_t(i)].c_str(), entry.c_str()) == 0) {
            slot = i;
            break;
        }
    if (i32(history.size()) >= kHistorySlots) {
        slot = i32(history.size()) - 1;
    } else if (slot == -1) {
        history.emplace_back();
        slot = i32(history.size()) - 1;
    }
    for (i32 i = slot; i > 1; --i) history[size_t(i)] = std::move(history[size_t(i - 1)]);
    history[1] = entry;
    browsePosition = 0;
}

bool gmConsoleLayout::BrowseHistory(i32 step, std::string* line, i32* cursor) {
    // A step out of range changes nothing and returns false. Leaving slot 0 saves the edited line
    // and its cursor; coming back restores them, with the cursor clamped to the line's length. Any
    // other entry puts the cursor at its end.
    const i32 next = browsePosition + step;
    if (next < 0 || next >= i32(history.size())) return false;
    if (browsePosition == 0) {
        history[0] = *line;
        savedCursor = *cursor;
    }
    *line = history[size_t(next)];
    *cursor = next == 0 && savedCursor >= 0 ? std::min(savedCursor, i32(line->size())) : i32(line->size());
    browsePosition = next;
    return true;
}

void gmConsoleLayout::ResetHistory() {
    // Slot 0 is kept so that BrowseHistory always has a place to save the edited line.
    history.assign(1, std::string());
    browsePosition = 0;
    savedCursor = -1;
}

bool gmConsoleLayout::InputKeyHandler(void* window, MOTTLE::InputTextRequest* request, std::string* line,
                                      i32* cursor) {
    // window is the this that Draw passes to InputText.
    auto* self = static_cast<gmConsoleLayout*>(window);
    if (!self || !request) return false;
    if (request->kind == MOTTLE::kInputRequestHistory) return self->BrowseHistory(request->step, line, cursor);
    if (request->kind == MOTTLE::kInputEventComplete) return self->console->CompleteInput(line, cursor);
    return false;
}

}  // namespace varrow_debug
