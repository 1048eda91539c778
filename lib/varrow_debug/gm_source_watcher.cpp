/*
 * Implements the script debugger's source window and its function list. SplitSourceLines cuts the
 * shown source text into (offset, length) pairs, and GmSourceWatcher::Draw lays out one clickable
 * row per pair in its panel, marking the current line, breakpoints and the cursor line. ShowThread
 * and ShowPlace only set state (source, lines, scroll request) that the next Draw reads.
 * GmDebuggerFunctionSelector lists a source's functions by first line, and picking one calls
 * JumpToSource, which points the source window at that line and closes the list.
 */
#include "lib/varrow_debug/gm_source_watcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/std_string.h"
#include "lib/devgui/items.h"
#include "lib/devgui/text_input.h"
#include "lib/varrow_debug/gm_debugger.h"
#include "script/gmMachine.h"

namespace varrow_debug {

// Returns (offset, length) pairs that exclude the line feed, so "ab\ncd" gives (0,2),(3,2), "a\n"
// gives only (0,1), and "\n\n" gives (0,0),(1,0).
std::vector<std::pair<size_t, size_t>> SplitSourceLines(const char* text) {
    std::vector<std::pair<size_t, size_t>> lines;
    if (!text) return lines;
    const size_t n = std::strlen(text);
    size_t start = 0;
    for (size_t i = 0; i < n; ++i)
        if (text[i] == '\n') {
            lines.emplace_back(start, i - start);
            start = i + 1;
        }
    // A last line without a line feed is a line too.
    if (start < n) lines.emplace_back(start, n - start);
    return lines;
}

void JumpToSource(DebuggerWindow* from, gmSourceCode* source, i32 line) {
    // Without a debugger for the machine, no source is shown, but the calling window is still
    // closed.
    if (gmDebugger* debugger = GetDebugger(from->GetMachine())) {
        common::StrongHandle<GmSourceWatcher> window = debugger->ShowSourceWindow();
        window->ShowPlace(source, line);
    }
    from->Close();
}

// ---- the source window

GmSourceWatcher::GmSourceWatcher(gmMachine* owner) : DebuggerWindow(owner, 50, 290, 800, 780) {
    name = "Source";
    panel = NewDebuggerPanel(PanelWidth(790), PanelHeight(730));
    panel->name = "SourceText";
    lineColors = new MOTTLE::ColorSet();
    lineColors->values = DebuggerRowColors();
}

// A null `at` or `shown` falls back to the thread's current instruction and frame function; with
// no thread they stay as passed.
void GmSourceWatcher::ShowThread(gmThread* thread, const u8* at, const gmFunctionObject* shown) {
    threadId = thread ? thread->GetId() : 0;
    instruction = at;
    function = shown;
    if (thread && !instruction) instruction = thread->m_instruction;
    if (thread && !function) function = CurrentFrameFunction(thread, nullptr);
    source = function ? function->SourceInfo() : nullptr;
    // The marked line and the cursor both start at the line of the shown instruction.
    currentLine = cursorLine = InstructionLine(function, instruction);
    scrollRequest = true;
}

void GmSourceWatcher::ShowPlace(gmSourceCode* place, i32 line) {
    source = place;
    function = nullptr;
    instruction = nullptr;
    // Line numbers start at 1, so -1 marks no row as current.
    currentLine = -1;
    cursorLine = line;
    scrollRequest = true;
}

void GmSourceWatcher::Draw() {
    // 1-2. The line field, the function list and the byte-code switch.
    MOTTLE::Text("Line");
    MOTTLE::SameLine();
    // Rewrites the field only when the cursor moved and the field isn't being edited, so the
    // user's typing is not overwritten.
    if (lineBufferShows != cursorLine && MOTTLE::GetActiveItem() != MOTTLE::ItemId{lineBuffer, 0}) {
        std::snprintf(lineBuffer, sizeof lineBuffer, "%d", cursorLine);
        lineBufferShows = cursorLine;
    }
    // An empty field is ignored.
    if (MOTTLE::InputText(MOTTLE::ItemId{lineBuffer, 0}, lineBuffer, sizeof lineBuffer, "", 0x12, 100) &&
        lineBuffer[0]) {
        gotoLine = std::atoi(lineBuffer);
        // -2 matches no line, so the field is refreshed from the updated cursor once editing ends.
        lineBufferShows = -2;
    }
    MOTTLE::SameLine();
    if (MOTTLE::Button(MOTTLE::ItemId{this, 1}, "Functions...") && source)
        new GmDebuggerFunctionSelector(machine, source);
    MOTTLE::SameLine(400);
    if (MOTTLE::CheckBox(MOTTLE::ItemId{this, 2}, &showByteCode, "Show bytecode")) scrollRequest = true;
    MOTTLE::Separator();

    // 3-4. The text.
    MOTTLE::Layout& out = *panel;
    out.Begin();
    char text[300];
    if (source) {
        orm::FormatShortened(text, sizeof text, "%s", source->m_fileName ? source->m_fileName : "");
        name = text;
    }
    MOTTLE::PushColorSet(*lineColors);
    gmDebugger* debugger = GetDebugger(machine);
    const char* body = source ? source->m_source : nullptr;
    const auto lines = SplitSourceLines(body);
    // Every row, visible or not, moves y by kLineHeight, so the panel's extent covers the whole
    // file.
    i32 y = out.cursorY;
    for (size_t i = 0; i < lines.size(); ++i) {
        const i32 number = i32(i) + 1;
        out.SetCursorX(0);
        out.SetCursorY(y);
        // The cursor row takes scroll focus only in frames that requested a scroll.
        if (scrollRequest && number == cursorLine) out.SetScrollFocusHere();
        i32 sx, sy;
        MOTTLE::ItemScreenPos(&sx, &sy);
        // Rows off screen draw nothing; only their y advance counts.
        if (MOTTLE::IsVisible(sx, sy, sx + 1000, sy + kLineHeight)) {
            // Rows exist only when there is source text, so source is non-null here.
            const gmBreakpoint* breakpoint = debugger ? debugger->FindBreakpoint(source->m_fileName, number) : nullptr;
            std::snprintf(text, sizeof text, "%4d:", number);
            MOTTLE::TextAt(0, y, text);
            if (number == currentLine) {
                MOTTLE::PushCursor(0, y);
                MOTTLE::ColorSquare(MOTTLE::ItemId{}, 0, 0.7f, 0, 0.5f, 50, kLineHeight);
                MOTTLE::PopCursor();
            }
            if (breakpoint) {
                f32 red = 0.7f;
                if (breakpoint->threadId != 0) {
                    MOTTLE::TextAt(12, y, "T");
                    // A breakpoint bound to a thread shows "T" and is bright red for the shown
                    // thread but dim red for any other.
                    red = breakpoint->threadId == threadId ? 0.7f : 0.3f;
                }
                MOTTLE::PushCursor(0, y);
                MOTTLE::ColorSquare(MOTTLE::ItemId{}, red, 0, 0, 1, 10, kLineHeight);
                MOTTLE::PopCursor();
            }
            if (number == cursorLine) {
                MOTTLE::PushCursor(51, y);
                MOTTLE::ColorSquare(MOTTLE::ItemId{}, 0.3f, 0.3f, 0.3f, 1, 9, kLineHeight);
                MOTTLE::PopCursor();
            }
            // Caps the row at 255 characters so it fits text, then drops a CRLF's '\r': "x=1;\r"
            // has length 5 and prints 4.
            size_t length = std::min<size_t>(lines[i].second, 255);
            if (length > 0 && body[lines[i].first + length - 1] == '\r') --length;
            std::snprintf(text, sizeof text, "%.*s", int(length), body + lines[i].first);
            MOTTLE::PushCursor(55, y);
            // An empty line gets " " as its label; ids 100+number keep rows apart from the ids 1
            // and 2 above.
            if (MOTTLE::Button(MOTTLE::ItemId{this, 100 + number}, text[0] ? text : " ")) {
                cursorLine = number;
                // A double click also opens the file in the external editor at this line.
                if (MOTTLE::IsDoubleClickRelease()) gmDebugger::LaunchSourceEditor(source->m_fileName, number);
            }
            MOTTLE::PopCursor();
        }
        y += kLineHeight;
    }
    // Leaving the cursor below the last row makes the layout's extent include it.
    out.SetCursorX(0);
    out.SetCursorY(y);
    MOTTLE::PopColorSet();
    out.End();
    // A scroll request lasts one frame.
    scrollRequest = false;
    if (gotoLine != -1) {
        // A typed line is applied after drawing and clamped to the line count, so 500 in a
        // 120-line file becomes 120; it scrolls next frame.
        cursorLine = std::min(gotoLine, i32(lines.size()));
        gotoLine = -1;
        scrollRequest = true;
    }
}

// ---- the function list

GmDebuggerFunctionSelector::GmDebuggerFunctionSelector(gmMachine* owner, gmSourceCode* shown)
    : DebuggerWindow(owner, 100, 340, 700, 680), source(shown) {
    char title[300];
    orm::FormatShortened(title, sizeof title, "Functions in %s", shown && shown->m_fileName ? shown->m_fileName : "");
    name = title;
}

void GmDebuggerFunctionSelector::Draw() {
    // Focus is requested once, on the first frame after focusRequest is set.
    if (focusRequest) {
        RequestFocus(GetFocusCount());
        focusRequest = false;
    }
    MOTTLE::InputText(MOTTLE::ItemId{filterBuffer, 0}, filterBuffer, sizeof filterBuffer, "Filter (^F) (eg: Update)",
                      9, 400, nullptr, nullptr, "CTRL+F");
    filter.Update(filterBuffer);
    MOTTLE::Separator();
    if (!source) return;
    // Sorts a copy by each function's first line; the stable sort keeps the source's order for
    // equal lines.
    std::vector<const gmFunctionObject*> functions(source->m_functions.begin(), source->m_functions.end());
    std::stable_sort(functions.begin(), functions.end(), [](const gmFunctionObject* a, const gmFunctionObject* b) {
        return a->LineAtOffset(0) < b->LineAtOffset(0);
    });
    char signature[256], number[16];
    for (const gmFunctionObject* f : functions) {
        f->FormatSignature(signature, sizeof signature);
        if (!filter.Passes(signature)) continue;
        const i32 line = f->LineAtOffset(0);
        std::snprintf(number, sizeof number, "%d", line);
        MOTTLE::Text(number);
        MOTTLE::SameLine(60);
        if (MOTTLE::Button(MOTTLE::ItemId{f, 1}, ">>")) {
            // JumpToSource closes this window, so drawing stops here.
            JumpToSource(this, source, line);
            return;
        }
        MOTTLE::SameLine();
        MOTTLE::Text(signature);
    }
}

}  // namespace varrow_debug
