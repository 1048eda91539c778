/*
 * Implements the layout cursor, item ids, input queries and the basic immediate-mode items. Each
 * item reads its screen position from the current layout's cursor and tests the mouse against its
 * rectangle. It then advances the cursor, which records the item for SameLine. Text, buttons and
 * check boxes draw only when their rectangle meets the clip. Clickable items share the global
 * active item: a primary press over an item takes it only when no item is active, and the primary
 * release frees it. Buttons report a click only when the release is over them.
 */
#include "lib/devgui/items.h"

#include <algorithm>

#include "engine/input/keyboard_reader.h"
#include "engine/input/keyboard_shortcut.h"
#include "lib/devgui/gui_state.h"
#include "lib/devgui/layout.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/show_texture.h"
#include "lib/tyx/texture_object.h"

namespace MOTTLE {

// ---- placement, ids, active item, focus

ItemId GetActiveItem() { return gui::State().activeItem; }
void SetActiveItem(ItemId id) { gui::State().activeItem = id; }
void ClearActiveItem() { gui::State().activeItem = ItemId{}; }

namespace {
// The cursor past an item whose far edges are (right, bottom) and size w x h.
inline void PlaceCursor(Layout& l, i32 right, i32 bottom, i32 w, i32 h) {
    // The content size grows to the item's far edges, and the last* fields keep the item for
    // SameLine.
    l.contentWidth = std::max(l.contentWidth, right);
    l.contentHeight = std::max(l.contentHeight, bottom);
    l.lastX = l.cursorX, l.lastY = l.cursorY, l.lastWidth = w, l.lastHeight = h;
    // In vertical layouts the next row starts at x 0 below this item; in horizontal ones the next
    // item goes to its right at the same y.
    if (l.flags & kLayoutVertical) {
        l.cursorX = 0;
        l.cursorY = bottom;
    } else {
        l.cursorX = right;
    }
}
// An item whose far edges would leave the pixel range is only as large as
// reaches its limit. Apart, so that the usual case stays small.
[[gnu::noinline]] void PlaceCursorAtLimit(Layout& l, i64 right, i64 bottom) {
    const i32 r = ClampPixels(right), b = ClampPixels(bottom);
    PlaceCursor(l, r, b, r - l.cursorX, b - l.cursorY);
}
}  // namespace

void Layout::AdvanceCursor(i32 w, i32 h) {
    // The sums are made in 64 bits, so a large cursor plus size cannot wrap before the range test.
    const i64 right = i64(cursorX) + w, bottom = i64(cursorY) + h;
    if (InPixelRange(right, bottom)) [[likely]]
        PlaceCursor(*this, i32(right), i32(bottom), w, h);
    else
        PlaceCursorAtLimit(*this, right, bottom);
}

void Layout::SetCursorX(i32 cx) {
    cursorX = ClampPixels(cx);
    // Moving the cursor on its own widens the content too.
    contentWidth = std::max(contentWidth, cursorX);
}

void Layout::SetCursorY(i32 cy) {
    cursorY = ClampPixels(cy);
    contentHeight = std::max(contentHeight, cursorY);
}

i32 Layout::GetId(const char* name) {
    std::string key = joinedKeyPrefix;
    key += name ? name : "";
    // The first request for a key takes nextId, and later requests return the same id. The key is
    // a plain concatenation, so prefix "a" with name "b" and prefix "ab" with name "" share one
    // id.
    auto [it, added] = idMap.try_emplace(std::move(key), nextId);
    if (added) ++nextId;
    return it->second;
}

void Layout::PushKeyPrefix(const char* text) {
    keyPrefixes.emplace_back(text ? text : "");
    joinedKeyPrefix += keyPrefixes.back();
}

void Layout::PopKeyPrefix() {
    if (keyPrefixes.empty()) return;
    keyPrefixes.pop_back();
    joinedKeyPrefix.clear();
    for (const std::string& p : keyPrefixes) joinedKeyPrefix += p;
}

void PushCursor(i32 x, i32 y) {
    Layout* layout = GetCurrentLayout();
    if (!layout) return;
    // The stack is global, not per layout, and nothing is pushed without a layout. A push and its
    // pop must therefore run under the same layout to restore the right cursor.
    gui::State().cursorStack.emplace_back(layout->cursorX, layout->cursorY);
    layout->SetCursorX(x);
    layout->SetCursorY(y);
}

void PopCursor() {
    auto& stack = gui::State().cursorStack;
    if (stack.empty()) return;
    const auto [x, y] = stack.back();
    stack.pop_back();
    if (Layout* layout = GetCurrentLayout()) {
        layout->SetCursorX(x);
        layout->SetCursorY(y);
    }
}

void SameLine(i32 position) {
    Layout* l = GetCurrentLayout();
    if (!l) return;
    // -1 places the next item right after the last item (vertical) or below it (horizontal); any
    // other position sets that coordinate directly.
    if (l->flags & kLayoutVertical) {
        l->SetCursorX(position == -1 ? l->lastX + l->lastWidth : position);
        l->SetCursorY(l->lastY);
    } else {
        l->SetCursorX(l->lastX);
        l->SetCursorY(position == -1 ? l->lastY + l->lastHeight : position);
    }
}

void Spacing() {
    // One 7 x 13 font cell plus the margins Text adds: 5 across and 3 down.
    if (Layout* l = GetCurrentLayout()) l->AdvanceCursor(7 + 5, 13 + 3);
}

void Space(i32 w) {
    if (Layout* l = GetCurrentLayout()) l->AdvanceCursor(w, 13 + 3);
}

bool IsDoubleClick() {
    const gui::MouseButtonState& b = gui::State().primary;
    // True for a press this frame that comes fewer than 15 frames after the previous press; both
    // press frames must have been recorded.
    return b.down && !b.previousDown && b.pressFrame != -1 && b.previousPressFrame != -1 &&
           b.pressFrame - b.previousPressFrame < 15;
}

bool IsDoubleClickRelease() {
    const gui::MouseButtonState& b = gui::State().primary;
    return !b.down && b.previousDown && b.pressFrame != -1 && b.previousPressFrame != -1 &&
           b.pressFrame - b.previousPressFrame < 16;
}

bool IsSecondaryPressed() { return gui::State().second.down && !gui::State().second.previousDown; }

bool KeyRepeat(i32 virtualKey) {
    if (!framework::KeyboardReader.IsKeyDown(virtualKey)) return false;
    const i32 frames = framework::KeyboardReader.GetKeyDownFrames(virtualKey);
    // True on the frame the key goes down and on every frame once it has been held over 21 frames:
    // frames 1, 22, 23 and onward.
    return frames == 1 || frames > 21;
}

i32 GetMouseX() { return gui::State().mouseX; }
i32 GetMouseY() { return gui::State().mouseY; }
bool IsPrimaryDown() { return gui::State().primary.down; }
bool IsPrimaryPressed() { return gui::PrimaryPressed(); }

void ItemScreenPos(i32* x, i32* y) {
    const Layout* l = GetCurrentLayout();
    *x = l ? l->x + l->cursorX - l->scrollX : 0;
    *y = l ? l->y + l->cursorY - l->scrollY : 0;
}

bool IsHovered(i32 left, i32 top, i32 right, i32 bottom) {
    const Layout* l = GetCurrentLayout();
    const gui::GuiState& s = gui::State();
    // Right and bottom are exclusive, and nothing counts as hovered unless the current layout is
    // under the mouse.
    return l && l->IsUnderMouse() && left <= s.mouseX && s.mouseX < right && top <= s.mouseY && s.mouseY < bottom;
}

bool IsVisible(i32 left, i32 top, i32 right, i32 bottom) {
    const ClipRect& c = GetPaneManager().clip;
    // With no clip pushed everything counts as visible; otherwise, edges that only touch still
    // count as overlap.
    if (GetPaneManager().clipStack.empty()) return true;
    return left <= c.right && right >= c.left && top <= c.bottom && bottom >= c.top;
}

bool ShortcutPressed(const char* shortcut) { return shortcut && KeyboardShortcut(shortcut).IsPressed(); }

ItemId KeyedId(const char* name) {
    Layout* l = GetCurrentLayout();
    return l ? ItemId{l, l->GetId(name)} : ItemId{};
}

namespace {

void Advance(i32 w, i32 h) {
    if (Layout* l = GetCurrentLayout()) l->AdvanceCursor(w, h);
}

// Press and release of a button-like item: true when released over it.
bool PressRelease(ItemId id, bool hovered) {
    gui::GuiState& s = gui::State();
    if (hovered && gui::PrimaryPressed() && s.activeItem.IsNone()) s.activeItem = id;
    // The release frees the item wherever the mouse is, so releasing away from the item cancels
    // the click.
    if (s.activeItem == id && !s.primary.down) {
        s.activeItem = ItemId{};
        return hovered;
    }
    return false;
}

}  // namespace

// ---- basic items

void Text(const char* text, bool advance) {
    i32 x0, y0, tw, th;
    ItemScreenPos(&x0, &y0);
    MeasureText(text, &tw, &th);
    // The text is drawn one pixel in from the cursor and skipped when off the clip, though the
    // cursor still advances.
    if (IsVisible(x0 + 1, y0, x0 + 1 + tw, y0 + th)) DrawTextItem(x0 + 1, y0, text);
    if (advance) Advance(tw + 5, th + 3);
}

void TextAt(i32 x, i32 y, const char* text) {
    PushCursor(x, y);
    Text(text, true);
    PopCursor();
}

namespace {
// A button's rectangle: the label's size (or the given width) plus 2 across.
struct ButtonBox {
    ButtonBox(const char* label, i32 width) {
        ItemScreenPos(&x0, &y0);
        MeasureText(label, &tw, &th);
        w = width == -1 ? tw : width;
        // Two pixels wider than the label, which is drawn at x0 + 1.
        right = x0 + w + 2;
        bottom = y0 + th;
        hovered = IsHovered(x0, y0, right, bottom);
    }
    i32 x0, y0, tw, th, w, right, bottom;
    bool hovered;
};
}  // namespace

i32 ButtonHover(ItemId id, const char* label, const char* shortcut, i32 width) {
    const ButtonBox b(label, width);
    const i32 x0 = b.x0, y0 = b.y0, w = b.w, th = b.th, right = b.right, bottom = b.bottom;
    const bool hovered = b.hovered;
    gui::GuiState& s = gui::State();
    // 0 means nothing happened. 1 means a click, by a release over the button or by the shortcut.
    // 2 means hovered while no item is active and no press came this frame.
    i32 state = 0;
    if (hovered && s.activeItem.IsNone()) {
        if (gui::PrimaryPressed())
            s.activeItem = id;
        else
            state = 2;
    }
    if (s.activeItem == id && !s.primary.down) {
        s.activeItem = ItemId{};
        if (hovered) state = 1;
    }
    if (ShortcutPressed(shortcut)) state = 1;
    if (IsVisible(x0, y0, right, bottom)) {
        const bool lit = (s.activeItem == id && hovered) || state != 0;
        // The background is filled only when SetColor returns true; the label is drawn either way.
        if (SetColor(lit ? ACTIVE : NORMAL, 1.0f)) FillRect(x0, y0, right, bottom);
        DrawTextItem(x0 + 1, y0, label);
    }
    Advance(w + 2 + 3, th + 3);
    return state;
}

bool Button(ItemId id, const char* label, const char* shortcut, i32 width) {
    const ButtonBox b(label, width);
    const i32 x0 = b.x0, y0 = b.y0, w = b.w, th = b.th, right = b.right, bottom = b.bottom;
    const bool hovered = b.hovered;
    bool clicked = PressRelease(id, hovered);
    // The shortcut clicks the button even with the mouse elsewhere, and it lights the button this
    // frame.
    if (ShortcutPressed(shortcut)) clicked = true;
    if (IsVisible(x0, y0, right, bottom)) {
        const bool lit = (gui::State().activeItem == id && hovered) || clicked;
        if (SetColor(lit ? ACTIVE : NORMAL, 1.0f)) FillRect(x0, y0, right, bottom);
        DrawTextItem(x0 + 1, y0, label);
    }
    Advance(w + 2 + 3, th + 3);
    return clicked;
}

bool CheckBox(ItemId id, bool* value, const char* label, const char* shortcut) {
    i32 x0, y0, tw, th;
    ItemScreenPos(&x0, &y0);
    MeasureText(label, &tw, &th);
    gui::GuiState& s = gui::State();
    // Only the 13 x 13 square takes a press, not the label.
    if (IsHovered(x0, y0, x0 + 13, y0 + 13) && gui::PrimaryPressed() && s.activeItem.IsNone()) s.activeItem = id;
    bool toggled = false;
    // Unlike Button, this toggles on a release wherever the mouse is.
    if (s.activeItem == id && !s.primary.down) {
        s.activeItem = ItemId{};
        toggled = true;
    }
    if (ShortcutPressed(shortcut)) toggled = true;
    if (toggled && value) *value = !*value;
    if (IsVisible(x0, y0, x0 + 13, y0 + 13)) {
        SetColor(s.activeItem == id ? ACTIVE : NORMAL, 1.0f);
        FillRect(x0, y0, x0 + 13, y0 + 13);
        if (value && *value) {
            SetColorWhite();
            DrawLine(f32(x0), f32(y0), f32(x0 + 13), f32(y0 + 13));
            DrawLine(f32(x0), f32(y0 + 13), f32(x0 + 13), f32(y0));
        }
        DrawTextItem(x0 + 13 + 1, y0, label);
    }
    // A one-pixel gap follows the square only when there is a label.
    const i32 lw = tw > 0 ? tw + 1 : 0;
    Advance(lw + 13 + 3, 13 + 3);
    return toggled;
}

bool CheckBoxAt(ItemId id, i32 x, i32 y, bool* value, const char* label, const char* shortcut) {
    PushCursor(x, y);
    const bool toggled = CheckBox(id, value, label, shortcut);
    PopCursor();
    return toggled;
}

bool ColorSquare(ItemId id, f32 r, f32 g, f32 b, f32, i32 width, i32 height) {
    i32 x0, y0;
    ItemScreenPos(&x0, &y0);
    SetColorRGBA(r, g, b, 1.0f);
    FillRect(x0, y0, x0 + width, y0 + height);
    bool clicked = false;
    // A none id gives a plain swatch that never reports a click; the colour is drawn whether it is
    // visible or not.
    if (!id.IsNone()) clicked = PressRelease(id, IsHovered(x0, y0, x0 + width, y0 + height));
    Advance(width + 3, height + 3);
    return clicked;
}

void Separator(i32 width, i32 height) {
    Layout* l = GetCurrentLayout();
    if (!l) return;
    i32 x0, y0;
    ItemScreenPos(&x0, &y0);
    SetColor(LAYOUT_EDGE, 1.0f);
    // When both are -1, the separator spans the layout's width in a vertical layout and its height
    // in a horizontal one.
    if (width == -1 && height == -1) {
        if (l->flags & kLayoutVertical)
            width = l->width;
        else
            height = l->height;
    }
    // A horizontal line one pixel high takes 1 + 3 pixels down; a vertical one takes 1 + 3 pixels
    // across.
    if (width != -1) {
        FillRect(x0, y0, x0 + width, y0 + 1);
        l->AdvanceCursor(0, 1 + 3);
    } else {
        FillRect(x0, y0, x0 + 1, y0 + height);
        l->AdvanceCursor(1 + 3, 0);
    }
}

void Texture(tyx::TextureObject* texture, i32 width, i32 height, bool flag) {
    i32 x0, y0;
    ItemScreenPos(&x0, &y0);
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (wrap && texture && texture->GetWidth() > 0 && texture->GetHeight() > 0) {
        // Ends the default shader set before showing the texture, and calls SetupRenderState
        // afterwards.
        if (tyx::DefaultShaderSet* set = wrap->GetDefaultShaderSet()) set->End();
        // For a viewport of 800 x 600, a 64 x 32 item at (100, 50) is centred at (100 + 32 - 400,
        // 300 - 50 - 16) = (-268, 234). It is scaled by its size over the texture's size.
        const tyx::GlRect& v = wrap->GetViewport();
        // Centred, y-up pixels from the viewport's centre; the flag turns the
        // vertical axis over.
        tyx::ShowTexture(texture, f32(width) / f32(texture->GetWidth()), f32(height) / f32(texture->GetHeight()), 1.0f,
                         f32(x0) + f32(width) / 2 - f32(v.width) / 2, f32(v.height) / 2 - f32(y0) - f32(height) / 2,
                         0.0f, false, flag, false);
        SetupRenderState();
    }
    // The cursor advances even when nothing is drawn, so the layout keeps the same shape.
    Advance(width + 3, height + 3);
}

}  // namespace MOTTLE
