// The debug GUI's windows: MOTTLE::Layout objects redrawn every frame between
// Begin and End, and the one PaneManager that keeps the open layouts in
// drawing order, back to front. Coordinates are render-target pixels from the
// top left, y down: the ones the application feeds the mouse in.
#pragma once
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "engine/common/handle.h"
#include "engine/core/types.h"
#include "lib/devgui/color_set.h"
#include "lib/devgui/debug_gui_renderer.h"

namespace MOTTLE {

enum LayoutFlags_e : u32 {
    kLayoutClip = 0x1,
    kLayoutTitle = 0x2,
    kLayoutEdge = 0x4,
    kLayoutBackground = 0x8,
    kLayoutVertical = 0x10,
    kLayoutChild = 0x20,
    kLayoutResizeWidth = 0x40,
    kLayoutResizeHeight = 0x80,
    kLayoutMinimize = 0x100,
    kLayoutMove = 0x200,
    kLayoutVerticalBar = 0x400,
    kLayoutHorizontalBar = 0x800,
    kLayoutMinimised = 0x1000,
    kLayoutAutoResize = 0x2000,
    kLayoutCloseButton = 0x4000,
    kLayoutClosed = 0x8000,
    kLayoutDebugger = 0x10000,
};
constexpr u32 kLayoutDefaultFlags = 0x3DF;
// Title bar height with its separator, and the scroll bars' thickness.
constexpr i32 kTitleHeight = 21;
constexpr i32 kScrollBarSize = 13;

// Positions, sizes and cursor advances are kept within +-kPixelLimit pixels,
// far beyond any render target, wherever a layout takes them in (placing,
// sizing, the cursor's moves) and wherever a script hands an item a size: the
// sums that windows and items are drawn with (a corner, a size, the cursor,
// the scroll and a few pixels more) then stay well inside the int range.
constexpr i32 kPixelLimit = 1 << 26;
inline i32 ClampPixels(i64 v) {
    // One test for the usual case, a value in range.
    if (u64(v + kPixelLimit) <= u64(2 * kPixelLimit)) return i32(v);
    return v < 0 ? -kPixelLimit : kPixelLimit;
}
// True when both are within +-kPixelLimit; may say false for two values near
// the limits that are in range (what clamps them then leaves them as they are).
inline bool InPixelRange(i64 a, i64 b) {
    return (u64(a + kPixelLimit) | u64(b + kPixelLimit)) <= u64(2 * kPixelLimit);
}

class Pane : public common::StrongHandledObject<Pane> {
public:
    ~Pane() override = default;
    virtual void SetPosition(i32 px, i32 py) {
        x = ClampPixels(px);
        y = ClampPixels(py);
    }

    bool visible = true;
    i32 x = 0, y = 0, width = 0, height = 0;
    std::string name;
};

class Layout : public Pane {
public:
    Layout();
    Layout(i32 x, i32 y, i32 width, i32 height);
    ~Layout() override;

    virtual void Draw() {}

    void Reset();
    void Begin();
    void End();
    void Resize(i32 w, i32 h);
    void Scroll(i32 dx, i32 dy);
    bool IsTop() const;
    bool IsUnderMouse() const;
    bool ContainsPoint(i32 px, i32 py) const;
    bool HitResizeGrip(i32 px, i32 py) const;
    bool HitTitleBar(i32 px, i32 py) const;

    // Item placement (cursor in content coordinates).
    void AdvanceCursor(i32 w, i32 h);
    void SetCursorX(i32 cx);
    void SetCursorY(i32 cy);
    i32 GetId(const char* name);
    void PushKeyPrefix(const char* text);
    void PopKeyPrefix();
    // Focus ring.
    i32 NextFocusIndex() { return focusCount++; }
    i32 GetFocusCount() const { return focusCount; }
    bool IsFocusTarget(i32 index) const { return index == focusTarget; }
    void RequestFocus(i32 index) { focusRequest = index == -1 ? previousFocusCount : index; }
    void SetScrollFocusHere() {
        scrollFocusX = cursorX;
        scrollFocusY = cursorY;
    }

    u32 flags = kLayoutDefaultFlags;
    i32 savedX = 0, savedY = 0, savedWidth = 0, savedHeight = 0;
    i32 clientWidth = 0, clientHeight = 0;
    i32 cursorX = 0, cursorY = 0;
    i32 lastX = 0, lastY = 0, lastWidth = 0, lastHeight = 0;
    i32 contentWidth = 0, contentHeight = 0;
    i32 scrollX = 0, scrollY = 0;
    i32 scrollRangeX = 0, scrollRangeY = 0;
    TextQueue textQueue;
    bool minimised = false;
    i32 nesting = 0;
    i32 scrollFocusX = -1, scrollFocusY = -1;
    i32 resizeDeltaX = 0, resizeDeltaY = 0;
    i32 focusCount = 0, previousFocusCount = 0, focusRequest = INT_MAX, focusTarget = INT_MAX;
    common::StrongHandle<ColorSet> colorSet;
    std::map<std::string, i32> idMap;
    std::vector<std::string> keyPrefixes;
    std::string joinedKeyPrefix;
    i32 nextId = 1;

private:
    void ApplyScrollFocus();
    void HandleWindowInput();
};

struct ClipRect {
    i32 left = 0, top = 0, right = 0, bottom = 0;
};

class PaneManager {
public:
    void AddLayout(common::StrongHandle<Layout> layout, bool modal);
    void BringToFront(Layout* layout);
    void ReleaseLayout(Layout* layout);
    void CloseLayout(Layout* layout);
    common::StrongHandle<Layout> GetTopLayout() const;
    common::StrongHandle<Layout> GetActivePane() const { return activePane; }
    common::StrongHandle<Layout> GetModalLayout() const;
    void SetDebuggerOnly(bool on) { debuggerOnly = on; }
    void PushClip(i32 x, i32 y, i32 w, i32 h);
    void PopClip();
    void Clear();

    std::vector<common::StrongHandle<Layout>> layouts;
    std::vector<common::StrongHandle<Layout>> modalStack;
    common::StrongHandle<Layout> activePane;
    common::StrongHandle<Layout> layoutUnderMouse;
    bool drawingTop = false;
    bool debuggerOnly = false;
    std::vector<ClipRect> clipStack;
    ClipRect clip;

private:
    void ApplyClip() const;
};

PaneManager& GetPaneManager();

// Per-frame hooks of the application.
void Initialise();
void Shutdown();
void FeedMousePosition(i32 x, i32 y);
void FeedMouseButtons(bool primaryDown, bool secondDown);
void DrawLayouts();
void CommitLayoutUnderMouse();
void EndFrame();

Layout* GetCurrentLayout();

}  // namespace MOTTLE
