// Debug GUI text fields: one field at a time is edited in a global edit buffer
// (cursor, selection by mouse and Shift, clipboard cut, copy and paste,
// numeric and hexadecimal filters, a completion callback, Tab focus moves)
// and committed to the caller's buffer on Enter or Tab. While a field is
// edited the game's keyboard queries see nothing. InputColorHex edits a
// colour as hexadecimal text.
#pragma once
#include <string>

#include "engine/core/types.h"
#include "lib/devgui/items.h"

namespace MOTTLE {

enum InputTextFlags_e : i32 {
    kInputNumeric = 0x2,
    kInputHexadecimal = 0x4,
    kInputCommitAlways = 0x8,
    kInputNoLabel = 0x10,
    kInputSelectAllOnClick = 0x20,
    kInputTabCompletes = 0x40,
    kInputAlwaysActivate = 0x80,
    kInputCompletion = 0x200,
    kInputKeepWidth = 0x400,
};

// A field's request to its callback: a history step (Up +1, Down -1; fields
// with the completion flag send them) or completion.
constexpr i32 kInputRequestHistory = 1;
constexpr i32 kInputEventComplete = 2;
struct InputTextRequest {
    i32 kind = kInputEventComplete;
    i32 step = 0;
};
// May change the text and the cursor; returns true when it changed the text.
using InputTextCallback = bool (*)(void* user, InputTextRequest* request, std::string* text, i32* cursor);

// Returns true on the frame Enter finishes editing. The buffer holds `size`
// bytes and is always terminated.
bool InputText(ItemId id, char* buffer, i32 size, const char* label, i32 flags, i32 width,
               InputTextCallback callback = nullptr, void* user = nullptr, const char* shortcut = nullptr);
// colour: four channels in 0..255, written back every frame.
void InputColorHex(ItemId id, f32 colour[4], const char* label, bool withAlpha, bool showLabel);

i32 CharIndexAt(const std::string& text, i32 px);
i32 PrefixWidth(const std::string& text, i32 n);
bool HasTextSelection(ItemId id);
void ClearTextSelection();
void CopyTextSelection(ItemId id, const std::string& text);
i32 DeleteTextSelection(ItemId id, std::string* text, i32* cursor);

// Whether a character may be typed into a field of these flags.
bool InputAcceptsChar(i32 flags, char c);

}  // namespace MOTTLE
