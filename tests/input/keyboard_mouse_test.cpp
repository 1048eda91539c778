// The keyboard and mouse devices on SDL and the run loop's readers over them,
// driven by injected SDL events.
#include "input_test_support.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/input/key_code_map.h"

namespace {

using itest::InputTest;

// Each SDL scancode must set exactly the listed scan code. Extended keys read 128 above their
// main-block twins: RCTRL 157 = 29 + 128 and KP_ENTER 156 = 28 + 128. Each key is released before
// the next case, which keeps the count of down keys at 1.
TEST_F(InputTest, ScancodesBecomeDirectInputScanCodes) {
    struct Case {
        SDL_Scancode sdl;
        i32 scan;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},    {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_0, 11},       {SDL_SCANCODE_W, 17},
        {SDL_SCANCODE_RETURN, 28},   {SDL_SCANCODE_LCTRL, 29},     {SDL_SCANCODE_A, 30},       {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_Z, 44},        {SDL_SCANCODE_RSHIFT, 54},    {SDL_SCANCODE_LALT, 56},    {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_F1, 59},       {SDL_SCANCODE_F11, 87},       {SDL_SCANCODE_KP_0, 82},    {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RCTRL, 157},   {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_RALT, 184},  {SDL_SCANCODE_PAUSE, 197},
        {SDL_SCANCODE_HOME, 199},    {SDL_SCANCODE_UP, 200},       {SDL_SCANCODE_PAGEUP, 201}, {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205},   {SDL_SCANCODE_END, 207},      {SDL_SCANCODE_DOWN, 208},   {SDL_SCANCODE_INSERT, 210},
        {SDL_SCANCODE_DELETE, 211},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.sdl));
        Key(c.sdl, true);
        Frame();
        EXPECT_TRUE(keyboard->down[c.scan]);
        EXPECT_TRUE(keyboard->pressed[c.scan]);
        i32 downCount = 0;
        for (u8 d : keyboard->down) downCount += d ? 1 : 0;
        EXPECT_EQ(downCount, 1);
        Key(c.sdl, false);
        Frame();
        EXPECT_FALSE(keyboard->down[c.scan]);
        EXPECT_TRUE(keyboard->released[c.scan]);
    }
}

// The generic shift, ctrl and alt bytes are 1 when either side is held, while each side byte
// follows its own key. Releasing right Shift clears shift and leaves ctrl untouched.
TEST_F(InputTest, ModifierBytesFollowEachSide) {
    Key(SDL_SCANCODE_RSHIFT, true);
    Key(SDL_SCANCODE_LCTRL, true);
    Key(SDL_SCANCODE_RALT, true);
    Frame();
    EXPECT_EQ(keyboard->shift, 1);
    EXPECT_EQ(keyboard->rshift, 1);
    EXPECT_EQ(keyboard->lshift, 0);
    EXPECT_EQ(keyboard->ctrl, 1);
    EXPECT_EQ(keyboard->lctrl, 1);
    EXPECT_EQ(keyboard->rctrl, 0);
    EXPECT_EQ(keyboard->alt, 1);
    EXPECT_EQ(keyboard->ralt, 1);
    EXPECT_EQ(keyboard->lalt, 0);
    Key(SDL_SCANCODE_RSHIFT, false);
    Frame();
    EXPECT_EQ(keyboard->shift, 0);
    EXPECT_EQ(keyboard->ctrl, 1);
}

// Losing focus clears every key and button that was down and marks them released, as if each had
// been let go; the shift byte drops to 0 with them.
TEST_F(InputTest, LosingTheFocusReleasesEveryKeyAndButton) {
    Key(SDL_SCANCODE_W, true);
    Key(SDL_SCANCODE_LSHIFT, true);
    Button(SDL_BUTTON_LEFT, true, 10, 10);
    Button(SDL_BUTTON_RIGHT, true, 10, 10);
    Frame();
    ASSERT_TRUE(keyboard->down[17]);
    ASSERT_TRUE(mouse->down[orm::kMouseLeft]);
    ASSERT_TRUE(mouse->down[orm::kMouseRight]);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Frame();
    for (i32 i = 0; i < orm::Keyboard_c::kKeys; ++i) EXPECT_FALSE(keyboard->down[i]) << i;
    EXPECT_TRUE(keyboard->released[17]);
    EXPECT_EQ(keyboard->shift, 0);
    EXPECT_FALSE(mouse->down[orm::kMouseLeft]);
    EXPECT_FALSE(mouse->down[orm::kMouseRight]);
    EXPECT_TRUE(mouse->released[orm::kMouseLeft]);
}

// Each poll reports at most one change of a key: a tap between two polls
// reads down for one poll and up on the next, quick taps of one key become as
// many presses, and the order of keys stays the order they were pressed in.
TEST_F(InputTest, EveryTapBetweenTwoPollsIsAPress) {
    struct Case {
        const char* name;
        std::vector<std::pair<SDL_Scancode, bool>> events;  // before the first poll
        std::vector<const char*> polls;                     // Q and W per poll: 'P'ressed, 'd'own, 'R'eleased, '.'
    };
    const auto Q = SDL_SCANCODE_Q, W = SDL_SCANCODE_W;
    const Case cases[] = {
        {"one tap", {{Q, true}, {Q, false}}, {"P.", "R.", ".."}},
        {"three taps", {{Q, true}, {Q, false}, {Q, true}, {Q, false}, {Q, true}, {Q, false}},
         {"P.", "R.", "P.", "R.", "P.", "R.", ".."}},
        {"held then let go", {{Q, true}}, {"P.", "d.", "d."}},
        {"two keys in order", {{Q, true}, {Q, false}, {W, true}, {W, false}}, {"P.", "RP", ".R", ".."}},
        {"repeats change nothing", {{Q, true}, {Q, true}, {Q, true}, {W, true}}, {"PP", "dd"}},
    };
    // Pressed takes precedence over released, and released over down, so a poll shows only the
    // strongest of the changes.
    auto state = [&](i32 scan) {
        return keyboard->pressed[scan] ? 'P' : keyboard->released[scan] ? 'R' : keyboard->down[scan] ? 'd' : '.';
    };
    for (const Case& c : cases) {
        for (const auto& [code, down] : c.events) Key(code, down);
        std::vector<std::string> got;
        for (size_t i = 0; i < c.polls.size(); ++i) {
            Frame();
            // 16 and 17 are the scan codes of Q and W, giving one two-character string per poll.
            got.push_back({state(16), state(17)});
        }
        EXPECT_EQ(got, std::vector<std::string>(c.polls.begin(), c.polls.end())) << c.name;
        // Both keys are released and two Frames are run, one for the release and one to clear its
        // released flag, so the next case starts with no pending change.
        Key(Q, false);
        Key(W, false);
        Frame();
        Frame();
    }
    // The reader sees the tap too, a frame later.
    Key(Q, true);
    Key(Q, false);
    Frame();
    Frame();
    // The reader runs one frame behind the device: the tap's press shows on the second Frame and
    // its release on the third.
    EXPECT_TRUE(framework::KeyboardReader.IsKeyPressed('Q'));
    Frame();
    EXPECT_TRUE(framework::KeyboardReader.IsKeyReleased('Q'));
}

// The device sees every key, but the reader reports only keys found in the key-code map, plus the
// generic modifier codes and the codes of the sides actually held. The other three side codes stay
// up.
TEST_F(InputTest, ReaderSeesOnlyKeysOfTheMapAndTheGenericModifiers) {
    Key(SDL_SCANCODE_F1, true);
    Key(SDL_SCANCODE_INSERT, true);
    Key(SDL_SCANCODE_LSHIFT, true);
    Key(SDL_SCANCODE_RCTRL, true);
    Key(SDL_SCANCODE_LALT, true);
    Key(SDL_SCANCODE_W, true);
    Frame();
    // The records describe the set the previous snapshot stored: one frame late.
    EXPECT_FALSE(framework::KeyboardReader.IsKeyDown('W'));
    Frame();
    EXPECT_TRUE(keyboard->down[59]) << "the device sees F1";
    EXPECT_FALSE(framework::KeyboardReader.IsKeyDown(112)) << "F1 is not in the key-code map";
    EXPECT_FALSE(framework::KeyboardReader.IsKeyDown(45)) << "nor Insert";
    for (i32 vk : {16, 17, 18, 160, 163, 164, i32('W')}) EXPECT_TRUE(framework::KeyboardReader.IsKeyDown(vk)) << vk;
    EXPECT_TRUE(framework::KeyboardReader.IsKeyPressed('W'));
    for (i32 vk : {161, 162, 165}) EXPECT_FALSE(framework::KeyboardReader.IsKeyDown(vk)) << vk;

    // Locked, the keys are hidden but keep counting.
    const bool was = framework::KeyboardReader.SetLocked(true);
    EXPECT_FALSE(was);
    Frame();
    EXPECT_FALSE(framework::KeyboardReader.IsKeyDown('W'));
    EXPECT_FALSE(framework::KeyboardReader.IsKeyDown(16));
    // While locked, the down-frame count keeps rising, from 2 to 3. After unlocking, W reads down
    // but not pressed, because its press happened before the lock.
    EXPECT_EQ(framework::KeyboardReader.GetKeyDownFrames('W'), 2);
    Frame();
    EXPECT_EQ(framework::KeyboardReader.GetKeyDownFrames('W'), 3);
    framework::KeyboardReader.SetLocked(false);
    EXPECT_TRUE(framework::KeyboardReader.IsKeyDown('W'));
    EXPECT_FALSE(framework::KeyboardReader.IsKeyPressed('W'));
    for (SDL_Scancode c : {SDL_SCANCODE_F1, SDL_SCANCODE_INSERT, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RCTRL,
                           SDL_SCANCODE_LALT, SDL_SCANCODE_W})
        Key(c, false);
    // Two Frames are needed because the reader lags one frame behind the device.
    Frame();
    Frame();
    EXPECT_TRUE(framework::KeyboardReader.IsKeyReleased('W'));
}

// A countdown of 2 keeps the lock after its first step and ends it on the second, leaving the
// countdown at 0.
TEST_F(InputTest, UnlockCountdownEndsTheLockOnItsSecondStep) {
    framework::KeyboardReader.SetLocked(true);
    framework::SetKeyboardUnlockCountdown(2);
    framework::StepKeyboardUnlockCountdown();
    EXPECT_TRUE(framework::KeyboardReader.IsLocked());
    framework::StepKeyboardUnlockCountdown();
    EXPECT_FALSE(framework::KeyboardReader.IsLocked());
    EXPECT_EQ(framework::GetKeyboardUnlockCountdown(), 0);
}

// One notch reads as wheel 120 and 4 steps, and sets the wheel-up button. Two half notches in one
// frame add up to -120 and -4. A frame with no wheel event resets the steps and the wheel buttons.
TEST_F(InputTest, WheelNotchIs120AndFourSteps) {
    Wheel(1.0f);
    Frame();
    EXPECT_FLOAT_EQ(mouse->wheel, 120.0f);
    EXPECT_EQ(mouse->wheelSteps, 4);
    EXPECT_TRUE(mouse->down[orm::kMouseWheelUp]);
    Wheel(-0.5f);
    Wheel(-0.5f);
    Frame();
    EXPECT_FLOAT_EQ(mouse->wheel, -120.0f);
    EXPECT_EQ(mouse->wheelSteps, -4);
    EXPECT_TRUE(mouse->down[orm::kMouseWheelDown]);
    Frame();
    EXPECT_EQ(mouse->wheelSteps, 0);
    EXPECT_FALSE(mouse->down[orm::kMouseWheelUp]);
}

// A button that goes down and up within one frame still reads pressed on that frame and released
// on the next. Each frame takes at most one change per button, and the position moves with the
// event taken. In frame 4, the left release, the right press and the motion come together, so the
// frame reads "RP@70,80".
TEST_F(InputTest, ClicksQuickerThanAFrameAreEachAPressWhereTheyWereMade) {
    Button(SDL_BUTTON_LEFT, true, 5, 5);
    Button(SDL_BUTTON_LEFT, false, 5, 5);
    Frame();
    EXPECT_TRUE(mouse->down[orm::kMouseLeft]);
    EXPECT_TRUE(mouse->pressed[orm::kMouseLeft]);
    Frame();
    EXPECT_FALSE(mouse->down[orm::kMouseLeft]);
    EXPECT_TRUE(mouse->released[orm::kMouseLeft]);
    // A double click and a right click in one frame, the mouse moving on.
    Button(SDL_BUTTON_LEFT, true, 10, 20);
    Button(SDL_BUTTON_LEFT, false, 10, 20);
    Button(SDL_BUTTON_LEFT, true, 30, 40);
    Button(SDL_BUTTON_LEFT, false, 30, 40);
    Button(SDL_BUTTON_RIGHT, true, 50, 60);
    Motion(70, 80);
    std::string got;
    for (int i = 0; i < 5; ++i) {
        Frame();
        got += mouse->pressed[orm::kMouseLeft] ? 'P' : mouse->released[orm::kMouseLeft] ? 'R' : '.';
        got += mouse->pressed[orm::kMouseRight] ? 'P' : mouse->down[orm::kMouseRight] ? 'd' : '.';
        got += "@" + std::to_string(mouse->x) + "," + std::to_string(mouse->y) + " ";
    }
    EXPECT_EQ(got, "P.@10,20 R.@10,20 P.@30,40 RP@70,80 .d@70,80 ");
    // Releasing the right button leaves no button held after the test.
    Button(SDL_BUTTON_RIGHT, false, 70, 80);
}

// The test reads the position, the raw motion deltas (3, -2) and the scroll (120) from one frame.
// Dragging outside the image makes the held button read up and released on every update. Coming
// back inside, it reads down without a press, held for 1 frame, and the delta is 30 - (-20) = 50.
TEST_F(InputTest, MouseReaderButtonsOutsideThePresentedImageReadUp) {
    framework::MouseInputReader reader;
    framework::RegisterMouseInputReader(&reader);
    // Frame's registry update hands each registered reader its share of the frame's input;
    // reader.Update then takes it in.
    auto frame = [&] {
        Frame();
        reader.Update();
    };
    Motion(100, 50, 3, -2);
    Button(SDL_BUTTON_LEFT, true, 100, 50);
    Wheel(1.0f);
    frame();
    EXPECT_TRUE(reader.IsButtonPressed(framework::kReaderLeft));
    EXPECT_EQ(reader.GetPosX(), 100);
    EXPECT_EQ(reader.GetPosY(), 50);
    EXPECT_EQ(reader.GetUnboundDeltaX(), 3);
    EXPECT_EQ(reader.GetUnboundDeltaY(), -2);
    EXPECT_EQ(reader.GetScroll(), 120);
    EXPECT_FALSE(reader.IsButtonDown(framework::kReaderWheelUp)) << "wheel motion is read through GetScroll";
    frame();
    EXPECT_TRUE(reader.IsButtonHeld(framework::kReaderLeft));
    EXPECT_EQ(reader.GetScroll(), 0);
    // Dragged outside with the button held: up, and released every update.
    Motion(-20, 50);
    for (int i = 0; i < 2; ++i) {
        frame();
        EXPECT_FALSE(reader.IsButtonDown(framework::kReaderLeft));
        EXPECT_TRUE(reader.IsButtonReleased(framework::kReaderLeft));
        EXPECT_TRUE(reader.IsOutside());
    }
    // Back inside, still held: down without a press.
    Motion(30, 40);
    frame();
    EXPECT_TRUE(reader.IsButtonDown(framework::kReaderLeft));
    EXPECT_FALSE(reader.IsButtonPressed(framework::kReaderLeft));
    EXPECT_EQ(reader.GetButtonDownFrames(framework::kReaderLeft), 1);
    EXPECT_EQ(reader.GetDeltaX(), 50);
    // The reader lives on the stack, so it must leave the registry before the test returns.
    framework::UnregisterMouseInputReader(&reader);
}

// Registering a reader twice adds two entries (before + 3 with b), and one unregister removes both
// (before + 1). After that, a gets nothing while b still sees the right button.
TEST_F(InputTest, OneUnregisterRemovesAReaderRegisteredTwice) {
    auto& registry = framework::MouseReaderRegistry::Get();
    framework::MouseInputReader a, b;
    const size_t before = registry.Count();
    framework::RegisterMouseInputReader(&a);
    framework::RegisterMouseInputReader(&b);
    framework::RegisterMouseInputReader(&a);
    EXPECT_EQ(registry.Count(), before + 3);
    framework::UnregisterMouseInputReader(&a);
    EXPECT_EQ(registry.Count(), before + 1);
    // b still gets the slices.
    Button(SDL_BUTTON_RIGHT, true, 5, 5);
    Frame();
    b.Update();
    a.Update();
    EXPECT_TRUE(b.IsButtonDown(framework::kReaderRight));
    EXPECT_FALSE(a.IsButtonDown(framework::kReaderRight));
    framework::UnregisterMouseInputReader(&b);
    EXPECT_EQ(registry.Count(), before);
}

// With a width or height of 1, 0 or -5, the normalised value equals the raw position (7, 9). With
// 15 × 19 it divides by the size minus one: 7 / 14 = 0.5 and 9 / 18 = 0.5.
TEST_F(InputTest, NormalisedPositionNeverDividesByZero) {
    framework::MouseInputReader reader;
    framework::RegisterMouseInputReader(&reader);
    Motion(7, 9);
    Frame();
    reader.Update();
    for (i32 size : {1, 0, -5}) {
        reader.SetScreenSize(size, size);
        EXPECT_FLOAT_EQ(reader.GetNormalizedX(), 7.0f);
        EXPECT_FLOAT_EQ(reader.GetNormalizedY(), 9.0f);
    }
    reader.SetScreenSize(15, 19);
    EXPECT_FLOAT_EQ(reader.GetNormalizedX(), 0.5f);
    EXPECT_FLOAT_EQ(reader.GetNormalizedY(), 0.5f);
    framework::UnregisterMouseInputReader(&reader);
}

// Letters follow Shift together with the caps-lock state carried in the event's mod field: Shift
// alone gives 'A', caps with Shift gives 'a', and caps alone gives 'A'. Keys that type nothing,
// like F1, give 0.
TEST_F(InputTest, CharactersFollowShiftAndCapsLock) {
    auto charOf = [&](i32 scan) { return keyboard->CharForScanCode(scan); };
    EXPECT_EQ(charOf(30), u'a');
    EXPECT_EQ(charOf(2), u'1');
    EXPECT_EQ(charOf(57), u' ');
    EXPECT_EQ(charOf(28), u'\r');
    EXPECT_EQ(charOf(59), 0) << "F1 types nothing";
    Key(SDL_SCANCODE_LSHIFT, true);
    Frame();
    EXPECT_EQ(charOf(30), u'A');
    // Caps lock is read from KMOD_CAPS on the event, so the Shift release below must carry it as
    // well.
    Key(SDL_SCANCODE_CAPSLOCK, true, KMOD_CAPS | KMOD_LSHIFT);
    Frame();
    EXPECT_EQ(charOf(30), u'a') << "caps lock and shift cancel";
    Key(SDL_SCANCODE_LSHIFT, false, KMOD_CAPS);
    Frame();
    EXPECT_EQ(charOf(30), u'A');
    EXPECT_EQ(framework::VirtualKeyToChar('A'), u'A');
    EXPECT_EQ(framework::VirtualKeyToChar(112), 0) << "F1 has no scan code in the map";
    // ScanForChar maps a lower-case letter to its upper-case code and leaves a digit unchanged.
    EXPECT_EQ(keyboard->ScanForChar('a'), 'A');
    EXPECT_EQ(keyboard->ScanForChar('7'), '7');
}

// The layout's text belongs to the press before it; a press without text has
// no character once text flows, unless Control was held.
TEST_F(InputTest, APressHasTheCharacterItsLayoutTyped) {
    // The text event right after the Shift+1 press is tied to that key, so scan code 2 reads '!'
    // and keeps it after release. Under Control, S keeps its plain 's'. The dead key, pressed
    // without text, reads 0.
    Key(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    Key(SDL_SCANCODE_1, true, KMOD_LSHIFT);
    Text("!");
    Frame();
    EXPECT_EQ(keyboard->CharForScanCode(2), u'!');
    Key(SDL_SCANCODE_1, false, KMOD_LSHIFT);
    Key(SDL_SCANCODE_LSHIFT, false);
    Frame();
    EXPECT_EQ(keyboard->CharForScanCode(2), u'!') << "until the key's next press";
    Key(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL);
    Key(SDL_SCANCODE_S, true, KMOD_LCTRL);
    Key(SDL_SCANCODE_APOSTROPHE, true);  // a dead key
    Frame();
    EXPECT_EQ(keyboard->CharForScanCode(31), u's') << "Control keeps the plain character";
    EXPECT_EQ(keyboard->CharForScanCode(40), 0);
    // Releasing all three keys keeps these presses out of later tests in the fixture.
    for (SDL_Scancode c : {SDL_SCANCODE_LCTRL, SDL_SCANCODE_S, SDL_SCANCODE_APOSTROPHE}) Key(c, false);
    Frame();
}

// The frame's typed text comes with the keys that typed it, in their order:
// text never overtakes a key pressed after it. Characters of private-use
// keys (U+F000..U+FFFF) are no text.
TEST_F(InputTest, TypedTextComesWithTheKeysThatTypedIt) {
    // Text events are queued between key events. Each frame's typed text arrives in the same frame
    // the reader reports the key that typed it: "a" with A, nothing with backspace, B's text with
    // B, nothing with Left. This keeps the text in key order.
    Key(SDL_SCANCODE_A, true);
    Text("a");
    Key(SDL_SCANCODE_A, false);
    Key(SDL_SCANCODE_BACKSPACE, true);
    Key(SDL_SCANCODE_BACKSPACE, false);
    Key(SDL_SCANCODE_B, true);
    Text("\xC3\xA9\xEF\x9C\x80" "b\xF0\x9F\x98\x80");
    Key(SDL_SCANCODE_LEFT, true);  // with B still held
    Key(SDL_SCANCODE_LEFT, false);
    Key(SDL_SCANCODE_B, false);
    std::vector<std::string> got;
    for (int i = 0; i < 6; ++i) {
        Frame();
        std::string f = input->GetTypedText() + ":";
        // The virtual-key codes checked are those of the four keys pressed above.
        for (i32 vk : {i32('A'), 8, i32('B'), 37})
            if (framework::KeyboardReader.IsKeyPressed(vk)) f += std::to_string(vk) + " ";
        got.push_back(f);
    }
    EXPECT_EQ(got, (std::vector<std::string>{":", "a:65 ", ":8 ", "\xC3\xA9" "b\xF0\x9F\x98\x80:66 ", ":37 ", ":"}));
}

}  // namespace

namespace {

// A stand-in for the script's globals: W renamed to 99, Q to W's old value.
bool FakeGlobals(void*, const char* name, i32* value) {
    // A false return marks E as having no int value. Any other name returns true and leaves *value
    // as the caller set it.
    const std::string n = name;
    if (n == "g_UNMAPPED_KEYBOARD_W") *value = 99;
    else if (n == "g_UNMAPPED_KEYBOARD_Q") *value = 17;
    else if (n == "g_UNMAPPED_KEYBOARD_E") return false;
    return true;
}

// Unmapped constants resolve to scan codes: Tab is not among the keys (0), and 70 is reached only
// through the virtual-key map. Once a global reader is set, the map is rebuilt from its values: 99
// maps to W's 17, 17 maps to Q's 16, and E drops out. Clearing the reader restores 17 → 17.
TEST_F(InputTest, UnmappedKeysFollowTheConstantsCurrentValues) {
    using framework::KeyCodeMap;
    EXPECT_EQ(KeyCodeMap::UnmappedToScanCode(17), 17);
    EXPECT_EQ(KeyCodeMap::UnmappedToScanCode(15), 0) << "Tab is not among the 60 keys";
    EXPECT_EQ(KeyCodeMap::UnmappedToScanCode(70), 0) << "Scroll Lock is in the virtual-key map only";
    EXPECT_EQ(KeyCodeMap::VirtualKeyToScanCode(145), 70);
    EXPECT_EQ(KeyCodeMap::VirtualKeyToScanCode(112), 0);
    Key(SDL_SCANCODE_TAB, true);
    Key(SDL_SCANCODE_W, true);
    Frame();
    EXPECT_FALSE(framework::IsUnmappedKeyDown(15));
    EXPECT_TRUE(framework::IsUnmappedKeyDown(17));
    EXPECT_TRUE(framework::IsUnmappedKeyPressed(17));
    // The map is built again from the values the globals hold now.
    KeyCodeMap::SetGlobalReader(&FakeGlobals, nullptr);
    EXPECT_EQ(KeyCodeMap::UnmappedToScanCode(99), 17);
    EXPECT_EQ(KeyCodeMap::UnmappedToScanCode(17), 16) << "Q's entry";
    EXPECT_EQ(KeyCodeMap::UnmappedToScanCode(18), 0) << "E has no int value";
    // W is still held from before the reader was set, so it now reads down under its new constant
    // 99.
    EXPECT_TRUE(framework::IsUnmappedKeyDown(99));
    KeyCodeMap::SetGlobalReader(nullptr, nullptr);
    EXPECT_EQ(KeyCodeMap::UnmappedToScanCode(17), 17);
}

}  // namespace
