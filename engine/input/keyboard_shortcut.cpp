/*
 * Parses shortcut texts into a modifier mask and a virtual key, and tests them against the
 * keyboard reader's snapshot.
 */
#include "engine/input/keyboard_shortcut.h"

#include <strings.h>

#include <cstring>

#include "engine/core/string_tokenizer.h"
#include "engine/input/input_names.h"
#include "engine/input/keyboard_reader.h"

KeyboardShortcut::KeyboardShortcut(const char* source) {
    if (source) Parse(source);
}

bool KeyboardShortcut::Parse(const char* source) {
    modifiers = 0;
    key = 0;
    std::memset(text, 0, sizeof(text));
    if (!source) return true;
    // The copy keeps at most 31 characters so that text stays terminated; parsing still uses the
    // full source.
    std::strncpy(text, source, sizeof(text) - 1);
    StringTokenizer tokens(source, "+", 0xF);
    char token[33];
    while (tokens.Next(token, sizeof(token))) {
        if (strcasecmp(token, "CTRL") == 0) {
            modifiers |= kCheckModifiers | kControl;
        } else if (strcasecmp(token, "SHIFT") == 0) {
            modifiers |= kCheckModifiers | kShift;
        } else if (strcasecmp(token, "ALT") == 0) {
            modifiers |= kCheckModifiers | kAlt;
        } else if (token[0] == '\0') {
            modifiers |= kCheckModifiers;
        } else {
            key = framework::KeyNameToVirtualKey(token);
            // Returns with key 0, so the shortcut keeps only the modifiers read so far.
            if (key == 0) return false;
        }
    }
    return true;
}

bool KeyboardShortcut::ModifiersMatch() const {
    // An empty shortcut never matches.
    if (key == 0 && modifiers == 0) return false;
    if (!(modifiers & kCheckModifiers)) return true;
    const framework::KeyboardState& kb = framework::KeyboardReader;
    // Each modifier must match exactly: for "CTRL+F4", modifiers is 0x3, so Control must be down
    // and both Shift and Alt must be up.
    return kb.IsKeyDown(framework::kVirtualKeyControl) == ((modifiers & kControl) != 0) &&
           kb.IsKeyDown(framework::kVirtualKeyShift) == ((modifiers & kShift) != 0) &&
           kb.IsKeyDown(framework::kVirtualKeyMenu) == ((modifiers & kAlt) != 0);
}

// While the reader is locked, IsKeyPressed is false, so no shortcut fires.
bool KeyboardShortcut::IsPressed() const { return ModifiersMatch() && framework::KeyboardReader.IsKeyPressed(key); }
