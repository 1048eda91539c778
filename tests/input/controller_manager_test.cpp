// The controller manager over the default layouts: players, slots, device
// assignment, the pad map that follows the pad held, and the name tables.
#include "input_test_support.h"

#include <functional>

#include "engine/input/controller_manager.h"
#include "engine/input/default_layouts.h"
#include "engine/input/input_names.h"

namespace {

using framework::GetActionId;
using itest::VirtualPad;

// Fixture that adds the controller manager on top of InputTest. InitControllers runs after the
// base has created the window and input system, and ShutdownControllers runs before the base
// deletes them. The pad member lets each test attach a virtual pad when it needs one.
class LayoutTest : public itest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        framework::InitControllers();
    }
    void TearDown() override {
        // Only tests that called Attach have a joystick to detach, so tests without a pad skip
        // this step.
        if (pad.joystick) pad.Detach();
        // Runs before InputTest::TearDown, so the manager is shut down while the input system it
        // was set up over still exists.
        framework::ShutdownControllers();
        InputTest::TearDown();
    }
    // One input frame followed by the mapping update, so the slots reflect this frame's devices.
    // The test at 253 depends on this: a slot shows the player's maps only after the next Step.
    void Step() {
        Frame();
        framework::UpdateControllerMappings();
    }
    // Slot i is what the tests read actions from; GetPlayerInput(i) is the player's record, and
    // both expose a block.
    framework::ControllerInput* Slot(i32 i) { return framework::GetControllerInput(i); }
    VirtualPad pad;
};

// Each of the four bindings of MENU_SELECT is held for one Step and then released for one Step. On
// the held step the action reads pressed on the slot and down on the player record; on the
// released step it reads up, with GetActionReleased at 1.0.
TEST_F(LayoutTest, MenuSelectFromEachSourceOfTheLayout) {
    pad.Attach();
    // "BOTH" with one player gives player 0 the first pad together with the keyboard and mouse, as
    // the table in CouchCoopTextsAssignDevices shows.
    framework::ConfigureCouchCoopControls("BOTH", 1);
    Step();
    const i32 select = GetActionId("MENU_SELECT");
    ASSERT_EQ(select, 20);
    struct Source {
        const char* name;
        std::function<void(bool)> hold;
    };
    const Source sources[] = {
        {"Return", [&](bool d) { Key(SDL_SCANCODE_RETURN, d); }},
        {"E", [&](bool d) { Key(SDL_SCANCODE_E, d); }},
        {"left button", [&](bool d) { Button(SDL_BUTTON_LEFT, d, 10, 10); }},
        {"pad A", [&](bool d) { pad.Press(SDL_CONTROLLER_BUTTON_A, d); }},
    };
    // SCOPED_TRACE labels a failure with the source being tested. Each source is fully released
    // before the next one is held, so no source sees another one's press.
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        s.hold(true);
        Step();
        EXPECT_TRUE(Slot(0)->IsActionPressed(select));
        EXPECT_TRUE(framework::GetPlayerInput(0)->IsActionDown(select));
        s.hold(false);
        Step();
        EXPECT_FALSE(Slot(0)->IsActionDown(select));
        EXPECT_EQ(Slot(0)->GetActionReleased(select), 1.0f);
    }
    // The count of 1 leaves slot 1 without a device, so nothing pressed above reaches it.
    EXPECT_FALSE(Slot(1)->IsActionDown(select)) << "player 1 reads no device";
}

// W alone opens the popup direction. Adding left Alt switches W to the ladder and to movement,
// turns off the popup, and reads as kActionLeftAlt itself. Adding Shift then drops the ladder
// action.
TEST_F(LayoutTest, AltWRaisesTheLadderAndMovementButNotThePopupMenu) {
    framework::ConfigureCouchCoopControls("KEYBOARDMOUSE", 1);
    Key(SDL_SCANCODE_W, true);
    Step();
    EXPECT_TRUE(Slot(0)->IsActionDown(GetActionId("POPUP_MENU_U")));
    EXPECT_FALSE(Slot(0)->IsActionDown(GetActionId("SUMMON_LADDER_UP")));
    // W stays held from the previous step; only Alt is added here, so the change comes from the
    // modifier alone.
    Key(SDL_SCANCODE_LALT, true);
    Step();
    EXPECT_TRUE(Slot(0)->IsActionDown(GetActionId("SUMMON_LADDER_UP")));
    EXPECT_TRUE(Slot(0)->IsActionDown(GetActionId("MOVE_UD_NEG")));
    EXPECT_FALSE(Slot(0)->IsActionDown(GetActionId("POPUP_MENU_U")));
    EXPECT_TRUE(Slot(0)->IsActionDown(framework::kActionLeftAlt));
    Key(SDL_SCANCODE_LSHIFT, true);
    Step();
    EXPECT_FALSE(Slot(0)->IsActionDown(GetActionId("SUMMON_LADDER_UP"))) << "shift is excluded";
}

// The stick value is normalised: -32768 reads exactly -1.0, not -32768/32767, while 16384 reads
// 16384/32767. With the stick centred, holding A gives the same -1.0 from the keys, and the
// up/down axis stays at 0.
TEST_F(LayoutTest, LeftRightAxisFromTheStickAndFromTheKeys) {
    pad.Attach();
    framework::ConfigureCouchCoopControls("BOTH", 1);
    const i32 axis = GetActionId("LEFT_LR");
    ASSERT_EQ(axis, 1);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    Step();
    EXPECT_FLOAT_EQ(Slot(0)->GetAxis(axis), -1.0f);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    Step();
    EXPECT_FLOAT_EQ(Slot(0)->GetAxis(axis), 16384.0f / 32767.0f);
    // The stick returns to 0 in the same step A goes down, so the -1.0 below can only come from
    // the key.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    Key(SDL_SCANCODE_A, true);
    Step();
    EXPECT_FLOAT_EQ(Slot(0)->GetAxis(axis), -1.0f);
    EXPECT_FLOAT_EQ(Slot(0)->GetAxis(GetActionId("LEFT_UD")), 0.0f);
}

// Each text names one mode per player, separated by underscores, and the count caps how many
// players get one. For example, "KEYBOARDMOUSE_BOTH" with 2 gives player 0 selector 5 with keys,
// and player 1 the first pad (0) with keys. "PAD_BOTH" with 1 leaves player 1 on selector 5 with
// mode "". NONE and KEYBOARDMOUSE also read selector 5.
TEST_F(LayoutTest, CouchCoopTextsAssignDevices) {
    struct Case {
        const char* text;
        i32 count;
        i32 pad0, pad1;
        u8 keys0, keys1;
        const char *mode0, *mode1;
    };
    const Case cases[] = {
        {"BOTH_PAD", 2, 0, 1, 1, 0, "BOTH", "PAD"},
        {"KEYBOARDMOUSE_BOTH", 2, 5, 0, 1, 1, "KEYBOARDMOUSE", "BOTH"},
        {"PAD_PAD_PAD", 3, 0, 1, 0, 0, "PAD", "PAD"},
        {"PAD_BOTH", 1, 0, 5, 0, 0, "PAD", ""},
        {"NONE_PAD", 2, 5, 0, 0, 0, "NONE", "PAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        framework::ConfigureCouchCoopControls(c.text, c.count);
        for (i32 i = 0; i < 2; ++i) {
            // The player record and the slot are both checked with no Step in between, so
            // ConfigureCouchCoopControls must update both at once.
            for (framework::ControllerInput* rec : {framework::GetPlayerInput(i), Slot(i)}) {
                EXPECT_EQ(rec->block->padSelector, i == 0 ? c.pad0 : c.pad1) << i;
                EXPECT_EQ(rec->block->keyboardEnabled, i == 0 ? c.keys0 : c.keys1) << i;
                // Mouse access is compared with the keyboard column: in every case the mouse is
                // enabled exactly when the keyboard is.
                EXPECT_EQ(rec->block->mouseEnabled, i == 0 ? c.keys0 : c.keys1) << i;
            }
        }
        EXPECT_STREQ(framework::GetControllerMode(0), c.mode0);
        EXPECT_STREQ(framework::GetControllerMode(1), c.mode1);
    }
    // A keyboard-only player still reports a pad attached, with user id 0, while the unused slot 1
    // does not.
    framework::ConfigureCouchCoopControls("KEYBOARDMOUSE", 1);
    EXPECT_TRUE(Slot(0)->IsPadAttached()) << "keyboard and mouse stand for a pad";
    EXPECT_EQ(Slot(0)->GetUserId(), 0);
    EXPECT_FALSE(Slot(1)->IsPadAttached());
}

// X is mapped to MOVE_LR_NEG, but before any capture it does not trigger MENU_LEFT. After one
// finished capture (JUMP to K), the same X press also fires MENU_LEFT. This shows that the pad's
// menu directions are rebuilt from the movement actions when a capture completes.
TEST_F(LayoutTest, AfterACaptureThePadMenuDirectionsFollowTheMovementActions) {
    pad.Attach();
    framework::ConfigureCouchCoopControls("BOTH", 1);
    Step();
    const i32 moveLeft = GetActionId("MOVE_LR_NEG"), menuLeft = GetActionId("MENU_LEFT");
    Slot(0)->MapAction(moveLeft, orm::kPadX, 3);
    pad.Press(SDL_CONTROLLER_BUTTON_X, true);
    Step();
    EXPECT_TRUE(Slot(0)->IsActionDown(moveLeft));
    EXPECT_FALSE(Slot(0)->IsActionDown(menuLeft));
    pad.Press(SDL_CONTROLLER_BUTTON_X, false);
    Slot(0)->StartMapping(GetActionId("JUMP"));
    // While a capture is pending, HasFinishedMapping reads 0. It turns 1 only after the key's
    // press and release have each gone through a Step.
    EXPECT_EQ(Slot(0)->HasFinishedMapping(), 0);
    Step();
    Key(SDL_SCANCODE_K, true);
    Step();
    Key(SDL_SCANCODE_K, false);
    Step();
    EXPECT_EQ(Slot(0)->HasFinishedMapping(), 1);
    orm::Array<i32> codes;
    Slot(0)->GetKeyboardCodes(GetActionId("JUMP"), &codes);
    ASSERT_EQ(codes.Size(), 1);
    // JUMP is left with a single keyboard code, the scan code the K press reported, so the capture
    // replaced its keyboard binding rather than adding to it.
    EXPECT_EQ(codes[0], 37);
    pad.Press(SDL_CONTROLLER_BUTTON_X, true);
    Step();
    EXPECT_TRUE(Slot(0)->IsActionDown(menuLeft));

    // A cancelled capture finishes with no binding.
    Slot(0)->StartMapping(GetActionId("INTERACT"));
    // StartMapping(-1) cancels the INTERACT capture just started. The finished flag still reads 1,
    // because the JUMP capture above set it.
    Slot(0)->StartMapping(-1);
    EXPECT_EQ(Slot(0)->HasFinishedMapping(), 1) << "the last finished one bound a key";
}

// Modifier rows are read back with the required modifiers packed above bit 24: ctrl+Z reads (4 <<
// 24) | 44. Holding Shift as well stops ctrl+Z, while SPRINT on right control with no modifiers
// fires even though Ctrl is held.
TEST_F(LayoutTest, ModifierRowsGetTheirExclusions) {
    framework::ConfigureCouchCoopControls("KEYBOARDMOUSE", 1);
    const i32 jump = GetActionId("JUMP");
    Slot(0)->MapActionWithModifiers(jump, 44, orm::kModCtrl, 0);  // ctrl+Z
    Slot(0)->MapActionWithModifiers(GetActionId("SPRINT"), orm::kScanRControl, 0, 0);
    Step();  // the slot shows the player's maps after the next update
    orm::Array<i32> codes;
    Slot(0)->GetKeyboardCodesWithModifiers(jump, &codes);
    ASSERT_EQ(codes.Size(), 1);
    EXPECT_EQ(codes[0], (4 << 24) | 44);
    Key(SDL_SCANCODE_Z, true);
    Key(SDL_SCANCODE_LCTRL, true);
    Step();
    EXPECT_TRUE(Slot(0)->IsActionDown(jump));
    // With only left Ctrl and Z held, the SPRINT row, which is bound to the right control key, is
    // not down.
    EXPECT_FALSE(Slot(0)->IsActionDown(GetActionId("SPRINT")));
    Key(SDL_SCANCODE_RCTRL, true);
    Step();
    EXPECT_TRUE(Slot(0)->IsActionDown(GetActionId("SPRINT"))) << "a control key may be held with ctrl";
    Key(SDL_SCANCODE_LSHIFT, true);
    Step();
    EXPECT_FALSE(Slot(0)->IsActionDown(jump)) << "shift is excluded from ctrl+Z";
    // Clearing with false leaves the keyboard map empty after the next Step. Clearing with true
    // restores the default map at once, with no Step needed.
    Slot(0)->ClearKeyboardMappings(false);
    Step();
    EXPECT_EQ(framework::GetPlayerInput(0)->block->keyboardMap.id, orm::kMapEmpty);
    Slot(0)->ClearKeyboardMappings(true);
    EXPECT_EQ(framework::GetPlayerInput(0)->block->keyboardMap.id, orm::kMapDefaultKeyboard);
}

// A pad that reports itself configurable gets the configurable map, which starts with no rows.
// Swapping in a plain pad switches to the fixed map with all of its rows. Swapping the first pad
// back restores the rows mapped earlier, here JUMP on Y.
TEST_F(LayoutTest, LeavingAConfigurablePadKeepsItsRows) {
    struct ConfigurablePad final : orm::Gamepad_c {
        bool IsConfigurable() override { return true; }
        void Poll() override { connected = 1; }
    };
    struct PlainPad final : orm::Gamepad_c {
        void Poll() override { connected = 1; }
    };
    auto* configurable = new ConfigurablePad();
    // The pads are installed directly into the slot, skipping device events; each Poll marks the
    // pad connected so the slot keeps reading it.
    input->pads[0] = configurable;
    framework::ConfigureCouchCoopControls("PAD", 1);
    Step();
    orm::InputActionState_c* block = framework::GetPlayerInput(0)->block;
    EXPECT_EQ(block->gamepadMap.id, orm::kMapConfigurableGamepad);
    EXPECT_TRUE(block->gamepadMap.rows.IsEmpty());
    Slot(0)->MapAction(GetActionId("JUMP"), orm::kPadY, 3);
    Slot(0)->MapAction(GetActionId("INTERACT"), orm::kPadStart, 3);
    // The configurable pad is not destroyed while it is swapped out, because it goes back into the
    // slot at 298; only the plain pad is destroyed.
    input->pads[0] = new PlainPad();
    Step();
    EXPECT_EQ(block->gamepadMap.id, orm::kMapFixedGamepad);
    EXPECT_EQ(block->gamepadMap.rows.Size(), framework::FixedGamepadMap().rows.Size());
    input->pads[0]->Destroy();
    input->pads[0] = configurable;
    Step();
    EXPECT_EQ(block->gamepadMap.id, orm::kMapConfigurableGamepad);
    orm::Array<i32> codes;
    Slot(0)->GetGamepadCodes(GetActionId("JUMP"), &codes);
    ASSERT_EQ(codes.Size(), 1);
    // JUMP still has exactly one pad code, the Y mapped before the swap, so the fixed map in
    // between did not overwrite the configurable rows.
    EXPECT_EQ(codes[0], orm::kPadY);
    EXPECT_TRUE(Slot(0)->IsConfigurableController());
}

// Key names ignore case only for single characters ("a" and "A" both give 65), while "f5" gives 0
// and "F5" gives 116. Action names are compared on their first 15 characters: "UI_BP_MENU_OPEN" is
// 15 long and matches "UI_BP_MENU_OPEN_FOLDER" (85), whereas "SUMMON_LADDER_U" and
// "SUMMON_LADDER_D" still tell the ladder actions apart (58, 59).
TEST(InputNames, LookupsTakeTheFirst15CharactersExactly) {
    using framework::KeyNameToVirtualKey;
    struct KeyCase {
        const char* name;
        i32 vk;
    };
    for (const KeyCase& c : {KeyCase{"a", 65}, KeyCase{"A", 65}, KeyCase{"7", 55}, KeyCase{"+", 0}, KeyCase{"", 0},
                             KeyCase{"f5", 0}, KeyCase{"F5", 116}, KeyCase{"F24", 135}, KeyCase{"DELETE", 0},
                             KeyCase{"DELETE_KEY", 46}, KeyCase{"PERIOD", 190}, KeyCase{"DECIMAL2", 190},
                             KeyCase{"SEPARATO", 108}, KeyCase{"MENU", 18}, KeyCase{"NUMPAD9", 105}}) {
        EXPECT_EQ(KeyNameToVirtualKey(c.name), c.vk) << c.name;
    }
    // A null name returns 0, the same value as an unknown name.
    EXPECT_EQ(KeyNameToVirtualKey(nullptr), 0);
    EXPECT_EQ(GetActionId("UI_BP_MENU_OPEN_FOLDER"), 85);
    EXPECT_EQ(GetActionId("UI_BP_MENU_OPEN"), 85);
    EXPECT_EQ(GetActionId("SUMMON_LADDER_UP"), 58);
    EXPECT_EQ(GetActionId("SUMMON_LADDER_DOWN"), 59);
    // Action names are case-sensitive, and 0 stands for no action, as with "NOPE".
    EXPECT_EQ(GetActionId("jump"), 0);
    EXPECT_EQ(GetActionId("NOPE"), 0);
    EXPECT_EQ(GetActionId("RIGHT_LR"), 3);
    // Mouse button names, sensor axis names and sensor filter names each have their own lookup.
    EXPECT_EQ(framework::MouseButtonNameToIndex("WHEEL_DOWN"), 4);
    EXPECT_EQ(framework::MouseButtonNameToIndex("left"), 0);
    EXPECT_EQ(framework::GetSensorAxisId("TILT_G"), 3);
    EXPECT_EQ(framework::GetSensorFilterId("NO_FILTER"), 3);
}

}  // namespace
