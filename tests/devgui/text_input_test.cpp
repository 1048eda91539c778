// Debug GUI text fields and the sliders' typed entry over event lists; the
// clipboard through SDL's X11 driver under Xvfb, read and written by xclip.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/framework/app_services.h"
#include "engine/input/keyboard_reader.h"
#include "lib/devgui/slider.h"
#include "lib/devgui/text_input.h"
#include "tests/common/scratch.h"
#include "tests/common/test_tools.h"
#include "tests/devgui/gui_probe.h"
#include "tests/window/test_support.h"

namespace {

using namespace guitest;
using MOTTLE::ItemId;

// A window at the top left whose client starts at y 21: the first field's box
// is (0, 21)..(width, 34) and the second lies 16 pixels below it.
class TextFields : public GuiProbe {
protected:
    void Open(const char* text, i32 flags, i32 width = 100) {
        std::snprintf(buffer, sizeof buffer, "%s", text);
        if (window) MOTTLE::GetPaneManager().CloseLayout(window);
        window = AddWindow(0, 0, 300, 160, [=, this] {
            entered = MOTTLE::InputText(MOTTLE::KeyedId("f"), buffer, sizeof buffer, "", flags, width);
            if (second) second();
        });
        Frames(16);  // earlier clicks are too old to make a double click
    }
    // A key pressed and released: the GUI sees it in the second frame.
    void Tap(const char* key) {
        Frame({KeyDown(key)});
        Frame({KeyUp(key)});
    }
    // The window under the mouse becomes the active pane a frame later.
    void ClickAt(i32 x, i32 y = 25) {
        Frame({Move(x, y)});
        Frame({Down()});
        Frame({Up()});
    }
    bool Editing() const { return MOTTLE::GetActiveItem() == ItemId{window, window->GetId("f")}; }

    FnLayout* window = nullptr;
    std::function<void()> second;
    char buffer[64] = {};
    bool entered = false;
};

TEST_F(TextFields, ClickEditsAtTheEndDoubleClickSelectsAllAndEnterCommits) {
    Open("hello", 0);
    ClickAt(90);  // past the text
    ASSERT_TRUE(Editing());
    Frame({Typed("X")});
    EXPECT_STREQ(buffer, "hello") << "nothing is committed while editing";
    Frame({KeyDown("Return")});
    Frame({KeyUp("Return")});
    EXPECT_TRUE(entered);
    EXPECT_FALSE(Editing());
    EXPECT_STREQ(buffer, "helloX");
    // A double click within 15 frames selects everything: typing replaces it.
    ClickAt(10);
    ClickAt(10);
    Frame({Typed("Z")});
    Tap("Return");
    EXPECT_STREQ(buffer, "Z");
}

TEST_F(TextFields, OutsideClickAndEscapeDiscardFlag8CommitsEveryFrame) {
    Open("hello", 0);
    ClickAt(90);
    Frame({Typed("abc")});
    ClickAt(200, 120);  // elsewhere in the window
    EXPECT_FALSE(Editing());
    EXPECT_STREQ(buffer, "hello");
    ClickAt(90);
    Frame({Typed("abc")});
    Tap("Escape");
    EXPECT_FALSE(entered);
    EXPECT_FALSE(Editing());
    EXPECT_STREQ(buffer, "hello");

    Open("hello", MOTTLE::kInputCommitAlways);
    ClickAt(90);
    Frame({Typed("!")});
    Frame();  // typed text comes with the keys that typed it, a frame later
    EXPECT_STREQ(buffer, "hello!");
    // Escape cancels its own frame's commit.
    Frame({KeyDown("Escape")});
    Frame({KeyUp("Escape"), Typed("?")});
    EXPECT_STREQ(buffer, "hello!");
}

TEST_F(TextFields, SelectAllOnActivationShiftSelectionAndEditingKeys) {
    Open("hello", MOTTLE::kInputSelectAllOnClick);
    ClickAt(10);
    Frame({Typed("abcde")});
    // Shift+Left three times from the end selects "cde"; Backspace leaves "ab".
    Frame({KeyDown("Left Shift")});
    for (int i = 0; i < 3; ++i) Tap("Left");
    Tap("Backspace");
    Frame({KeyUp("Left Shift")});
    Tap("Return");
    EXPECT_STREQ(buffer, "ab");

    struct Case {
        const char* start;
        std::vector<const char*> keys;
        const char* typed;
        const char* result;
    };
    // Each starts with a click past the end (0x20 selects all: Left clears it).
    for (const Case& c : std::vector<Case>{
             {"abc", {"Left", "Left", "Home", "Delete"}, "", "bc"},
             {"abc", {"Left", "Left", "Backspace"}, "X", "aXc"},
             {"abc", {"Left", "Home", "End", "Left"}, "-", "ab-c"},
             {"abc", {"Left", "Right", "Right", "Delete"}, "", "abc"},
         }) {
        std::snprintf(buffer, sizeof buffer, "%s", c.start);
        ClickAt(90);
        for (const char* key : c.keys) Tap(key);
        Frame({Typed(c.typed)});
        Tap("Return");
        EXPECT_STREQ(buffer, c.result) << c.start << " " << ::testing::PrintToString(c.keys);
    }
}

TEST_F(TextFields, FiltersAndTheSizeRule) {
    struct Case {
        i32 flags;
        const char* typed;
        const char* result;
    };
    for (const Case& c : {Case{MOTTLE::kInputNumeric, "a-1.5x+2", "-1.52"}, Case{MOTTLE::kInputHexadecimal, "0xfG9A", "0f9A"},
                          Case{0, "a\tb\xC3\xA9~", "ab~"},
                          // Each byte of a UTF-8 letter is dropped; DEL (127) is taken.
                          Case{0, "gr\xC3\xB6\xC3\x9F" "e", "gre"}, Case{0, "\xE6\x97\xA5\xE6\x9C\xAC", ""},
                          Case{0, "a\x7F", "a\x7F"}}) {
        Open("", c.flags);
        ClickAt(90);
        Frame({Typed(c.typed)});
        Tap("Return");
        EXPECT_STREQ(buffer, c.result) << c.typed;
    }
    // A text the caller gives keeps its other bytes, shown as they stand,
    // and typing adds to it what it takes.
    Open("gr\xC3\xB6\xC3\x9F" "e", MOTTLE::kInputNoLabel);
    Frame();
    EXPECT_EQ(TextsOf(window).back(), "gr\xC3\xB6\xC3\x9F" "e");
    ClickAt(90);
    Frame({Typed("n\xC3\xA9")});
    Tap("Return");
    EXPECT_STREQ(buffer, "gr\xC3\xB6\xC3\x9F" "en");
    // A buffer of 4 bytes takes three characters.
    char small[4] = "";
    window->fn = [&] { MOTTLE::InputText(MOTTLE::KeyedId("s"), small, sizeof small, "", 0, 50); };
    ClickAt(40);
    Frame({Typed("abcdef")});
    Tap("Return");
    EXPECT_STREQ(small, "abc");
}

TEST_F(TextFields, CursorBlinks23FramesOn24Off) {
    Open("abc", MOTTLE::kInputNoLabel);
    // The window draws its frame and separator as lines too: count the frame's
    // lines without the field, then with it.
    auto lines = [&] { return CountOf("DrawIndexed 1 0 2 0"); };
    Frame();
    Log().clear();
    Frame();
    const size_t idle = lines();
    ClickAt(90);
    Frame({Typed("d")});  // typed in the loop's first frame
    std::string shown;
    for (int i = 0; i < 96; ++i) {
        Log().clear();
        Frame();
        shown += lines() > idle ? '#' : '.';
    }
    EXPECT_EQ(shown, std::string(23, '#') + std::string(24, '.') + std::string(24, '#') + std::string(24, '.') + "#");
}

TEST_F(TextFields, GameKeyQueriesSeeNothingWhileEditingAndTwoFrameEndsAfter) {
    Open("abc", 0);
    Frame({KeyDown("Q")});
    Frame();
    ASSERT_TRUE(framework::KeyboardReader.IsKeyDown('Q'));
    ClickAt(90);
    for (int i = 0; i < 3; ++i) {
        Frame();
        EXPECT_FALSE(framework::KeyboardReader.IsKeyDown('Q')) << i;
    }
    Frame({KeyDown("Return")});
    Frame({KeyUp("Return")});  // editing ends in this frame
    ASSERT_FALSE(Editing());
    EXPECT_FALSE(framework::KeyboardReader.IsKeyDown('Q'));
    Frame();
    EXPECT_TRUE(framework::KeyboardReader.IsKeyDown('Q')) << "the second frame end lifts the lock";
}

TEST_F(TextFields, InactiveFieldKeepingItsWidthIsShortenedWithAFullStop) {
    Open("abcdefghij", MOTTLE::kInputKeepWidth | MOTTLE::kInputNoLabel, 30);
    Frames(2);
    EXPECT_EQ(TextsOf(window).back(), "abc.");
    ClickAt(20);  // edited, the box grows to hold the whole text
    EXPECT_EQ(TextsOf(window).back(), "abcdefghij");
    Open("abcdefghij", MOTTLE::kInputNoLabel, 30);
    Frame();
    EXPECT_EQ(TextsOf(window).back(), "abcdefghij");
}

bool Complete(void* user, MOTTLE::InputTextRequest* request, std::string* text, i32* cursor) {
    ++*static_cast<int*>(user);
    if (request->kind != MOTTLE::kInputEventComplete || *text != "he") return false;
    *text = "help";
    *cursor = 4;
    return true;
}

TEST_F(TextFields, CompletionByCtrlSpaceAndByTabWithFlag0x40) {
    int calls = 0;
    for (const bool tab : {false, true}) {
        const i32 flags = MOTTLE::kInputCompletion | (tab ? MOTTLE::kInputTabCompletes : 0);
        std::snprintf(buffer, sizeof buffer, "he");
        if (window) MOTTLE::GetPaneManager().CloseLayout(window);
        window = AddWindow(0, 0, 300, 160, [&, flags] {
            MOTTLE::InputText(MOTTLE::KeyedId("f"), buffer, sizeof buffer, "", flags, 100, Complete, &calls);
        });
        ClickAt(90);
        if (tab) {
            Tap("Tab");
        } else {
            Frame({KeyDown("Left Ctrl")});
            Tap("Space");
            Frame({KeyUp("Left Ctrl")});
        }
        Frame({Typed("!")});
        Tap("Return");
        EXPECT_STREQ(buffer, "help!") << (tab ? "Tab" : "Ctrl+Space");
    }
    EXPECT_EQ(calls, 2);
}

TEST_F(TextFields, TabMovesTheFocusForwardAndShiftTabBack) {
    char other[16] = "two";
    Open("one", 0);
    second = [&] { MOTTLE::InputText(MOTTLE::KeyedId("g"), other, sizeof other, "", 0, 100); };
    ClickAt(90);
    Frame({Typed("!")});
    Tap("Tab");
    EXPECT_STREQ(buffer, "one!") << "Tab commits";
    Frame();
    EXPECT_EQ(MOTTLE::GetActiveItem(), (ItemId{window, window->GetId("g")}));
    Frame({Typed("X")});  // the focus selects all
    Frame({KeyDown("Left Shift")});
    Tap("Tab");
    Frame({KeyUp("Left Shift")});
    EXPECT_STREQ(other, "X");
    EXPECT_TRUE(Editing());
}

TEST_F(TextFields, ColourAsHexadecimalText) {
    f32 colour[4] = {255, 127.5f, 0.4f, 10};
    window = AddWindow(0, 0, 300, 160, [&] { MOTTLE::InputColorHex(MOTTLE::KeyedId("c"), colour, "rgb", false, true); });
    Frame();
    EXPECT_EQ(FindText("FF8000") != nullptr, true);
    EXPECT_EQ(colour[3], 255.0f) << "without alpha the colour is opaque";
    ClickAt(50);  // a double click selects all; a shorter text leaves the missing channels at 255
    ClickAt(50);
    Frame({Typed("10zz2")});
    Tap("Return");
    EXPECT_EQ((std::vector<f32>(colour, colour + 4)), (std::vector<f32>{16, 2, 255, 255}));
    colour[1] = 0;
    window->fn = [&] { MOTTLE::InputColorHex(MOTTLE::KeyedId("a"), colour, "rgba", true, false); };
    Frame();
    EXPECT_NE(FindText("1000FFFF"), nullptr);
    EXPECT_EQ(FindText("rgba"), nullptr);
}

// ---- sliders in text entry

class SliderEntry : public TextFields {
protected:
    void OpenSlider() {
        window = AddWindow(0, 0, 300, 160, [this] {
            changed = MOTTLE::SliderFloatH(MOTTLE::KeyedId("s"), &value, 0, 100, "", 100, 1, -1, 0, 1, MOTTLE::kNoMarker);
        });
    }
    f32 value = 7.5f;
    bool changed = false;
};

TEST_F(SliderEntry, CtrlClickTypesAValueEnterSetsItEscapeKeepsIt) {
    OpenSlider();
    Frame({KeyDown("Left Ctrl")});
    Frame({Move(50, 25), Down()});
    Frame({Up(), KeyUp("Left Ctrl")});
    EXPECT_EQ(value, 7.5f) << "a Ctrl-click does not drag";
    Frame({Typed("42")});  // the value is selected: typing replaces it
    Frame({KeyDown("Return")});
    Frame({KeyUp("Return")});
    EXPECT_TRUE(changed);
    EXPECT_EQ(value, 42.0f);
    EXPECT_TRUE(MOTTLE::GetActiveItem().IsNone());
    Frame();
    EXPECT_NE(FindText("42.000"), nullptr) << "back to a slider showing its value";

    Frame({KeyDown("Left Ctrl")});
    Frame({Move(50, 25), Down()});
    Frame({Up(), KeyUp("Left Ctrl")});
    Frame({Typed("13")});
    Frame({KeyDown("Escape")});
    Frame({KeyUp("Escape")});
    EXPECT_FALSE(changed);
    EXPECT_EQ(value, 42.0f);
}

TEST_F(SliderEntry, TabFromATextFieldOpensTheNextSliderForTyping) {
    char text[16] = "t";
    window = AddWindow(0, 0, 300, 160, [&] {
        MOTTLE::InputText(MOTTLE::KeyedId("f"), text, sizeof text, "", 0, 100);
        changed = MOTTLE::SliderFloatH(MOTTLE::KeyedId("s"), &value, 0, 100, "", 100, 1, -1, 0, 1, MOTTLE::kNoMarker);
    });
    ClickAt(90);
    Tap("Tab");
    Frame();
    EXPECT_EQ(MOTTLE::GetActiveItem(), (ItemId{window, window->GetId("_slider_input_text")}));
    Frame({Typed("-3.25")});
    Tap("Return");
    EXPECT_EQ(value, -3.25f) << "typed values are not clamped to the limits";
}

// ---- the clipboard through SDL's X11 driver

// Runs a shell command on another thread while this one pumps the window's
// events (SDL answers the X server's selection requests there); its output.
std::string WhilePumping(orm::SdlWindow_c* window, const std::string& command) {
    std::atomic<bool> done{false};
    std::string out;
    std::thread runner([&] {
        if (FILE* p = popen(command.c_str(), "r")) {
            char chunk[256];
            size_t n;
            while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
            pclose(p);
        }
        done = true;
    });
    while (!done) {
        window->PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    runner.join();
    return out;
}

// Puts text on the clipboard with xclip, which takes the selection after it
// has gone to the background: waits until the clipboard reads back as the text.
void PutOnClipboard(orm::SdlWindow_c* window, const std::string& text, const std::string& shellWord) {
    WhilePumping(window, "printf " + shellWord + " | xclip -selection clipboard >/dev/null 2>&1");
    for (int i = 0; i < 3000; ++i)
        if (WhilePumping(window, "xclip -o -selection clipboard") == text) return;
    ADD_FAILURE() << "xclip did not take the clipboard";
}

TEST_F(TextFields, ClipboardCopyCutAndFilteredPasteWithXclip) {
    if (!wtest::UnderXvfb()) return;
    REQUIRE_TEST_TOOLS(testtools::Xclip());
    Open("hello world", 0, 120);
    ClickAt(110);
    // Shift+Home selects everything; Ctrl+C copies it.
    Frame({KeyDown("Left Shift")});
    Tap("Home");
    Frame({KeyUp("Left Shift"), KeyDown("Left Ctrl")});
    Tap("C");
    EXPECT_EQ(WhilePumping(GuiProbe::window, "xclip -o -selection clipboard"), "hello world");
    // Ctrl+X of the last five characters.
    Tap("End");
    Frame({KeyUp("Left Ctrl"), KeyDown("Left Shift")});
    for (int i = 0; i < 5; ++i) Tap("Left");
    Frame({KeyUp("Left Shift"), KeyDown("Left Ctrl")});
    Tap("X");
    Frame({KeyUp("Left Ctrl")});
    Tap("Return");
    EXPECT_STREQ(buffer, "hello ");
    EXPECT_EQ(WhilePumping(GuiProbe::window, "xclip -o -selection clipboard"), "world");

    // Text another program put on the clipboard pastes with Ctrl+V; a numeric
    // field takes only what typing would.
    PutOnClipboard(GuiProbe::window, "a\nb12x", "'a\\nb12x'");
    Open("7", MOTTLE::kInputNumeric);
    ClickAt(90);
    Frame({KeyDown("Left Ctrl")});
    Tap("V");
    Frame({KeyUp("Left Ctrl")});
    Tap("Return");
    EXPECT_STREQ(buffer, "712");
    // A paste stops where the buffer is full.
    char small[5] = "ab";
    PutOnClipboard(GuiProbe::window, "cdefgh", "cdefgh");
    window->fn = [&] { MOTTLE::InputText(MOTTLE::KeyedId("s"), small, sizeof small, "", 0, 50); };
    Frames(16);
    ClickAt(45);
    Frame({KeyDown("Left Ctrl")});
    Tap("V");
    Frame({KeyUp("Left Ctrl")});
    Tap("Return");
    EXPECT_STREQ(small, "abcd");
}

}  // namespace
