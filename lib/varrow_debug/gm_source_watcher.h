// The debugger's source window (a script file with line numbers, breakpoint
// markers, a thread's current line and the cursor line F9 acts on) and the
// function list of one file, which jumps to a function's first line.
#pragma once
#include <string>

#include "lib/varrow_debug/gm_debugger_window.h"

class gmThread;
class gmFunctionObject;
struct gmSourceCode;

namespace varrow_debug {

class GmSourceWatcher : public DebuggerWindow {
public:
    static constexpr i32 kLineHeight = 13;

    explicit GmSourceWatcher(gmMachine* machine);
    void Draw() override;

    // The thread at its current instruction and function unless given.
    void ShowThread(gmThread* thread, const u8* instruction, const gmFunctionObject* function);
    // The file with the cursor on a line (no current line, no function).
    void ShowPlace(gmSourceCode* source, i32 line);

    gmSourceCode* GetSource() const { return source; }
    i32 GetCursorLine() const { return cursorLine; }
    i32 GetCurrentLine() const { return currentLine; }
    i32 GetThreadId() const { return threadId; }
    void SetCursorLine(i32 line) { cursorLine = line; }
    char* LineBuffer() { return lineBuffer; }

private:
    i32 threadId = 0;
    const u8* instruction = nullptr;
    const gmFunctionObject* function = nullptr;
    gmSourceCode* source = nullptr;
    i32 cursorLine = -1, currentLine = -1;
    bool scrollRequest = false, showByteCode = false;
    i32 gotoLine = -1;
    char lineBuffer[32] = {};
    i32 lineBufferShows = -2;
    common::StrongHandle<MOTTLE::Layout> panel;
    common::StrongHandle<MOTTLE::ColorSet> lineColors;
};

class GmDebuggerFunctionSelector : public DebuggerWindow {
public:
    GmDebuggerFunctionSelector(gmMachine* machine, gmSourceCode* source);
    void Draw() override;
    char* FilterBuffer() { return filterBuffer; }

private:
    gmSourceCode* source;
    bool focusRequest = true;
    char filterBuffer[512] = {};
    FilterPatterns filter;
};

// Line-start offsets of a text: one entry per line, the last line also when
// it has no line feed.
std::vector<std::pair<size_t, size_t>> SplitSourceLines(const char* text);

// Shows the place in the debugger's source window and closes the window
// that jumped.
void JumpToSource(DebuggerWindow* from, gmSourceCode* source, i32 line);

}  // namespace varrow_debug
