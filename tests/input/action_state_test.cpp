// Action maps and action states over injected events and a virtual pad:
// edges, modifiers, alternate codes, thresholds, analog values, capture and
// the packed form.
#include "input_test_support.h"

#include <cstdio>
#include <string>

#include "engine/input/action_state.h"
#include "engine/input/packed_input.h"

namespace {

using itest::VirtualPad;

// Each test gets a fresh InputActionState_c with digital actions 1-30 and analog action 5
// registered, and keyboard and mouse enabled. A test maps codes into it, injects keys, buttons or
// pad input, then calls Step, which runs one frame and updates the block.
class ActionTest : public itest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        block.keyboardEnabled = 1;
        block.mouseEnabled = 1;
        // Ids outside 1-30 are unregistered (999 in UnknownIdsReadAsUnknown). Action 5 is
        // registered both as digital and as analog.
        for (i32 id = 1; id <= 30; ++id) block.AddDigitalAction(id);
        block.AddAnalogAction(5);
    }
    void TearDown() override {
        if (pad.joystick) pad.Detach();
        // AlternateCodeReadWhileConfirmIsNotPrimary clears this flag. Setting it back to 1 here
        // means every test starts from the value the others expect.
        input->confirmOnPrimary = 1;
        InputTest::TearDown();
    }
    void Step() {
        // Frame comes before Update so that events injected before Step are the ones this update
        // reads.
        Frame();
        block.Update();
    }
    void AttachPad() {
        // Pad tests call this before their first Step: the attach gets a frame of its own, and
        // then the block's pad selector is set to 0.
        pad.Attach();
        Frame();
        block.padSelector = 0;
    }
    orm::InputActionState_c block;
    VirtualPad pad;
};

TEST_F(ActionTest, HeldKeyIsPressedOnceDownWhileHeldReleasedAfter) {
    block.keyboardMap.AddRow(1, 17, -1, 1, 0.0f);  // W
    Key(SDL_SCANCODE_W, true);
    // The key stays held for three updates. Pressed is true only on the first, down on all three,
    // and released on none. The key is let go after the third, so the fourth Step reports released
    // and the fifth clears it.
    for (int update = 1; update <= 3; ++update) {
        Step();
        EXPECT_EQ(block.IsPressed(1), update == 1) << update;
        EXPECT_TRUE(block.IsDown(1)) << update;
        EXPECT_FALSE(block.IsReleased(1)) << update;
        if (update == 3) Key(SDL_SCANCODE_W, false);
    }
    Step();
    EXPECT_FALSE(block.IsDown(1));
    EXPECT_TRUE(block.IsReleased(1));
    Step();
    EXPECT_FALSE(block.IsReleased(1));
}

TEST_F(ActionTest, TwoSourcesPressOnce) {
    block.keyboardMap.AddRow(2, 18, -1, 1, 0.0f);  // E
    block.mouseMap.AddRow(2, orm::kMouseLeft, -1, 1, 0.0f);
    Key(SDL_SCANCODE_E, true);
    Button(SDL_BUTTON_LEFT, true, 5, 5);
    Step();
    EXPECT_TRUE(block.IsPressed(2));
    // E is released, but the mouse button still maps to action 2. It stays down and no second
    // press edge appears.
    Key(SDL_SCANCODE_E, false);
    Step();
    EXPECT_TRUE(block.IsDown(2)) << "the button still holds it";
    EXPECT_FALSE(block.IsPressed(2));
}

TEST_F(ActionTest, RequiredAndExcludedModifiers) {
    block.keyboardMap.AddRow(3, 17, -1, 1, 0.0f);                                          // W
    block.keyboardMap.AddRowWithModifiers(4, 17, -1, orm::kModCtrl, 0, 1);                 // ctrl+W
    block.keyboardMap.AddRowWithModifiers(6, 17, -1, 0, orm::kModAll, 1);                  // W alone
    // Row 7 excludes every modifier but requires shift, yet the test expects it down with shift
    // held. A required modifier is therefore not counted against the excluded mask. Ctrl, which is
    // not required, switches it off at the next step.
    block.keyboardMap.AddRowWithModifiers(7, 17, -1, orm::kModShift, orm::kModAll, 1);     // shift+W only
    Key(SDL_SCANCODE_LSHIFT, true);
    Key(SDL_SCANCODE_W, true);
    Step();
    EXPECT_TRUE(block.IsDown(3)) << "no modifiers required, none excluded";
    EXPECT_FALSE(block.IsDown(4));
    EXPECT_FALSE(block.IsDown(6));
    EXPECT_TRUE(block.IsDown(7));
    Key(SDL_SCANCODE_RCTRL, true);
    Step();
    EXPECT_TRUE(block.IsDown(4));
    EXPECT_FALSE(block.IsDown(7)) << "ctrl is excluded";
}

TEST_F(ActionTest, AlternateCodeReadWhileConfirmIsNotPrimary) {
    AttachPad();
    block.gamepadMap.AddRow(20, orm::kPadA, orm::kPadB, 0, 0.0f);
    // With confirmOnPrimary at 0 the row answers to its alternate code (B) and ignores its primary
    // (A). Restoring it to 1 drops the action even though B is still held.
    input->confirmOnPrimary = 0;
    pad.Press(SDL_CONTROLLER_BUTTON_A, true);
    Step();
    EXPECT_FALSE(block.IsDown(20));
    pad.Press(SDL_CONTROLLER_BUTTON_A, false);
    pad.Press(SDL_CONTROLLER_BUTTON_B, true);
    Step();
    EXPECT_TRUE(block.IsDown(20));
    input->confirmOnPrimary = 1;
    Step();
    EXPECT_FALSE(block.IsDown(20));
}

TEST_F(ActionTest, StickRowFiresOnItsHalfAboveTheThreshold) {
    AttachPad();
    block.gamepadMap.AddRow(8, 164, -1, 1, 0.0f);  // left stick x below 0
    block.gamepadMap.AddRow(9, 165, -1, 1, 0.5f);  // above 0, past half way
    block.AddAnalogAction(8);
    // Axis values are read over 32767. 12000 gives about 0.37, below row 9's 0.5, and row 8 only
    // takes the negative half. 20000 gives about 0.61, which passes. At -4000, row 8 (threshold 0)
    // fires and its analog value is the positive 4000/32767, about 0.122.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 12000);
    Step();
    EXPECT_FALSE(block.IsDown(8));
    EXPECT_FALSE(block.IsDown(9));
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
    Step();
    EXPECT_TRUE(block.IsDown(9));
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -4000);
    Step();
    EXPECT_TRUE(block.IsDown(8));
    EXPECT_FLOAT_EQ(block.GetAnalogState(8).value, 4000.0f / 32767.0f);
}

TEST_F(ActionTest, AnalogReturnIsIgnoredWhileAltIsHeld) {
    block.keyboardMap.AddRow(5, orm::kScanReturn, -1, 1, 0.0f);
    Key(SDL_SCANCODE_RETURN, true);
    Step();
    EXPECT_FLOAT_EQ(block.GetAnalogState(5).value, 1.0f);
    // With alt held, only the analog value of the Return row is forced to 0.
    Key(SDL_SCANCODE_LALT, true);
    Step();
    EXPECT_FLOAT_EQ(block.GetAnalogState(5).value, 0.0f);
    EXPECT_TRUE(block.IsDown(5)) << "the digital state has no such rule";
}

// While text input has the keyboard (the reader's lock) the maps see no key,
// nor a key held since, until it is let go; the mouse and the pads go on.
TEST_F(ActionTest, TextInputHidesTheKeyboardButNotTheMouseOrThePad) {
    AttachPad();
    block.keyboardMap.AddRow(1, 18, -1, 1, 0.0f);  // E
    block.keyboardMap.AddRow(5, 18, -1, 1, 0.0f);  // E, analog
    block.keyboardMap.AddRowWithModifiers(3, 17, -1, 0, orm::kModShift, 1);  // W without shift
    block.mouseMap.AddRow(2, orm::kMouseLeft, -1, 1, 0.0f);
    block.gamepadMap.AddRow(4, 0, -1, 1, 0.0f);  // A
    framework::KeyboardReader.SetLocked(true);
    Key(SDL_SCANCODE_E, true);
    Key(SDL_SCANCODE_LSHIFT, true);
    Button(SDL_BUTTON_LEFT, true, 5, 5);
    pad.Press(SDL_CONTROLLER_BUTTON_A, true);
    Step();
    EXPECT_FALSE(block.IsDown(1));
    EXPECT_EQ(block.GetAnalogState(5).value, 0.0f);
    EXPECT_TRUE(block.IsPressed(2));
    EXPECT_TRUE(block.IsPressed(4));
    // Unlocked with E and shift still held: both stay hidden until let go.
    framework::KeyboardReader.SetLocked(false);
    Key(SDL_SCANCODE_W, true);
    Step();
    EXPECT_FALSE(block.IsDown(1));
    EXPECT_EQ(block.GetAnalogState(5).value, 0.0f);
    EXPECT_TRUE(block.IsPressed(3)) << "shift held under the lock is no modifier";
    Key(SDL_SCANCODE_E, false);
    Step();
    // E had to be let go after the unlock. Only this fresh press reaches the digital row and the
    // analog row.
    Key(SDL_SCANCODE_E, true);
    Step();
    EXPECT_TRUE(block.IsPressed(1));
    EXPECT_EQ(block.GetAnalogState(5).value, 1.0f);
    pad.Press(SDL_CONTROLLER_BUTTON_A, false);
}

TEST_F(ActionTest, UnknownIdsReadAsUnknown) {
    // An unregistered id reads as kActionUnknown with analog value 0. Raising or suppressing it
    // changes nothing the queries can see.
    EXPECT_EQ(block.GetDigitalState(999), orm::kActionUnknown);
    EXPECT_EQ(block.GetAnalogState(999).word, orm::kActionUnknown);
    EXPECT_EQ(block.GetAnalogState(999).value, 0.0f);
    block.RaiseAction(999);
    block.SuppressAction(999);
    EXPECT_FALSE(block.IsDown(999));
    EXPECT_FALSE(block.IsPressed(999));
    EXPECT_FALSE(block.IsReleased(999));
}

TEST_F(ActionTest, ACapturedKeyNeverReachesTheGame) {
    block.keyboardMap.AddRow(10, 30, -1, 0, 0.0f);  // A, configurable
    orm::MappingRequest_s request;
    request.action = 10;
    // This is one capture step: a frame, then AdvanceMapping, then Update. It returns whether the
    // capture has finished.
    auto step = [&] {
        Frame();
        const bool finished = block.AdvanceMapping(&request);
        block.Update();
        return finished;
    };
    Key(SDL_SCANCODE_K, true);
    EXPECT_FALSE(step());
    EXPECT_TRUE(request.waitRelease) << "a key went down in the request's first frame";
    EXPECT_FALSE(step());
    Key(SDL_SCANCODE_K, false);
    EXPECT_TRUE(step());
    EXPECT_EQ(request.result, orm::kMapResultKey);
    orm::Array<i32> codes;
    block.keyboardMap.GetCodes(10, &codes);
    ASSERT_EQ(codes.Size(), 1);
    EXPECT_EQ(codes[0], 37) << "bound to K";
    // K was bound by the capture. For three updates after its release, action 10 shows no edge at
    // all, so neither the capture's press nor its release leaks into the game.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(block.IsDown(10) || block.IsPressed(10) || block.IsReleased(10));
        Frame();
        block.Update();
    }
    // Only a new press of the bound key fires the action.
    Key(SDL_SCANCODE_K, true);
    Step();
    EXPECT_TRUE(block.IsPressed(10));

    // Escape ends a capture with result 3 and binds nothing.
    orm::MappingRequest_s escape;
    escape.action = 11;
    Key(SDL_SCANCODE_K, false);
    Key(SDL_SCANCODE_ESCAPE, true);
    Frame();
    // Escape ends the capture on its release, as K did. Action 11 ends up with no row.
    EXPECT_FALSE(block.AdvanceMapping(&escape));
    Key(SDL_SCANCODE_ESCAPE, false);
    Frame();
    EXPECT_TRUE(block.AdvanceMapping(&escape));
    EXPECT_EQ(escape.result, orm::kMapResultKey);
    EXPECT_FALSE(block.keyboardMap.HasRowForAction(11));
}

TEST_F(ActionTest, PackedStatesMatchTheReferenceAndUnpack) {
    // The states the reference script packs.
    const i32 patterns[5][3] = {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    orm::InputActionState_c states;
    for (i32 i = 0; i < framework::kPackedInputDigitalCount; ++i) {
        const i32 id = framework::kPackedInputDigitalIds[i];
        states.AddDigitalAction(id);
        // Each pattern is a pressed, down, released triple, and the patterns cycle over the
        // digital ids by index mod 5.
        const i32* p = patterns[i % 5];
        *states.digital.Find(id) = (p[0] ? orm::kActionPressed : 0u) | (p[1] ? orm::kActionDown : 0u) |
                                   (p[2] ? orm::kActionReleased : 0u);
    }
    for (i32 a = 35; a <= 42; ++a) {
        states.AddAnalogAction(a);
        // Values run (a % 7) / 6: 35 and 42 give 0, 36 gives 1/6, and 41 gives 1.
        states.analog.Find(a)->value = static_cast<f32>(a % 7) / 6.0f;
    }
    states.mouseEnabled = 1;
    orm::AnalogPackSpec_s directions[8];
    // This spec list packs analog actions 35-42, one spec each. The lockstep packing uses
    // kPackedInputAnalog instead.
    for (i32 i = 0; i < 8; ++i) directions[i] = {35 + i, 0.0f, 1.0f, 4};

    std::string reference;
    const std::string cmd = "python3 " TEST_SOURCE_DIR "/tests/input/packed_input_reference.py";
    // The script's whole output is collected and compared with two lines that `packed` formats.
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), p)) reference += buffer;
    pclose(p);

    // Each line holds the name, the returned count, then every word as eight hex digits.
    auto packed = [](const char* name, u32 count, const orm::Array<u32>& words) {
        char line[256];
        int n = std::snprintf(line, sizeof(line), "%s %u", name, count);
        for (u32 w : words) n += std::snprintf(line + n, sizeof(line) - n, " %08x", w);
        return std::string(line) + "\n";
    };
    orm::Array<u32> lockstep, eight;
    const u32 lockstepBits = orm::PackActionStates(framework::kPackedInputDigitalIds, framework::kPackedInputDigitalCount,
                                                   framework::kPackedInputAnalog, framework::kPackedInputAnalogCount,
                                                   states, &lockstep);
    const u32 eightBits = orm::PackActionStates(framework::kPackedInputDigitalIds, framework::kPackedInputDigitalCount,
                                                directions, 8, states, &eight);
    EXPECT_EQ(lockstep.Size(), framework::kPackedInputWords);
    EXPECT_EQ(packed("lockstep", lockstepBits, lockstep) + packed("directions", eightBits, eight), reference);

    // Unpacking restores the edges and values in steps of 1/15.
    orm::InputActionState_c back;
    for (i32 id : framework::kPackedInputDigitalIds) back.AddDigitalAction(id);
    for (i32 a = 35; a <= 42; ++a) back.AddAnalogAction(a);
    orm::UnpackActionStates(framework::kPackedInputDigitalIds, framework::kPackedInputDigitalCount, directions, 8,
                            eight.Data(), eight.Size(), &back);
    for (i32 i = 0; i < framework::kPackedInputDigitalCount; ++i) {
        const i32 id = framework::kPackedInputDigitalIds[i];
        EXPECT_EQ(back.IsPressed(id), states.IsPressed(id)) << id;
        EXPECT_EQ(back.IsDown(id), states.IsDown(id)) << id;
        EXPECT_EQ(back.IsReleased(id), states.IsReleased(id)) << id;
    }
    for (i32 a = 35; a <= 42; ++a) {
        const f32 v = static_cast<f32>(a % 7) / 6.0f;
        // The expected value truncates to 1/15 steps rather than rounding. For 36: 1/6 * 15 = 2.5,
        // which becomes 2, so 2/15. For 37: 2/6 * 15 = 5, so 5/15.
        EXPECT_FLOAT_EQ(back.GetAnalogState(a).value, static_cast<f32>(static_cast<i32>(v * 15.0f)) / 15.0f) << a;
    }
    EXPECT_EQ(back.mouseEnabled, 1);
    // A stream cut short reads zeros past its end.
    orm::UnpackActionStates(framework::kPackedInputDigitalIds, framework::kPackedInputDigitalCount, directions, 8,
                            eight.Data(), 1, &back);
    EXPECT_FALSE(back.IsDown(framework::kPackedInputDigitalIds[50]));
    EXPECT_EQ(back.mouseEnabled, 0);
}

}  // namespace
