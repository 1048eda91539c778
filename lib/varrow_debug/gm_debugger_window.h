// What the debugger's windows share: a debugger layout with a close button
// and the dark background, registered with the layout manager when built and
// known to a list of live windows (so that the collector sees the values they
// show and the debugger closes them with its machine), and the comma filter
// of the function list and the browser.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"
#include "lib/devgui/layout.h"

class gmMachine;
class gmGarbageCollector;

namespace varrow_debug {

class DebuggerWindow : public MOTTLE::Layout {
public:
    DebuggerWindow(gmMachine* machine, i32 x, i32 y, i32 width, i32 height);
    ~DebuggerWindow() override;

    // Greys the values the window shows.
    virtual void Trace(gmGarbageCollector*) {}
    gmMachine* GetMachine() const { return machine; }
    bool IsClosed() const { return (flags & MOTTLE::kLayoutClosed) != 0; }
    void Close();

    static void TraceAll(const gmMachine* machine, gmGarbageCollector* gc);
    static void CloseAll(const gmMachine* machine);

protected:
    gmMachine* machine;
};

// A child panel with auto-resize and no background, move, resize, title or edge.
common::StrongHandle<MOTTLE::Layout> NewDebuggerPanel(i32 width, i32 height);
// Button colours that look like text, on the dark background.
const MOTTLE::ColorValues& DebuggerRowColors();

// Comma-separated pieces, each matched as "*piece*" without regard to case; a
// text passes when there is no piece or it matches one of them.
class FilterPatterns {
public:
    // Rebuilds the patterns when the text differs from the last one seen.
    void Update(const char* text);
    bool Passes(const char* text) const;
    bool Empty() const { return patterns.empty(); }

private:
    std::string lastText;
    std::vector<std::string> patterns;
};

}  // namespace varrow_debug
