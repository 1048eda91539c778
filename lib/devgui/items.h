// Debug GUI items: placement at the current layout's cursor, ids, the one
// active item, focus and the mouse and key queries items use; and the basic
// items (text, buttons, check boxes, colour squares, separators, texture
// previews). Call them from a layout's Draw.
#pragma once
#include "engine/core/types.h"

namespace tyx {
class TextureObject;
}

namespace MOTTLE {

class Layout;

struct ItemId {
    const void* owner = nullptr;
    i64 key = 0;
    bool operator==(const ItemId&) const = default;
    bool IsNone() const { return owner == nullptr && key == 0; }
};

// The close button's key: outside the range of ids GetId hands out.
constexpr i64 kCloseButtonKey = -1;

ItemId GetActiveItem();
void SetActiveItem(ItemId id);
void ClearActiveItem();

void PushCursor(i32 x, i32 y);
void PopCursor();
void SameLine(i32 position = -1);
void Spacing();
void Space(i32 w);

bool IsDoubleClick();
bool IsDoubleClickRelease();
bool IsSecondaryPressed();
bool KeyRepeat(i32 virtualKey);

// The mouse in this frame.
i32 GetMouseX();
i32 GetMouseY();
bool IsPrimaryDown();
bool IsPrimaryPressed();

// Where an item placed now starts on screen.
void ItemScreenPos(i32* x, i32* y);
// The mouse lies in the rectangle and the current layout is the active pane.
bool IsHovered(i32 left, i32 top, i32 right, i32 bottom);
// The rectangle overlaps the current clip rectangle.
bool IsVisible(i32 left, i32 top, i32 right, i32 bottom);

// The shortcut's keys were pressed this frame; false for a null text.
bool ShortcutPressed(const char* shortcut);
// The keyed item of the current layout.
ItemId KeyedId(const char* name);

void Text(const char* text, bool advance = true);
void TextAt(i32 x, i32 y, const char* text);
bool Button(ItemId id, const char* label, const char* shortcut = nullptr, i32 width = -1);
i32 ButtonHover(ItemId id, const char* label, const char* shortcut = nullptr, i32 width = -1);
bool CheckBox(ItemId id, bool* value, const char* label, const char* shortcut = nullptr);
bool CheckBoxAt(ItemId id, i32 x, i32 y, bool* value, const char* label, const char* shortcut = nullptr);
// A null id (none) makes a swatch that cannot be clicked.
bool ColorSquare(ItemId id, f32 r, f32 g, f32 b, f32 a, i32 width, i32 height);
void Separator(i32 width = -1, i32 height = -1);
void Texture(tyx::TextureObject* texture, i32 width, i32 height, bool flag);

}  // namespace MOTTLE
