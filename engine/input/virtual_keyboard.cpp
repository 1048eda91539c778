/*
 * Implements keyboard-driven text entry. Open allocates zeroed UTF-16 buffers for the text, for a
 * backup of the initial text and for the title. DoUpdate edits the text from released keys each
 * frame until Return or Escape clears active. GetResult converts the text to UTF-8 and frees the
 * buffers once the entry is inactive; Close frees them at once. Request lengths are clamped before
 * anything is allocated.
 */
#include "engine/input/virtual_keyboard.h"

#include <algorithm>

#include "engine/input/keyboard.h"

namespace orm {
namespace {

// Lengths from outside are capped before anything is allocated.
constexpr i32 kMaxEntryLength = 1 << 16;

char16_t* NewZeroedUnits(i32 count) {
    char16_t* p = new char16_t[static_cast<size_t>(count)];
    std::fill(p, p + count, u'\0');
    return p;
}

}  // namespace

void KeyboardTextEntry_c::FreeBuffers() {
    delete[] text;
    delete[] backup;
    delete[] title;
    text = backup = title = nullptr;
}

bool KeyboardTextEntry_c::Open(const TextEntryRequest_s& request) {
    // While an entry is open, a new request is ignored but still reported as success.
    if (active) return true;
    FreeBuffers();
    const i32 maxLength = std::clamp(request.maxLength, 0, kMaxEntryLength);
    // One extra unit holds the terminator, so maxLength 0 still gives a one-unit buffer.
    capacity = maxLength + 1;
    text = NewZeroedUnits(capacity);
    backup = NewZeroedUnits(capacity);
    // The title buffer gets at least capacity units and room for every character as a surrogate
    // pair plus a terminator; e.g. a 10-character title gets max(capacity, 21).
    const i32 titleUnits = std::max(capacity, std::min(request.title.count, kMaxEntryLength) * 2 + 1);
    title = NewZeroedUnits(titleUnits);
    const i32 copied = request.initialText.CopyToUtf16(text, capacity);
    request.initialText.CopyToUtf16(backup, capacity);
    request.title.CopyToUtf16(title, titleUnits);
    // The cursor starts after the initial text, but never past what was
    // copied into the buffer.
    cursor = std::min(request.initialText.count, copied);
    active = 1;
    numericOnly = request.mode == 1 ? 1 : 0;
    return true;
}

bool KeyboardTextEntry_c::Close() {
    active = 0;
    FreeBuffers();
    capacity = cursor = 0;
    return true;
}

bool KeyboardTextEntry_c::GetResult(Utf8Text_c* out) {
    // Without buffers there is nothing to report: no entry was opened, or its result was already
    // collected after it closed.
    if (!text) return false;
    if (out) {
        i32 n = 0;
        while (n < capacity && text[n]) ++n;
        out->SetFromUtf16(text, n);
    }
    if (!active) {
        FreeBuffers();
        capacity = cursor = 0;
    }
    return true;
}

bool KeyboardTextEntry_c::DoUpdate() {
    if (!active) return false;
    Keyboard_c* kb = m_keyboard ? *m_keyboard : nullptr;
    if (!kb) return true;
    if (kb->released[kScanEscape]) {
        // Escape restores the initial text, zeroed tail included, before closing.
        std::copy(backup, backup + capacity, text);
        active = 0;
        return true;
    }
    if (kb->released[kScanReturn] || kb->released[kScanKeypadEnter]) {
        active = 0;
        return true;
    }
    // Backspace is handled before typing, so one update can delete and then add characters.
    if (kb->released[kScanBackspace] && cursor > 0) text[--cursor] = 0;
    if (cursor < capacity - 1) {
        // Released keys are taken in scan-code order, one character each, stopping one unit short
        // of capacity to keep the terminator; codes below 32 and 127 are skipped.
        for (i32 scan = 0; scan < Keyboard_c::kKeys && cursor < capacity - 1; ++scan) {
            if (!kb->released[scan]) continue;
            const u16 c = kb->CharForScanCode(scan);
            if (c < 32 || c == 127) continue;
            if (numericOnly && !((c >= u'0' && c <= u'9') || c == u'.')) continue;
            text[cursor++] = static_cast<char16_t>(c);
            text[cursor] = 0;
        }
    }
    return true;
}

}  // namespace orm
