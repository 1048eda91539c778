/*
 * Provides the shared base of the debugger windows: the constructor fits a rectangle designed for
 * 1920x1080 into the current frame with FitDebuggerRect, keeps how much it shrank so subclasses
 * can size their panels, and registers the window both with the pane manager and with a static
 * list of live windows. The destructor takes the window off that list, so TraceAll and CloseAll
 * visit only windows still alive, picked by their machine. The file also supplies the colour sets,
 * a child-panel factory and FilterPatterns, a comma filter that caches the last text it parsed.
 */
#include "lib/varrow_debug/gm_debugger_window.h"

#include <algorithm>

#include "engine/core/std_string.h"
#include "engine/core/string_tokenizer.h"
#include "engine/framework/render_hooks.h"

namespace varrow_debug {

namespace {

// A function-local static, so the list exists before any window's constructor uses it; it holds
// plain pointers, and each window removes itself in its destructor.
std::vector<DebuggerWindow*>& LiveWindows() {
    static std::vector<DebuggerWindow*> windows;
    return windows;
}

// Built once on first use: the default colours with only the layout background replaced.
const MOTTLE::ColorValues& WindowColors() {
    static const MOTTLE::ColorValues colours = [] {
        MOTTLE::ColorValues c = MOTTLE::DefaultColors();
        const f32 background[4] = {0.1f, 0.1f, 0.1f, 0.8f};
        std::copy(background, background + 4, c.colors[MOTTLE::LAYOUT_BACKGROUND]);
        return c;
    }();
    return colours;
}

}  // namespace

// Starts from the window colours and zeroes every channel, alpha included, of the normal, active
// and passive states.
const MOTTLE::ColorValues& DebuggerRowColors() {
    static const MOTTLE::ColorValues colours = [] {
        MOTTLE::ColorValues c = WindowColors();
        for (i32 i : {MOTTLE::NORMAL, MOTTLE::ACTIVE, MOTTLE::PASSIVE}) std::fill(c.colors[i], c.colors[i] + 4, 0.0f);
        return c;
    }();
    return colours;
}

// Example: a 1280x720 frame with x=900, y=290, w=900, h=780 gives sx=0.667, width 600,
// x=clamp(600, 0, 680)=600; 720-290=430 is at least 160, so height becomes 430 and y stays 290. A
// zero or negative frame size leaves the rectangle untouched.
void FitDebuggerRect(i32 frameWidth, i32 frameHeight, i32* x, i32* y, i32* width, i32* height) {
    if (frameWidth <= 0 || frameHeight <= 0) return;
    // Capped at 1, so frames wider than 1920 keep the design width.
    const f32 sx = std::min(f32(frameWidth) / 1920.0f, 1.0f);
    *width = std::min(i32(f32(*width) * sx), frameWidth);
    *x = std::clamp(i32(f32(*x) * sx), 0, frameWidth - *width);
    // The windows start below the open console; they keep that place and end
    // at the frame's bottom while a useful height is left there, else they
    // are scaled into the frame.
    constexpr i32 kLeastHeight = 160;
    // Example: in a 400-high frame, 400-290=110 is under 160, so sy=0.370, height=i32(288.9)=288
    // and y=clamp(107, 0, 112)=107.
    if (frameHeight - *y >= std::min(*height, kLeastHeight)) {
        *height = std::min(*height, frameHeight - *y);
    } else {
        const f32 sy = std::min(f32(frameHeight) / 1080.0f, 1.0f);
        *height = std::min(i32(f32(*height) * sy), frameHeight);
        *y = std::clamp(i32(f32(*y) * sy), 0, frameHeight - *height);
    }
}

// The differences between the design size and the fitted size are kept for PanelWidth and
// PanelHeight; heightScale falls back to 1 when the design height is not positive, which avoids a
// division by zero.
DebuggerWindow::DebuggerWindow(gmMachine* owner, i32 px, i32 py, i32 w, i32 h)
    : Layout(px, py, w, h), machine(owner) {
    // The debug GUI draws in the frame's pixels.
    framework::RenderHooks_i* hooks = framework::GetRenderHooks();
    const i32 frameWidth = hooks->GetScreenWidth(), frameHeight = hooks->GetScreenHeight();
    FitDebuggerRect(frameWidth, frameHeight, &x, &y, &width, &height);
    // With the 1280x720 example, shrinkWidth=300 and shrinkHeight=350.
    shrinkWidth = w - width;
    shrinkHeight = h - height;
    heightScale = h > 0 ? f32(height) / f32(h) : 1.0f;
    flags |= MOTTLE::kLayoutCloseButton | MOTTLE::kLayoutDebugger;
    colorSet = new MOTTLE::ColorSet();
    colorSet->values = WindowColors();
    LiveWindows().push_back(this);
    // The manager receives a strong handle, so it holds a reference to the window from here on.
    MOTTLE::GetPaneManager().AddLayout(common::StrongHandle<MOTTLE::Layout>(this), false);
}

// Removes every entry equal to this window, so the static calls never reach a destroyed window.
DebuggerWindow::~DebuggerWindow() { std::erase(LiveWindows(), this); }

void DebuggerWindow::Close() { MOTTLE::GetPaneManager().CloseLayout(this); }

// Only windows of the given machine are traced; the base Trace does nothing.
void DebuggerWindow::TraceAll(const gmMachine* machine, gmGarbageCollector* gc) {
    for (DebuggerWindow* w : LiveWindows())
        if (w->machine == machine) w->Trace(gc);
}

void DebuggerWindow::CloseAll(const gmMachine* machine) {
    // Closing releases the manager's reference: keep each alive while it closes.
    std::vector<common::StrongHandle<MOTTLE::Layout>> windows;
    // Handles are gathered first because a close can run a destructor that erases from LiveWindows
    // while it is being iterated.
    for (DebuggerWindow* w : LiveWindows())
        if (w->machine == machine) windows.emplace_back(w);
    for (auto& w : windows) MOTTLE::GetPaneManager().CloseLayout(w.Get());
}

common::StrongHandle<MOTTLE::Layout> NewDebuggerPanel(i32 width, i32 height) {
    auto* p = new MOTTLE::Layout(0, 0, width, height);
    p->flags |= MOTTLE::kLayoutChild | MOTTLE::kLayoutAutoResize;
    p->flags &= ~(MOTTLE::kLayoutBackground | MOTTLE::kLayoutMove | MOTTLE::kLayoutResizeWidth |
                  MOTTLE::kLayoutResizeHeight | MOTTLE::kLayoutTitle | MOTTLE::kLayoutEdge);
    return common::StrongHandle<MOTTLE::Layout>(p);
}

// A null text counts as empty. An unchanged text returns early, so patterns are rebuilt only on
// change; "foo,Bar" gives "*foo*" and "*Bar*".
void FilterPatterns::Update(const char* text) {
    const std::string now = text ? text : "";
    if (now == lastText) return;
    lastText = now;
    patterns.clear();
    StringTokenizer pieces(lastText.c_str(), ",", 0xF);
    char piece[512];
    while (pieces.Next(piece, sizeof piece)) patterns.push_back(std::string("*") + piece + "*");
}

// With no patterns every text passes; a null text is matched as an empty string.
bool FilterPatterns::Passes(const char* text) const {
    if (patterns.empty()) return true;
    for (const std::string& p : patterns)
        if (WildcardMatch(text ? text : "", p.c_str(), false)) return true;
    return false;
}

}  // namespace varrow_debug
