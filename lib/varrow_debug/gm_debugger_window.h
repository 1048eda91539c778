// What the debugger's windows share: a debugger layout with a close button
// and the dark background, registered with the layout manager when built and
// known to a list of live windows (so that the collector sees the values they
// show and the debugger closes them with its machine), and the comma filter
// of the function list and the browser.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/types.h"
#include "lib/devgui/layout.h"

class gmMachine;
class gmGarbageCollector;

namespace varrow_debug {

class DebuggerWindow : public MOTTLE::Layout {
public:
    // The place and size are those for a 1920x1080 frame; in a smaller frame
    // the window is narrowed and shortened to lie inside it.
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
    // A child panel's size made for the 1920x1080 window, for the window as
    // it was fitted: it keeps the same margins inside the window.
    i32 PanelWidth(i32 designWidth) const { return std::max(designWidth - shrinkWidth, 40); }
    i32 PanelHeight(i32 designHeight) const { return std::max(designHeight - shrinkHeight, 40); }
    // A length of the 1920x1080 layout, scaled as the window's height was.
    i32 ScaledHeight(i32 designHeight) const { return std::max(i32(f32(designHeight) * heightScale), 40); }

    gmMachine* machine;

private:
    i32 shrinkWidth = 0, shrinkHeight = 0;
    f32 heightScale = 1.0f;
};

// Fits a rectangle made for a 1920x1080 frame into a frame of the given size:
// across scaled down (never up); down kept at its place and cut at the
// frame's bottom while at least 160 pixels are left, else scaled too.
void FitDebuggerRect(i32 frameWidth, i32 frameHeight, i32* x, i32* y, i32* width, i32* height);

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
