// The text entry over released keys, the UTF-8 conversions it uses, and the
// touch surface the mouse drives.
#include "input_test_support.h"

#include <string>

#include "engine/input/utf8_text.h"

namespace {

using itest::InputTest;

// Drives the entry through injected keys. Type gives the press and the release a frame each, since
// the entry types on release.
class TextEntryTest : public InputTest {
protected:
    void Type(SDL_Scancode code) {
        Key(code, true);
        Frame();
        Key(code, false);
        Frame();
    }
    void Open(const char* initial, i32 maxLength, i32 mode = 0) {
        orm::TextEntryRequest_s request;
        request.mode = mode;
        request.title = orm::Utf8Text_c("Name");
        request.initialText = orm::Utf8Text_c(initial);
        request.maxLength = maxLength;
        ASSERT_TRUE(input->GetVirtualKeyboard()->Open(request));
    }
    std::string Result() {
        orm::Utf8Text_c out;
        // While the entry is open this reads its current text. After it closes, one read returns
        // the final text and frees the entry.
        EXPECT_TRUE(input->GetVirtualKeyboard()->GetResult(&out));
        return out.text.CStr();
    }
};

TEST_F(TextEntryTest, ReturnKeepsEscapeRestores) {
    orm::VirtualKeyboard_c* entry = input->GetVirtualKeyboard();
    Open("ab", 10);
    // Traced: "ab" plus C gives "abc", two Backspaces leave "a", and Z gives "az", which Return
    // keeps.
    Type(SDL_SCANCODE_C);
    Type(SDL_SCANCODE_BACKSPACE);
    Type(SDL_SCANCODE_BACKSPACE);
    Type(SDL_SCANCODE_Z);
    EXPECT_TRUE(entry->IsActive());
    Type(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(entry->IsActive());
    EXPECT_EQ(Result(), "az");
    EXPECT_FALSE(entry->GetResult(nullptr)) << "the result frees the closed entry";

    Open("ab", 10);
    Type(SDL_SCANCODE_X);
    // Escape drops the typed X and gives back the initial text.
    Type(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(entry->IsActive());
    EXPECT_EQ(Result(), "ab");
}

TEST_F(TextEntryTest, KeysTypeOnReleaseInScanCodeOrder) {
    Open("", 10);
    Key(SDL_SCANCODE_D, true);
    Key(SDL_SCANCODE_Q, true);
    Frame();
    EXPECT_EQ(Result(), "") << "nothing types while held";
    Frame();
    // Both keys are released in the same frame, so the order they type in comes from the entry,
    // not from the order of these calls.
    Key(SDL_SCANCODE_D, false);
    Key(SDL_SCANCODE_Q, false);
    Frame();
    EXPECT_EQ(Result(), "qd") << "Q (16) before D (32)";
    // Shift stays held across the next press and release, so A types as a capital.
    Key(SDL_SCANCODE_LSHIFT, true);
    Frame();
    Type(SDL_SCANCODE_A);
    EXPECT_EQ(Result(), "qdA");
}

// The character of a press is what the layout typed for it: shifted
// symbols, AltGr and dead keys included.
TEST_F(TextEntryTest, KeysTypeWhatTheLayoutTyped) {
    Open("", 10);
    auto typeWith = [&](SDL_Scancode code, const char* text) {
        Key(code, true);
        // The layout's text is injected between the press and its frame, so the press carries what
        // the layout typed.
        if (text) Text(text);
        Frame();
        Key(code, false);
        Frame();
    };
    Key(SDL_SCANCODE_LSHIFT, true);
    typeWith(SDL_SCANCODE_1, "!");
    Key(SDL_SCANCODE_LSHIFT, false);
    Key(SDL_SCANCODE_RALT, true);
    typeWith(SDL_SCANCODE_Q, "@");
    Key(SDL_SCANCODE_RALT, false);
    typeWith(SDL_SCANCODE_GRAVE, nullptr);  // a dead key types nothing itself
    // The character after the dead key arrives as two UTF-8 bytes and is typed as one character.
    typeWith(SDL_SCANCODE_E, "\xC3\xA8");
    EXPECT_EQ(Result(), "!@\xC3\xA8");
}

TEST_F(TextEntryTest, NumericModeTakesDigitsAndTheFullStop) {
    Open("", 10, 1);
    for (SDL_Scancode c : {SDL_SCANCODE_1, SDL_SCANCODE_MINUS, SDL_SCANCODE_PERIOD, SDL_SCANCODE_A, SDL_SCANCODE_5})
        Type(c);
    // Minus and A are dropped in numeric mode, while 1, the full stop and 5 remain.
    EXPECT_EQ(Result(), "1.5");
}

TEST_F(TextEntryTest, TheBufferNeverOverflows) {
    // The initial text is longer than the entry: the cursor stays inside what
    // was copied, so Backspace and typing stay inside the buffer.
    Open("abcdefghij", 3);
    // Only maxLength characters of the initial text are kept, so "abcdefghij" with 3 gives "abc".
    EXPECT_EQ(Result(), "abc");
    for (int i = 0; i < 5; ++i) Type(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(Result(), "");
    for (SDL_Scancode c : {SDL_SCANCODE_W, SDL_SCANCODE_X, SDL_SCANCODE_Y, SDL_SCANCODE_Z}) Type(c);
    // Four letters go into three places, so Z is dropped.
    EXPECT_EQ(Result(), "wxy");
    input->GetVirtualKeyboard()->Close();
    // Several keys released in one frame never type past the end.
    Open("", 2);
    for (SDL_Scancode c : {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R}) Key(c, true);
    Frame();
    for (SDL_Scancode c : {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R}) Key(c, false);
    Frame();
    // Only two of the four releases type, so the limit of 2 holds even within a single frame.
    EXPECT_EQ(Result(), "qw");
    input->GetVirtualKeyboard()->Close();
}

TEST(Utf8Text, SequencesCountOnceAndConvertBothWays) {
    // U+1F600 is a four-byte sequence: one character, a surrogate pair.
    const std::string smile = "a\xF0\x9F\x98\x80" "b";
    EXPECT_EQ(orm::CountUtf8Characters(smile.data(), smile.data() + smile.size()), 3);
    orm::Utf8Text_c text(smile.c_str());
    char16_t units[8];
    // 'a' and 'b' take one unit each and the four-byte sequence takes two, giving 4 units, with
    // the terminator at units[4].
    EXPECT_EQ(text.CopyToUtf16(units, 8), 4);
    EXPECT_EQ(units[1], 0xD83D);
    EXPECT_EQ(units[2], 0xDE00);
    EXPECT_EQ(units[4], 0);
    orm::Utf8Text_c back;
    back.SetFromUtf16(units, 4);
    EXPECT_EQ(std::string(back.text.CStr()), smile);
    EXPECT_EQ(back.count, 3);

    // The copy always leaves a terminator, and never splits a pair.
    char16_t three[3] = {1, 1, 1};
    // There is room for three units, but after 'a' the pair needs two more plus the terminator, so
    // the copy stops at 1 and the rest is zero.
    EXPECT_EQ(text.CopyToUtf16(three, 3), 1);
    EXPECT_EQ(three[0], u'a');
    EXPECT_EQ(three[1], 0);
    EXPECT_EQ(three[2], 0);
}

TEST(Utf8Text, TruncatedInputStopsAtTheEnd) {
    // Cut-off sequences at the very end of a heap block: no read past it.
    for (const std::string& cut : {std::string("x\xF0\x9F\x98"), std::string("\xE2\x82"), std::string("\xC3")}) {
        const size_t n = cut.size();
        char* bytes = new char[n];
        std::copy(cut.begin(), cut.end(), bytes);
        char16_t out[8] = {};
        char16_t* end = orm::DecodeUtf8(bytes, bytes + n, out, out + 8);
        // The decoder keeps 'x' and writes nothing for the cut-off tail, while the counter counts
        // that tail as one character.
        EXPECT_EQ(end - out, cut[0] == 'x' ? 1 : 0) << n;
        EXPECT_EQ(orm::CountUtf8Characters(bytes, bytes + n), cut[0] == 'x' ? 2 : 1);
        delete[] bytes;
    }
    // A lone high surrogate at the end of UTF-16 input.
    char16_t* lone = new char16_t[2]{u'a', char16_t(0xD83D)};
    char out[16];
    char* end = orm::EncodeUtf8(lone, lone + 2, out, out + sizeof(out));
    // The unpaired high surrogate is not dropped but encoded on its own as three bytes.
    EXPECT_EQ(std::string(out, end), "a\xED\xA0\xBD");
    delete[] lone;
}

TEST_F(InputTest, HeldLeftButtonIsOneBeganPointWithANewIdPerPress) {
    orm::Touchpad_c* touch = input->GetTouchpad();
    i32 firstId = -1;
    for (int press = 0; press < 2; ++press) {
        Button(SDL_BUTTON_LEFT, true, 40, 30);
        for (int frame = 0; frame < 3; ++frame) {
            Frame();
            // A held left button stays one point in the Began phase on every frame and never moves
            // to Held.
            ASSERT_EQ(touch->pointCount, 1);
            EXPECT_EQ(touch->points[0].phase, orm::kTouchBegan);
            EXPECT_FLOAT_EQ(touch->points[0].x, 40.0f);
            if (press == 0) {
                if (frame == 0) firstId = touch->points[0].id;
                EXPECT_EQ(touch->points[0].id, firstId);
            } else {
                EXPECT_NE(touch->points[0].id, firstId);
            }
        }
        EXPECT_TRUE(touch->AnyPointInside(0, 0, 100, 100));
        EXPECT_FALSE(touch->AnyPointInside(50, 0, 100, 100));
        Button(SDL_BUTTON_LEFT, false, 40, 30);
        Frame();
        EXPECT_EQ(touch->pointCount, 0);
    }
}

TEST(Touchpad, SeventhIdIgnoredAndPhasesAdvance) {
    orm::Touchpad_c touch;
    touch.AddRegion(orm::Rectangle_c(0.0f, 0.0f, 2.0f, 2.0f));
    // The pad keeps six points and refuses the seventh id.
    for (i32 id = 0; id < 7; ++id) touch.AddPoint(id, 10.0f + id, 5.0f);
    EXPECT_EQ(touch.pointCount, 6);
    touch.AddPoint(9, 0.5f, 0.5f);
    EXPECT_EQ(touch.pointCount, 6);
    touch.Update(0.5f);
    EXPECT_EQ(touch.points[0].phase, orm::kTouchBegan);
    touch.AddPoint(0, 12.0f, 6.0f);
    touch.Update(0.5f);
    EXPECT_EQ(touch.points[0].phase, orm::kTouchHeld);
    // Point 0 moved from x 10 to 12 between updates, giving dx 2, and heldTime is 0.5 after two
    // 0.5 s updates.
    EXPECT_FLOAT_EQ(touch.points[0].dx, 2.0f);
    EXPECT_FLOAT_EQ(touch.points[0].heldTime, 0.5f);
    // Point 1 was not added again before this update, so it ends.
    EXPECT_EQ(touch.points[1].phase, orm::kTouchEnded);
    touch.Update(0.5f);
    EXPECT_EQ(touch.pointCount, 1) << "ended points go in the next update";
    EXPECT_EQ(touch.CountActivePoints(), 0) << "point 0 was not supplied again";
    // A point that begins inside a region is not active.
    touch.AddPoint(20, 0.5f, 0.5f);
    touch.Update(0.0f);
    EXPECT_EQ(touch.CountActivePoints(), 0);
    EXPECT_FALSE(touch.AnyPointInside(0, 0, 1, 1));
}

}  // namespace
