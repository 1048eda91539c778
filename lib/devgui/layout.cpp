/*
 * Lays out the debug GUI's windows and the manager that orders, clips and draws them each frame.
 * DrawLayouts walks the manager's layouts back to front and runs Begin, Draw and End on each
 * visible top-level one; child layouts are begun from inside a parent's Draw and are placed at the
 * parent's cursor. Begin pushes the layout on the shared layout stack, draws its frame, title and
 * scroll bars, handles moving, resizing and scrolling, and sets the clip; End decides the next
 * frame's scroll bars and restores the saved position and size. The mouse and buttons are fed in
 * before drawing; CommitLayoutUnderMouse afterwards and EndFrame close the frame.
 */
#include "lib/devgui/layout.h"

#include <algorithm>

#include "engine/input/controller_manager.h"
#include "engine/input/keyboard_reader.h"
#include "engine/input/mouse_reader.h"
#include "lib/devgui/gui_state.h"
#include "lib/devgui/items.h"
#include "lib/devgui/slider.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"

namespace MOTTLE {

namespace gui {
// The one GuiState that layouts, items and sliders share: mouse, buttons, the active item and the
// stack of layouts being drawn.
GuiState& State() {
    static GuiState state;
    return state;
}
}  // namespace gui

namespace {

constexpr i32 kVkControl = 0x11, kVkPageUp = 0x21, kVkPageDown = 0x22, kVkEnd = 0x23, kVkHome = 0x24;
// The height Begin gives a minimised layout, so only its title row shows.
constexpr i32 kMinimisedHeight = 19;
// The least width and height a grip drag or an auto-resizing child can shrink a layout's saved
// size to.
constexpr i32 kMinGripSize = 20;
// Side of the square in a layout's bottom-right corner that counts as the resize grip.
constexpr i32 kGripSize = 16;

// Ends the default shader set, if the GL wrapper has one, so queued text can be flushed with its
// own state; texturedAfter turns textured drawing back on for what follows.
void EndDefaultShaders(bool texturedAfter) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    tyx::DefaultShaderSet* set = wrap ? wrap->GetDefaultShaderSet() : nullptr;
    if (!set) return;
    set->End();
    if (texturedAfter) set->SetTextured(true);
}

}  // namespace

// The innermost layout now between Begin and End, or null outside any layout's drawing.
Layout* GetCurrentLayout() {
    auto& stack = gui::State().layoutStack;
    return stack.empty() ? nullptr : stack.back();
}

PaneManager& GetPaneManager() {
    static PaneManager manager;
    return manager;
}

// ---- Layout

Layout::Layout() { Reset(); }

// Position and size are clamped into the pixel limits before Reset sets the rest of the state.
Layout::Layout(i32 px, i32 py, i32 w, i32 h) {
    x = ClampPixels(px);
    y = ClampPixels(py);
    width = ClampPixels(w);
    height = ClampPixels(h);
    Reset();
}

Layout::~Layout() {
    // A layout that goes while it is being drawn leaves no dangling entry.
    auto& stack = gui::State().layoutStack;
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

// INT_MAX in focusRequest and focusTarget means no focus request and no target; -1 in scrollFocusX
// and scrollFocusY means no point to scroll to.
void Layout::Reset() {
    flags = kLayoutDefaultFlags;
    cursorX = cursorY = 0;
    lastX = lastY = lastWidth = lastHeight = 0;
    scrollX = scrollY = 0;
    resizeDeltaX = resizeDeltaY = 0;
    minimised = false;
    nesting = 0;
    nextId = 1;
    scrollFocusX = scrollFocusY = -1;
    colorSet = nullptr;
    focusCount = previousFocusCount = 0;
    focusRequest = focusTarget = INT_MAX;
}

// Sizes never go negative, so the edge and fill rectangles never turn inside out.
void Layout::Resize(i32 w, i32 h) {
    width = std::clamp(w, 0, kPixelLimit);
    height = std::clamp(h, 0, kPixelLimit);
}

// The sum is taken in 64 bits so a huge step cannot overflow; a negative range counts as 0.
// Example: scrollY 10, dy -50, range 200 gives 0.
void Layout::Scroll(i32 dx, i32 dy) {
    scrollX = i32(std::clamp<i64>(i64(scrollX) + dx, 0, std::max(scrollRangeX, 0)));
    scrollY = i32(std::clamp<i64>(i64(scrollY) + dy, 0, std::max(scrollRangeY, 0)));
}

// The top layout is the last one in the manager's list, drawn last and so in front; the pane under
// the mouse is the one CommitLayoutUnderMouse chose in the previous frame.
bool Layout::IsTop() const { return GetPaneManager().GetTopLayout().Get() == this; }
bool Layout::IsUnderMouse() const { return GetPaneManager().activePane.Get() == this; }

// While any clip is pushed, only the part of the layout inside the current clip counts; the right
// and bottom edges are excluded.
bool Layout::ContainsPoint(i32 px, i32 py) const {
    const ClipRect& c = GetPaneManager().clip;
    const bool clipped = !GetPaneManager().clipStack.empty();
    const i32 left = clipped ? std::max(x, c.left) : x, top = clipped ? std::max(y, c.top) : y;
    const i32 right = clipped ? std::min(x + width, c.right) : x + width;
    const i32 bottom = clipped ? std::min(y + height, c.bottom) : y + height;
    return left <= px && px < right && top <= py && py < bottom;
}

// Only resizable layouts have a grip.
bool Layout::HitResizeGrip(i32 px, i32 py) const {
    if (!(flags & (kLayoutResizeWidth | kLayoutResizeHeight))) return false;
    return x + width - kGripSize <= px && px < x + width && y + height - kGripSize <= py && py < y + height;
}

// The title strip is 13 rows tall and leaves out a 13-pixel square at the right when there is a
// close button.
bool Layout::HitTitleBar(i32 px, i32 py) const {
    if (!(flags & kLayoutTitle)) return false;
    const i32 right = x + width - ((flags & kLayoutCloseButton) ? 13 : 0);
    return x <= px && px < right && y <= py && py < y + 13;
}

// Centres the point asked for by SetScrollFocusHere, using last frame's content and client sizes.
// Example: focus y 500, client height 200, content 1000 gives scrollY clamp(400, 0, 800) = 400.
void Layout::ApplyScrollFocus() {
    if (scrollFocusX == -1 || scrollFocusY == -1) return;
    const i32 largestX = std::max(std::max(scrollX, contentWidth) - clientWidth, 0);
    const i32 largestY = std::max(std::max(scrollY, contentHeight) - clientHeight, 0);
    scrollX = std::clamp(scrollFocusX - clientWidth / 2, 0, largestX);
    scrollY = std::clamp(scrollFocusY - clientHeight / 2, 0, largestY);
    scrollFocusX = scrollFocusY = -1;
}

// Runs only for the top layout, or for the one under the mouse when it is clicked. A grip drag or
// a title drag changes savedX/Y/Width/Height, which End applies; resizeDeltaX/Y are left for
// auto-resizing children to follow in this frame.
void Layout::HandleWindowInput() {
    gui::GuiState& s = gui::State();
    const i32 mx = s.mouseX, my = s.mouseY, px = s.previousMouseX, py = s.previousMouseY;
    const ItemId windowItem{this, 0};
    bool eligible = false;
    if (IsTop()) {
        bool decided = false;
        if (!minimised && (flags & (kLayoutResizeWidth | kLayoutResizeHeight))) {
            if (!s.primary.down) {
                eligible = decided = true;
            } else if (HitResizeGrip(mx, my) || HitResizeGrip(px, py)) {
                if (flags & kLayoutResizeWidth) {
                    resizeDeltaX = mx - px;
                    savedWidth = std::max(savedWidth + resizeDeltaX, kMinGripSize);
                }
                if (flags & kLayoutResizeHeight) {
                    resizeDeltaY = my - py;
                    savedHeight = std::max(savedHeight + resizeDeltaY, kMinGripSize);
                }
                return;
            }
        }
        if (!decided) {
            // The title drag lasts while the button stays down and the window item stays active;
            // without kLayoutMove the next branch clears it.
            if (s.primary.down && s.activeItem == windowItem && (flags & kLayoutMove)) {
                savedX += mx - px;
                savedY += my - py;
                return;
            }
            eligible = true;
        }
    } else if (IsUnderMouse() && gui::PrimaryPressed()) {
        GetPaneManager().BringToFront(this);
        eligible = true;
    }
    const bool pressed = gui::PrimaryPressed() || (s.second.down && !s.second.previousDown);
    // Either button pressed on the title makes the window item active and so starts a drag; the
    // minimise box's own id is left out so clicking it does not. Otherwise a window item left
    // active is released.
    if (IsUnderMouse() && eligible && HitTitleBar(mx, my) && pressed && !(s.activeItem == ItemId{&minimised, 0}))
        s.activeItem = windowItem;
    else if (s.activeItem == windowItem)
        s.activeItem = ItemId{};
}

// Calls may nest: only the outermost Begin sets up the frame, inner ones just push the colour set,
// and End mirrors that by the nesting count.
void Layout::Begin() {
    gui::GuiState& s = gui::State();
    PaneManager& manager = GetPaneManager();
    if (colorSet) PushColorSet(*colorSet);
    ApplyScrollFocus();
    if (++nesting > 1) return;

    previousFocusCount = focusCount;
    // Turns last frame's focus request into an index into last frame's focus count, so negative
    // requests count from the end. Example: 4 items, request -2 gives (2) % 4 = 2; request 5 gives
    // 9 % 4 = 1. With no items nothing is targeted and no modulo by 0 happens.
    focusTarget = (focusRequest == INT_MAX || focusCount == 0) ? INT_MAX : (focusRequest + focusCount) % focusCount;
    focusCount = 0;
    focusRequest = INT_MAX;
    resizeDeltaX = resizeDeltaY = 0;

    // End restores these saved values, so the title, minimising and clipping changes made below
    // last only for this frame, while input that changes the saved values takes effect.
    savedX = x, savedY = y, savedWidth = width, savedHeight = height;
    if (minimised) {
        height = kMinimisedHeight;
        width = std::max(width, 0);
        flags |= kLayoutMinimised;
    } else {
        flags &= ~kLayoutMinimised;
    }
    Layout* parent = GetCurrentLayout();
    // An auto-resizing child grows or shrinks by the parent's grip drag in this frame.
    if ((flags & kLayoutAutoResize) && parent) {
        savedWidth = std::max(width + parent->resizeDeltaX, kMinGripSize);
        savedHeight = std::max(savedHeight + parent->resizeDeltaY, kMinGripSize);
    }
    // A top-level layout sets up rendering itself; a child is placed in screen space at the
    // parent's cursor less the parent's scroll.
    if (!parent)
        SetupRenderState();
    else
        SetPosition(parent->cursorX - parent->scrollX + parent->x, parent->cursorY - parent->scrollY + parent->y);
    // From here GetCurrentLayout returns this layout, so items drawn in Draw land in it.
    s.layoutStack.push_back(this);

    if ((flags & kLayoutBackground) && SetColor(LAYOUT_BACKGROUND, 1.0f)) FillRect(x, y, x + width, y + height);
    if (flags & kLayoutEdge) {
        SetColor(LAYOUT_EDGE, 1.0f);
        const f32 l = f32(x - 1), t = f32(y - 1), r = f32(x + width + 1), b = f32(y + height + 1);
        DrawLine(l, t, r, t);
        DrawLine(r, t, r, b);
        DrawLine(r, b, l, b);
        DrawLine(l, b, l, t);
        if (!minimised && (flags & (kLayoutResizeWidth | kLayoutResizeHeight)))
            DrawLine(f32(x + width - 8), f32(y + height + 1), f32(x + width + 1), f32(y + height - 8));
    }
    if ((flags & kLayoutTitle) && IsUnderMouse() && SetColor(ACTIVE, 0.5f)) FillRect(x, y, x + width, y + 19);

    // Layouts drawn later overwrite the choice, so the frontmost one, or a child drawn inside its
    // parent, wins; while a modal layout is open only the top layout may claim the mouse.
    if (ContainsPoint(s.mouseX, s.mouseY) && (manager.modalStack.empty() || manager.drawingTop) &&
        manager.layoutUnderMouse.Get() != this)
        manager.layoutUnderMouse = this;

    // First clip is the whole layout, title included; after the title and bars it is narrowed to
    // the client area.
    if (flags & kLayoutClip) manager.PushClip(x, y, width, height);

    if (!(flags & kLayoutTitle)) {
        // A title-less child takes no window input: its parent handles moving and resizing.
        if (!(flags & kLayoutChild)) HandleWindowInput();
    } else {
        if (flags & kLayoutCloseButton) {
            bool open = true;
            // Items take content coordinates, so adding the scroll keeps the box at the top right
            // whatever the scroll; only the top layout owns the shortcut.
            CheckBoxAt(ItemId{this, kCloseButtonKey}, scrollX + clientWidth - 12, scrollY, &open, "",
                       IsTop() ? "CTRL+F4" : nullptr);
            if (!open) {
                flags |= kLayoutClosed;
                // DrawLayouts holds the layout until its End.
                manager.ReleaseLayout(this);
            }
        }
        // The minimise box's id matches the one HandleWindowInput leaves out of title drags.
        if (flags & kLayoutMinimize)
            CheckBoxAt(ItemId{&minimised, 0}, scrollX, scrollY, &minimised, name.c_str(), nullptr);
        else
            TextAt(scrollX, scrollY, name.c_str());
        SetColor(IsUnderMouse() ? ACTIVE : WHITE, 1.0f);
        if (!minimised) DrawLine(f32(x), f32(y + 20), f32(x + width), f32(y + 20));
        HandleWindowInput();
        width = std::max(width, 0);
        // The title rows are cut from the height and the origin moved below them, both undone at
        // End.
        height = std::max(height - kTitleHeight, 0);
        SetPosition(x, y + kTitleHeight);
    }
    clientWidth = width;
    clientHeight = height;

    if (!minimised) {
        // Without clipping a layout cannot scroll.
        if (!(flags & kLayoutClip)) {
            scrollX = scrollY = 0;
        } else {
            // The bar flags come from the previous End; the client area shrinks by each bar's
            // thickness.
            if (flags & kLayoutVerticalBar) Resize(std::max(width - kScrollBarSize, 0), height);
            if (flags & kLayoutHorizontalBar) Resize(width, std::max(height - kScrollBarSize, 0));
            const bool holdingBar = s.primary.down && s.activeItem == ItemId{&scrollY, 0};
            const i32 rangeY = std::max(contentHeight - height, scrollY);
            // While a bar is held its range only grows, so content shrinking under the drag does
            // not move the thumb's scale; the range is never below the current scroll.
            scrollRangeY = holdingBar ? std::max(scrollRangeY, rangeY) : rangeY;
            const bool holdingHBar = s.primary.down && s.activeItem == ItemId{&scrollX, 0};
            const i32 rangeX = std::max(contentWidth - width, scrollX);
            scrollRangeX = holdingHBar ? std::max(scrollRangeX, rangeX) : rangeX;
            if (IsUnderMouse()) {
                const bool ctrl = framework::KeyboardReader.IsKeyDown(kVkControl);
                // A page is 90% of the client height: 200 pixels scroll by 180.
                const i32 page = i32(f32(height) * 0.9f);
                const framework::MouseInputReader& mouse = framework::GetFrameworkMouseReader();
                const i32 wheelStep = -(mouse.GetScroll() * (ctrl ? 2 : 1));
                // Ctrl+Home goes to the top and left; Ctrl+End to the bottom and left.
                if (ctrl && framework::KeyboardReader.IsKeyPressed(kVkHome)) {
                    scrollX = std::min(scrollRangeX, 0);
                    scrollY = std::min(scrollRangeY, 0);
                }
                if (ctrl && framework::KeyboardReader.IsKeyPressed(kVkEnd)) {
                    scrollX = std::min(scrollRangeX, 0);
                    scrollY = std::max(scrollRangeY, 0);
                }
                if (KeyRepeat(kVkPageUp)) Scroll(0, -page);
                if (KeyRepeat(kVkPageDown)) Scroll(0, page);
                // The reader's wheel pseudo-buttons read as pressed in a frame
                // whose wheel value is not 0.
                if (mouse.GetScroll() != 0) Scroll(0, wheelStep);
                framework::ControllerInput* pad = framework::GetControllerInput(0);
                if (pad && pad->IsActionDown(0))
                    Scroll(0, -50);
                else if (pad && pad->IsActionDown(1))
                    Scroll(0, 50);
            }
            // The scroll bars: integer sliders with a thumb the visible
            // length long, without value text or focus.
            const bool valueText = IsValueTextEnabled(), sliderFocus = IsSliderFocusEnabled();
            SetValueTextEnabled(false);
            SetSliderFocusEnabled(false);
            if (flags & kLayoutVerticalBar) {
                // The slider's limits run from the range down to 0, so the top of the vertical bar
                // is scroll 0; the thumb is as long as the visible height, and the marker value is
                // below the marker threshold, so no marker is drawn.
                scrollRangeY = std::max(contentHeight - height, 0);
                PushCursor(scrollX + width, scrollY);
                SliderIntV(ItemId{&scrollY, 0}, &scrollY, scrollRangeY, 0, "", height, 1.0f, height, 1.0f, -999999);
                PopCursor();
            }
            if (flags & kLayoutHorizontalBar) {
                PushCursor(scrollX, height + scrollY);
                SliderIntH(ItemId{&scrollX, 0}, &scrollX, 0, scrollRangeX, "", width, 1.0f, width, 1.0f, -999999);
                PopCursor();
            }
            SetValueTextEnabled(valueText);
            SetSliderFocusEnabled(sliderFocus);
            // Text queued so far (title, close and minimise boxes) is flushed while the
            // whole-layout clip is still set, so it is not cut off by the client clip.
            if (!textQueue.empty()) {
                EndDefaultShaders(false);
                FlushTextQueue(textQueue);
                SetupRenderState();
            }
            manager.PopClip();
            manager.PushClip(x, y, width, height);
        }
    }
    // Items start at the top left of the content, and the content size is measured afresh as they
    // are placed.
    cursorX = cursorY = 0;
    contentWidth = contentHeight = 0;
}

// An End without a matching Begin leaves nesting at 0 instead of going negative.
void Layout::End() {
    if (--nesting > 0) {
        if (colorSet) PopColorSet();
        return;
    }
    nesting = std::max(nesting, 0);
    gui::GuiState& s = gui::State();
    const i32 w = std::max(clientWidth, 0), h = std::max(clientHeight, 0);
    flags &= ~(kLayoutVerticalBar | kLayoutHorizontalBar);
    // Picks next frame's bars: one bar's thickness can make the other needed. Example: client 200
    // by 100, content 150 by 120 gives vertical only; content 195 wide then exceeds 187 and adds
    // the horizontal bar.
    if (!minimised) {
        bool horizontal = contentWidth > w || scrollX > 0;
        const i32 available = horizontal ? h - kScrollBarSize : h;
        bool vertical = contentHeight > available || scrollY > 0;
        if (vertical && contentWidth > w - kScrollBarSize) horizontal = true;
        if (horizontal && !vertical && contentHeight > h - kScrollBarSize) vertical = true;
        if (vertical) flags |= kLayoutVerticalBar;
        if (horizontal) flags |= kLayoutHorizontalBar;
    }
    // The text queue is flushed after the shaders end and before the clip pops, so text stays
    // inside the layout.
    EndDefaultShaders(true);
    FlushTextQueue(textQueue);
    if (flags & kLayoutClip) GetPaneManager().PopClip();
    // Applies the saved size and position, with any resize or move from this frame's input.
    Resize(savedWidth, savedHeight);
    SetPosition(savedX, savedY);
    auto& stack = s.layoutStack;
    if (!stack.empty() && stack.back() == this) stack.pop_back();
    if (Layout* parent = GetCurrentLayout()) {
        SetupRenderState();
        // A child takes up space in its parent like an item, so the parent's next item goes after
        // it.
        parent->AdvanceCursor(width, height);
    }
    if (colorSet) PopColorSet();
}

// ---- PaneManager

void PaneManager::AddLayout(common::StrongHandle<Layout> layout, bool modal) {
    // A null layout is ignored. A modal one clears the active pane and the pane under the mouse,
    // so no other layout keeps input until the mouse is hit-tested again.
    if (!layout) return;
    layouts.push_back(layout);
    if (modal) {
        modalStack.push_back(layout);
        activePane = nullptr;
        layoutUnderMouse = nullptr;
    }
}

void PaneManager::BringToFront(Layout* layout) {
    // Refused while a modal is open, unless the layout is a debugger layout. The old slot is
    // nulled rather than erased, and DrawLayouts drops null slots; keep holds a handle while the
    // old entry is nulled.
    if (!layout || !(modalStack.empty() || (layout->flags & kLayoutDebugger))) return;
    common::StrongHandle<Layout> keep(layout);
    // Only the list entry moves: the modal stack and the active item stay.
    for (auto& entry : layouts)
        if (entry.Get() == layout) entry = nullptr;
    layouts.push_back(keep);
}

void PaneManager::ReleaseLayout(Layout* layout) {
    // Only a modal on top of the modal stack is popped; only the first matching entry is nulled,
    // clearing the window item if it was active.
    if (!modalStack.empty() && modalStack.back().Get() == layout) modalStack.pop_back();
    for (auto& entry : layouts) {
        if (entry.Get() != layout) continue;
        if (gui::State().activeItem == ItemId{layout, 0}) gui::State().activeItem = ItemId{};
        entry = nullptr;
        break;
    }
}

void PaneManager::CloseLayout(Layout* layout) {
    if (!layout) return;
    layout->flags |= kLayoutClosed;
    ReleaseLayout(layout);
}

// The last entry, which may be a null slot left by BringToFront or ReleaseLayout until DrawLayouts
// compacts the list.
common::StrongHandle<Layout> PaneManager::GetTopLayout() const {
    return layouts.empty() ? nullptr : layouts.back();
}

common::StrongHandle<Layout> PaneManager::GetModalLayout() const {
    return modalStack.empty() ? nullptr : modalStack.back();
}

// The outermost clip starts from the viewport. Each push saves the old clip and narrows to the
// intersection. Example: clip 0,0 to 800,600 with a push at 700,500 sized 200 by 200 gives 700,500
// to 800,600.
void PaneManager::PushClip(i32 px, i32 py, i32 w, i32 h) {
    if (clipStack.empty()) {
        if (tyx::GlWrap* wrap = tyx::GetGlWrap()) {
            const tyx::GlRect& v = wrap->GetViewport();
            clip = {v.x, -v.y, v.x + v.width, v.height - v.y};
        }
    }
    clipStack.push_back(clip);
    clip = {std::max(clip.left, px), std::max(clip.top, py), std::min(clip.right, px + w),
            std::min(clip.bottom, py + h)};
    ApplyClip();
}

void PaneManager::PopClip() {
    if (clipStack.empty()) return;
    clip = clipStack.back();
    clipStack.pop_back();
    ApplyClip();
}

// Turns the top-down clip into the scissor's bottom-up origin; empty intersections give a zero
// size. Example: viewport height 600, top 500, height 100 gives scissor y 0.
void PaneManager::ApplyClip() const {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return;
    const i32 vh = wrap->GetViewport().height;
    const i32 w = std::max(clip.right - clip.left, 0), h = std::max(clip.bottom - clip.top, 0);
    wrap->Scissor(clip.left, vh - clip.top - h, w, h);
}

// Slots are nulled, not removed; Shutdown also empties the list.
void PaneManager::Clear() {
    modalStack.clear();
    for (auto& entry : layouts) entry = nullptr;
    gui::State().activeItem = ItemId{};
}

// ---- per-frame hooks

void Initialise() {
    // The base colour set stays pushed until Shutdown pops it; all layouts are shown, not only
    // debugger ones.
    PushColorSet(ColorSet());
    GetPaneManager().SetDebuggerOnly(false);
}

void Shutdown() {
    PopColorSet();
    PaneManager& manager = GetPaneManager();
    manager.Clear();
    manager.layouts.clear();
    manager.activePane = nullptr;
    manager.layoutUnderMouse = nullptr;
    debug_gui::Shutdown();
}

void FeedMousePosition(i32 px, i32 py) {
    gui::GuiState& s = gui::State();
    // The previous position is what drags and grip resizes take their deltas from.
    s.previousMouseX = s.mouseX;
    s.previousMouseY = s.mouseY;
    s.mouseX = px;
    s.mouseY = py;
}

void FeedMouseButtons(bool primaryDown, bool secondDown) {
    gui::GuiState& s = gui::State();
    s.primary.previousDown = s.primary.down;
    s.primary.down = primaryDown;
    // On a press edge the last two press frames are kept.
    if (primaryDown && !s.primary.previousDown) {
        s.primary.previousPressFrame = s.primary.pressFrame;
        s.primary.pressFrame = s.frameCounter;
    }
    s.second.previousDown = s.second.down;
    s.second.down = secondDown;
}

// Null slots are dropped and the compacted list becomes the manager's; the old list is walked, so
// layouts brought to front or released while drawing change only the new list. Each entry is
// copied into a handle, keeping a layout closed during its own Draw alive until its End.
void DrawLayouts() {
    PaneManager& manager = GetPaneManager();
    std::vector<common::StrongHandle<Layout>> snapshot;
    snapshot.reserve(manager.layouts.size());
    for (auto& entry : manager.layouts)
        if (entry) snapshot.push_back(entry);
    snapshot.swap(manager.layouts);
    for (auto& entry : snapshot) {
        common::StrongHandle<Layout> layout = entry;
        if (!layout) continue;
        if (manager.debuggerOnly && !(layout->flags & kLayoutDebugger)) continue;
        // Child layouts are drawn by their parents' Draw, not here.
        if ((layout->flags & kLayoutChild) || !layout->visible) continue;
        // Tells Begin whether this layout may claim the mouse while a modal is open.
        manager.drawingTop = manager.GetTopLayout() == layout;
        layout->Begin();
        layout->Draw();
        layout->End();
    }
    manager.drawingTop = false;
}

void CommitLayoutUnderMouse() {
    PaneManager& manager = GetPaneManager();
    // Must run after DrawLayouts: the hit test of this frame decides IsUnderMouse for the next
    // one.
    manager.activePane = manager.layoutUnderMouse;
    manager.layoutUnderMouse = nullptr;
}

void EndFrame() {
    gui::GuiState& s = gui::State();
    // Marks the buttons as already down, so a press counts as pressed for only one frame.
    s.primary.previousDown = s.primary.down;
    s.second.previousDown = s.second.down;
    ++s.frameCounter;
    // The one countdown the text fields and script's LockKeyboard share.
    framework::StepKeyboardUnlockCountdown();
}

}  // namespace MOTTLE
