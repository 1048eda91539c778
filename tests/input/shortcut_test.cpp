// Keyboard shortcuts over the keyboard reader and injected key events.
#include "input_test_support.h"

#include <cstring>

#include "engine/input/keyboard_shortcut.h"

namespace {

using itest::InputTest;

// Each case checks Parse's result, the fields it leaves and the text it keeps. Lowercase "ctrl+f4"
// fails but still leaves the modifiers read before the bad token, and "F5+F6" keeps the last key.
TEST(KeyboardShortcut, ParsesAsTheKeyBindingsWriteThem) {
    struct Case {
        const char* text;
        bool ok;
        i32 modifiers, key;
    };
    const Case cases[] = {
        {"F5", true, 0, 116},           {"+F5", true, 0x1, 116},       {"CTRL", true, 0x3, 0},
        {"CTRL+SHIFT+F5", true, 0x7, 116}, {"ctrl+F4", true, 0x3, 115}, {"ctrl+f4", false, 0x3, 0},
        {"Alt + x", true, 0x9, 'X'},    {"F5+F6", true, 0, 117},       {"CTRL+", true, 0x3, 0},
        {"", true, 0, 0},
    };
    for (const Case& c : cases) {
        KeyboardShortcut s;
        EXPECT_EQ(s.Parse(c.text), c.ok) << c.text;
        EXPECT_EQ(s.modifiers, c.modifiers) << c.text;
        EXPECT_EQ(s.key, c.key) << c.text;
        // The text is kept as given, whether or not it parsed.
        EXPECT_STREQ(s.text, c.text);
    }
    KeyboardShortcut none(nullptr);
    EXPECT_EQ(none.modifiers, 0);
    EXPECT_FALSE(none.ModifiersMatch());
    KeyboardShortcut longText("CTRL+SHIFT+ALT+F5+a+very+long+tail+of+tokens");
    // Text longer than the shortcut can hold is cut to 31 characters rather than rejected.
    EXPECT_EQ(std::strlen(longText.text), 31u);
}

TEST_F(InputTest, ShortcutsFireOnTheirKeyWithTheirModifiers) {
    KeyboardShortcut f5("F5"), plusF5("+F5"), ctrlShiftF5("CTRL+SHIFT+F5"), ctrlOnly("CTRL");
    auto press = [&](std::initializer_list<SDL_Scancode> keys) {
        for (SDL_Scancode k : keys) Key(k, true);
        Frame();
        Frame();  // the reader's records are one snapshot late
    };
    auto release = [&](std::initializer_list<SDL_Scancode> keys) {
        for (SDL_Scancode k : keys) Key(k, false);
        Frame();
        Frame();
    };
    press({SDL_SCANCODE_F5});
    EXPECT_TRUE(f5.IsPressed());
    EXPECT_TRUE(plusF5.IsPressed());
    EXPECT_FALSE(ctrlShiftF5.IsPressed());
    EXPECT_FALSE(ctrlOnly.IsPressed());
    // This third frame comes with F5 still held, because IsPressed reports only the frame in which
    // the key went down.
    Frame();
    EXPECT_FALSE(f5.IsPressed()) << "pressed in one frame only";
    release({SDL_SCANCODE_F5});

    press({SDL_SCANCODE_LCTRL, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_F5});
    EXPECT_TRUE(f5.IsPressed()) << "F5 alone does not look at the modifiers";
    // With Ctrl and Shift held, "+F5" no longer fires, so its modifier value is compared rather
    // than ignored as plain "F5" ignores its 0.
    EXPECT_FALSE(plusF5.IsPressed());
    EXPECT_TRUE(ctrlShiftF5.IsPressed());
    EXPECT_FALSE(ctrlOnly.IsPressed()) << "key 0 is never pressed";
    release({SDL_SCANCODE_F5});

    // Locked, nothing fires.
    framework::KeyboardReader.SetLocked(true);
    press({SDL_SCANCODE_F5});
    EXPECT_FALSE(f5.IsPressed());
    // Ctrl and Shift are still down from the earlier press, so this false comes from the lock
    // alone.
    EXPECT_FALSE(ctrlShiftF5.IsPressed());
    framework::KeyboardReader.SetLocked(false);
    // Ctrl and Shift are released here too, after unlocking, so no key stays down when the test
    // ends.
    release({SDL_SCANCODE_F5, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RSHIFT});
}

}  // namespace
