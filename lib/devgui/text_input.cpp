/*
 * Runs the debug GUI's single-line text field each frame. InputText reads its text from the shared
 * edit buffer while its id is the active item, and from the caller's buffer otherwise. It then
 * handles activation, mouse selection, keys, typing and the completion callback, and draws the
 * field. At the end it stores the cursor and text back into the shared TextInputState. The
 * caller's buffer is written only when the frame commits. The selection lives in that shared state
 * as an owner id plus start and end indices, with -1 meaning none, so every selection helper
 * checks the owner first.
 */
#include "lib/devgui/text_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/framework/app_services.h"
#include "engine/input/input_system.h"
#include "engine/input/keyboard_reader.h"
#include "lib/devgui/gui_state.h"
#include "lib/devgui/layout.h"

namespace MOTTLE {

namespace {

// Key codes passed to the keyboard reader and KeyRepeat; the C, V and X codes are upper-case ASCII
// and are only tested while Control is held.
enum : i32 {
    kVkBackspace = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0d,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkEscape = 0x1b,
    kVkSpace = 0x20,
    kVkEnd = 0x23,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkDelete = 0x2e,
    kVkC = 0x43,
    kVkV = 0x56,
    kVkX = 0x58,
};

// The edit state sits in the global GUI state, which is why only one field can be edited at a
// time.
gui::TextInputState& Edit() { return gui::State().text; }

// Pixel width of a null-terminated string; the measured height is dropped.
i32 TextWidth(const char* text) {
    i32 w = 0, h = 0;
    MeasureText(text, &w, &h);
    return w;
}

bool Down(i32 vk) { return framework::KeyboardReader.IsKeyDown(vk); }
bool Pressed(i32 vk) { return framework::KeyboardReader.IsKeyPressed(vk); }

i32 Length(const std::string& text) { return i32(text.size()); }

// Inserts at the cursor what typing would accept, up to `room` characters.
void InsertAccepted(std::string* text, i32* cursor, const std::string& typed, i32 flags, i32 size) {
    for (char c : typed) {
        if (!InputAcceptsChar(flags, c)) continue;
        // Stops at the first character that would leave no room for the terminator: with size 8
        // and six characters, one is inserted, then 7 + 1 >= 8 ends the loop.
        if (Length(*text) + 1 >= size) break;
        text->insert(size_t(*cursor), 1, c);
        ++*cursor;
    }
}

}  // namespace

// With both filters set only digits pass, since letters fail the numeric test and '.' and '-' fail
// the hexadecimal one.
bool InputAcceptsChar(i32 flags, char c) {
    const u8 b = u8(c);
    if (b < 32 || b > 127) return false;
    if ((flags & kInputNumeric) && !((c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
    if ((flags & kInputHexadecimal) &&
        !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
        return false;
    return true;
}

// Subtracts each character's own width until px is used up, so the result is the index of the
// character the pixel falls in. With 6-pixel characters, px 8 gives 1; px 0 or less gives 0; past
// the end gives the length.
i32 CharIndexAt(const std::string& text, i32 px) {
    const i32 n = Length(text);
    i32 i = 0;
    while (i < n) {
        const char one[2] = {text[size_t(i)], 0};
        px -= TextWidth(one);
        if (px <= 0) break;
        ++i;
    }
    return i;
}

// Measures the whole text minus its suffix, because the suffix is itself a terminated string and
// needs no copy.
i32 PrefixWidth(const std::string& text, i32 n) {
    n = std::clamp(n, 0, Length(text));
    return TextWidth(text.c_str()) - TextWidth(text.c_str() + n);
}

// A selection counts only for its owner, only once started, and only when non-empty.
bool HasTextSelection(ItemId id) {
    const gui::TextInputState& e = Edit();
    return e.selectionOwner == id && e.selectionStart != -1 && e.selectionStart != e.selectionEnd;
}

void ClearTextSelection() {
    gui::TextInputState& e = Edit();
    e.selectionOwner = ItemId{};
    e.selectionStart = e.selectionEnd = -1;
}

namespace {
// The selected range clamped to the text; false when there is none.
bool SelectionRange(ItemId id, const std::string& text, i32* lo, i32* hi) {
    // Start may lie after end when the selection was dragged or extended leftwards. The clamp
    // covers text that shrank since the indices were set, for example through a callback.
    if (!HasTextSelection(id)) return false;
    const gui::TextInputState& e = Edit();
    *lo = std::clamp(std::min(e.selectionStart, e.selectionEnd), 0, Length(text));
    *hi = std::clamp(std::max(e.selectionStart, e.selectionEnd), 0, Length(text));
    return *lo < *hi;
}
}  // namespace

// Without a selection the clipboard is left as it was.
void CopyTextSelection(ItemId id, const std::string& text) {
    i32 lo, hi;
    if (SelectionRange(id, text, &lo, &hi)) framework::SetClipboardText(text.substr(size_t(lo), size_t(hi - lo)));
}

// Callers treat a return of 0 as "nothing selected" and fall back to deleting a single character.
i32 DeleteTextSelection(ItemId id, std::string* text, i32* cursor) {
    i32 lo, hi;
    if (!SelectionRange(id, *text, &lo, &hi)) return 0;
    text->erase(size_t(lo), size_t(hi - lo));
    *cursor = lo;
    ClearTextSelection();
    return hi - lo;
}

bool InputText(ItemId id, char* buffer, i32 size, const char* label, i32 flags, i32 width,
               InputTextCallback callback, void* user, const char* shortcut) {
    Layout* layout = GetCurrentLayout();
    // These cases return before anything is drawn or the layout advances.
    if (!layout || !buffer || size <= 0) return false;
    gui::GuiState& s = gui::State();
    gui::TextInputState& e = s.text;
    i32 x0, y0;
    ItemScreenPos(&x0, &y0);

    // strnlen bounds the read to size, so a caller buffer without a terminator is still read
    // safely.
    std::string text = s.activeItem == id ? e.editBuffer : std::string(buffer, strnlen(buffer, size_t(size)));
    // Every field takes its place in the focus ring, whatever else asks for it.
    const i32 index = layout->NextFocusIndex();
    // Activation comes from the shortcut, from the focus ring pointing at this field, or from the
    // always-activate flag.
    const bool requested = ShortcutPressed(shortcut) || layout->IsFocusTarget(index) || (flags & kInputAlwaysActivate);

    const i32 textWidth = TextWidth(text.c_str());
    // While editing, or without kInputKeepWidth, width is only a minimum: with width 60 and text
    // 80 pixels wide the box is 83.
    const i32 boxWidth = (s.activeItem == id || !(flags & kInputKeepWidth)) ? std::max(textWidth + 3, width) : width;
    const i32 x1 = x0 + boxWidth, y1 = y0 + 13;
    const bool hovered = IsHovered(x0, y0, x1, y1);

    bool selectAll = false, doubleClick = false;
    if (requested || (hovered && gui::PrimaryPressed())) {
        // Only the first activation copies the text in. A cursor of -1 then means the end of the
        // text.
        if (!(s.activeItem == id)) {
            s.activeItem = id;
            e.editBuffer = text;
            e.cursor = -1;
            e.blink = 0;
            e.mouseSelecting = false;
            ClearTextSelection();
            selectAll = requested || (flags & kInputSelectAllOnClick);
        }
        // A double-click selects everything but leaves the cursor where it was (see the check
        // before the cursor is moved to the end).
        if (hovered && IsDoubleClick()) selectAll = doubleClick = true;
    }
    // A press elsewhere ends editing.
    if (s.activeItem == id && !hovered && gui::PrimaryPressed()) s.activeItem = ItemId{};

    // The stored cursor is clamped because the text may be shorter than it was.
    i32 cursor = e.cursor == -1 ? Length(text) : std::clamp(e.cursor, 0, Length(text));
    bool commit = (flags & kInputCommitAlways) != 0;
    bool entered = false;
    // Captured before any key can deactivate the field, so on the frame Enter or Escape ends
    // editing the remaining steps and the cursor store still run.
    const bool editing = s.activeItem == id;

    if (editing) {
        if (selectAll) {
            if (!doubleClick) cursor = Length(text);
            e.selectionOwner = id;
            e.selectionStart = 0;
            e.selectionEnd = Length(text);
        }
        if (hovered && gui::PrimaryPressed() && !selectAll) {
            e.selectionStart = cursor = CharIndexAt(text, s.mouseX - x0);
            e.selectionOwner = id;
            e.blink = 0;
            e.mouseSelecting = true;
        }
        // While the button is held, the selection end follows the mouse; on release the drag stops
        // but the selection stays.
        if (e.mouseSelecting) {
            if (s.primary.down) {
                e.selectionEnd = cursor = CharIndexAt(text, s.mouseX - x0);
                e.selectionOwner = id;
                e.blink = 0;
            } else {
                e.mouseSelecting = false;
            }
        }

        // Unlocked only for this field's own key checks, and locked again after them.
        framework::KeyboardReader.SetLocked(false);
        framework::SetKeyboardUnlockCountdown(0);
        const bool shift = Down(kVkShift), ctrl = Down(kVkControl);

        for (const i32 key : {kVkLeft, kVkRight}) {
            if (!KeyRepeat(key)) continue;
            const i32 moved = key == kVkLeft ? std::max(cursor - 1, 0) : std::min(cursor + 1, Length(text));
            // Without Shift, the first press on a selection only clears it and leaves the cursor
            // in place. With Shift, the current cursor becomes the anchor and the end follows the
            // cursor.
            if (!shift) {
                if (HasTextSelection(id))
                    ClearTextSelection();
                else
                    cursor = moved;
            } else {
                if (!HasTextSelection(id)) {
                    e.selectionOwner = id;
                    e.selectionStart = cursor;
                }
                cursor = moved;
                e.selectionEnd = cursor;
            }
            e.blink = 0;
        }
        for (const i32 key : {kVkHome, kVkEnd}) {
            if (!Pressed(key)) continue;
            if (!shift) {
                ClearTextSelection();
            } else if (!HasTextSelection(id)) {
                e.selectionOwner = id;
                e.selectionStart = cursor;
            }
            cursor = key == kVkHome ? 0 : Length(text);
            if (shift) e.selectionEnd = cursor;
            e.blink = 0;
        }

        bool completed = false;
        // When the callback reports a change, the cursor is clamped to the new text and the
        // selection dropped, since its indices may no longer fit.
        auto ask = [&](InputTextRequest request) {
            if (callback && callback(user, &request, &text, &cursor)) {
                cursor = std::clamp(cursor, 0, Length(text));
                ClearTextSelection();
                e.blink = 0;
            }
        };
        if ((flags & kInputCompletion) &&
            ((ctrl && Pressed(kVkSpace)) || ((flags & kInputTabCompletes) && Pressed(kVkTab)))) {
            // Keeps this frame's typed text out of the field.
            completed = true;
            ask(InputTextRequest{kInputEventComplete, 0});
        }
        if (flags & kInputCompletion) {
            if (KeyRepeat(kVkUp)) ask(InputTextRequest{kInputRequestHistory, 1});
            if (KeyRepeat(kVkDown)) ask(InputTextRequest{kInputRequestHistory, -1});
        }

        if (KeyRepeat(kVkDelete)) {
            // Removes the selection if there is one, otherwise the character after the cursor;
            // Backspace below removes the one before it and moves the cursor back.
            if (DeleteTextSelection(id, &text, &cursor) == 0 && cursor < Length(text)) text.erase(size_t(cursor), 1);
            e.blink = 0;
        }
        if (KeyRepeat(kVkBackspace)) {
            if (DeleteTextSelection(id, &text, &cursor) == 0 && cursor > 0) text.erase(size_t(--cursor), 1);
            e.blink = 0;
        }

        orm::InputSystem_c* input = orm::GetInputSystem();
        // Typed text is ignored while Control is held, so the Ctrl shortcuts do not also insert
        // letters.
        if (!ctrl) {
            if (!completed && input && !input->GetTypedText().empty()) {
                for (char c : input->GetTypedText()) {
                    if (!InputAcceptsChar(flags, c) || Length(text) + 1 >= size) continue;
                    // Only the first accepted character replaces the selection, because the
                    // deletion clears it.
                    DeleteTextSelection(id, &text, &cursor);
                    text.insert(size_t(cursor++), 1, c);
                    e.blink = 0;
                }
            }
        } else {
            if (Pressed(kVkX)) {
                CopyTextSelection(id, text);
                DeleteTextSelection(id, &text, &cursor);
                e.blink = 0;
            }
            if (Pressed(kVkC)) {
                CopyTextSelection(id, text);
                e.blink = 0;
            }
            if (Pressed(kVkV)) {
                DeleteTextSelection(id, &text, &cursor);
                framework::GetClipboardText(&e.clipboard);
                // What typing would accept, as far as the buffer has room.
                InsertAccepted(&text, &cursor, e.clipboard, flags, size);
                e.blink = 0;
            }
        }
        // Cleared whether or not it was used, so later readers do not see it this frame.
        if (input) input->GetTypedText().clear();

        if (Pressed(kVkReturn)) {
            s.activeItem = ItemId{};
            ClearTextSelection();
            commit = entered = true;
        } else if (Pressed(kVkEscape)) {
            s.activeItem = ItemId{};
            ClearTextSelection();
            commit = false;
        } else if (!(flags & kInputTabCompletes) && KeyRepeat(kVkTab)) {
            layout->RequestFocus(shift ? index - 1 : index + 1);
            commit = true;
        }

        framework::KeyboardReader.SetLocked(true);
        framework::SetKeyboardUnlockCountdown(2);
    }
    const bool active = s.activeItem == id;
    if (!active && e.selectionOwner == id) ClearTextSelection();

    if (IsVisible(x0, y0, x1, y1)) {
        if (SetColor(INPUT_BACKGROUND, 1.0f)) FillRect(x0, y0, x1, y1);
        // An inactive field whose text overflows is cut until it fits, and its last visible
        // character becomes '.' when at least two remain.
        if (active || TextWidth(text.c_str()) <= boxWidth) {
            DrawTextItem(x0 + 1, y0, text.c_str());
        } else {
            std::string shown = text;
            while (!shown.empty() && TextWidth(shown.c_str()) > boxWidth) shown.pop_back();
            if (shown.size() >= 2) shown.back() = '.';
            DrawTextItem(x0 + 1, y0, shown.c_str());
        }
        if (active) {
            ++e.blink;
            // After ++, a blink just reset to 0 reads 1, so the cursor shows at once after an
            // edit. It is then visible 24 frames out of every 48.
            if (e.blink % 48 < 24 && SetColor(INPUT_CURSOR, 1.0f)) {
                const f32 cx = f32(x0 + PrefixWidth(text, cursor));
                DrawLine(cx, f32(y0), cx, f32(y1));
            }
        }
        i32 lo, hi;
        if (SelectionRange(id, text, &lo, &hi) && SetColor(INPUT_SELECTION, 1.0f))
            FillRect(x0 + PrefixWidth(text, lo), y0, x0 + PrefixWidth(text, hi), y1);
    } else if (active) {
        ++e.blink;
    }

    // Capped at size so a stale cursor cannot point past the buffer's capacity.
    if (editing || active) e.cursor = std::min(cursor, size);
    if (active) e.editBuffer = text;
    if (commit) {
        // At most size - 1 bytes are copied, so longer text, for example from a callback, is cut
        // and still terminated.
        const size_t n = std::min(text.size(), size_t(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }

    i32 lw = 0;
    if (!(flags & kInputNoLabel)) {
        i32 lh;
        MeasureText(label, &lw, &lh);
        if (IsVisible(x0, y0, x1, y1)) DrawTextItem(x1 + 1, y0, label);
        // The gap after the label is added only when the label has width.
        if (lw != 0) lw += 1;
    }
    layout->AdvanceCursor(boxWidth + 3 + lw, 13 + 3);
    return entered;
}

void InputColorHex(ItemId id, f32 colour[4], const char* label, bool withAlpha, bool showLabel) {
    if (!colour) return;
    i32 c[4];
    for (i32 i = 0; i < 4; ++i) {
        // Rounds to nearest: 127.6 gives 128, printed as 80.
        const f32 v = std::floor(colour[i] + 0.5f);
        // Saturating: a channel outside 0..255 still prints two digits' worth.
        c[i] = std::isfinite(v) ? i32(std::clamp(v, 0.0f, 255.0f)) : 0;
    }
    char text[32];
    if (withAlpha)
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X", c[0], c[1], c[2], c[3]);
    else
        std::snprintf(text, sizeof text, "%02X%02X%02X", c[0], c[1], c[2]);
    // The text is rebuilt from colour each frame. Edits live in the edit buffer and reach text
    // only when InputText commits.
    InputText(id, text, sizeof text, label, kInputHexadecimal | (showLabel ? 0 : kInputNoLabel), withAlpha ? 80 : 60);
    // Channels sscanf cannot read stay 255: "FF00" gives 255, 0, 255, and alpha is 255 without
    // withAlpha.
    u32 p[4] = {255, 255, 255, 255};
    if (withAlpha) {
        std::sscanf(text, "%02X%02X%02X%02X", &p[0], &p[1], &p[2], &p[3]);
    } else {
        std::sscanf(text, "%02X%02X%02X", &p[0], &p[1], &p[2]);
        p[3] = 255;
    }
    for (i32 i = 0; i < 4; ++i) colour[i] = f32(p[i]);
}

}  // namespace MOTTLE
