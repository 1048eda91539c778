// Pad slots over SDL's virtual joysticks (game-controller type, with a rumble
// callback): slots follow device events, stick values pass the dead zone,
// triggers and buttons map onto the pad codes, rumble reaches the device and
// stops on its countdown.
#include "input_test_support.h"

namespace {

using itest::VirtualPad;

// Two virtual pads are detached in TearDown if attached, before the base deletes the input system.
class PadTest : public itest::InputTest {
protected:
    void TearDown() override {
        for (VirtualPad* p : {&first, &second})
            if (p->joystick) p->Detach();
        InputTest::TearDown();
    }
    VirtualPad first, second;
};

// Attaching alone plus an Update does not fill a slot; only the window's pump in Frame delivers
// the device event. Each pad keeps its slot. On detach, slot 0 keeps the pad but reads
// disconnected until Frame pumps the removal, which then clears the slot.
TEST_F(PadTest, SlotsFollowDeviceEvents) {
    first.Attach();
    input->Update(1.0f / 60.0f);
    EXPECT_EQ(input->GetGamepad(0), nullptr) << "no device event seen yet";
    Frame();
    orm::Gamepad_c* pad0 = input->GetGamepad(0);
    ASSERT_NE(pad0, nullptr);
    EXPECT_TRUE(pad0->connected);
    EXPECT_EQ(pad0->GetKind(), 1);
    second.Attach();
    Frame();
    ASSERT_NE(input->GetGamepad(1), nullptr);
    EXPECT_EQ(input->GetGamepad(0), pad0) << "a pad keeps its slot";
    EXPECT_EQ(input->CountConnectedGamepads(), 2);

    // Detached, the pad keeps its slot reading disconnected until the next
    // device event.
    first.Detach();
    // Update without a pump polls the pad as gone but leaves the slot filled, so
    // CountConnectedGamepads drops to 1 while GetGamepad(0) still returns the pad.
    input->Update(1.0f / 60.0f);
    ASSERT_EQ(input->GetGamepad(0), pad0);
    EXPECT_FALSE(pad0->connected);
    EXPECT_EQ(input->CountConnectedGamepads(), 1);
    Frame();
    EXPECT_EQ(input->GetGamepad(0), nullptr);
    EXPECT_NE(input->GetGamepad(1), nullptr);
    // Indices outside the slots, 4 and -1, return null rather than a pad.
    EXPECT_EQ(input->GetGamepad(4), nullptr);
    EXPECT_EQ(input->GetGamepad(-1), nullptr);
}

TEST_F(PadTest, SticksButtonsAndTriggers) {
    first.Attach();
    Frame();
    orm::Gamepad_c* pad = input->GetGamepad(0);
    ASSERT_NE(pad, nullptr);
    struct Case {
        i16 raw;
        f32 x;
    };
    // Dead zone 0.1: 3276 reads 0, one unit more reads v / 32767.
    for (const Case& c : {Case{3276, 0.0f}, Case{3277, 3277.0f / 32767.0f}, Case{-3276, 0.0f},
                          Case{-32768, -1.0f}, Case{32767, 1.0f}}) {
        // Each raw value is tested on its own Frame, so each reading reflects that value alone.
        first.Axis(SDL_CONTROLLER_AXIS_LEFTX, c.raw);
        Frame();
        EXPECT_FLOAT_EQ(pad->axes[orm::kAxisLeftX], c.x) << c.raw;
    }
    first.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    // y is up: SDL's -32768 (pushed up) reads 1.0.
    first.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    // The y axes are flipped: RIGHTY at 16384 (pushed down) reads -16384/32767 on the axis, while
    // the "right stick down" code 171 reports the same amount as a positive value.
    first.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 16384);
    // A left-trigger value of just 1 already reads as the full left-trigger button, with value
    // 1.0, while the untouched right trigger stays up.
    first.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1);
    first.Press(SDL_CONTROLLER_BUTTON_A, true);
    first.Press(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    first.Press(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true);
    Frame();
    EXPECT_FLOAT_EQ(pad->axes[orm::kAxisLeftY], 1.0f);
    EXPECT_FLOAT_EQ(pad->axes[orm::kAxisRightY], -16384.0f / 32767.0f);
    EXPECT_FLOAT_EQ(pad->GetInputValue(166), 1.0f) << "left stick up";
    EXPECT_FLOAT_EQ(pad->GetInputValue(167), 0.0f);
    EXPECT_FLOAT_EQ(pad->GetInputValue(171), 16384.0f / 32767.0f) << "right stick down";
    for (i32 code : {orm::kPadA, orm::kPadDpadUp, orm::kPadRightStick, orm::kPadLeftTrigger}) {
        EXPECT_TRUE(pad->buttons[code]) << code;
        EXPECT_TRUE(pad->pressed[code]) << code;
        EXPECT_FLOAT_EQ(pad->GetInputValue(code), 1.0f);
    }
    EXPECT_FALSE(pad->buttons[orm::kPadRightTrigger]);
    EXPECT_TRUE(pad->anyPressed);
    EXPECT_TRUE(pad->anyAxis);
    // Codes outside the table, 176 and -1, read 0.
    EXPECT_FLOAT_EQ(pad->GetInputValue(176), 0.0f);
    EXPECT_FLOAT_EQ(pad->GetInputValue(-1), 0.0f);
    first.Press(SDL_CONTROLLER_BUTTON_A, false);
    Frame();
    EXPECT_TRUE(pad->released[orm::kPadA]);
    EXPECT_FALSE(pad->anyPressed);
    // After A is released, anyPressed clears, but anyHeld stays set because D-pad up, the right
    // stick click and the trigger are still held.
    EXPECT_TRUE(pad->anyHeld);
}

TEST_F(PadTest, RumbleReachesTheDeviceAndStopsOnItsCountdown) {
    first.Attach();
    Frame();
    orm::Gamepad_c* pad = input->GetGamepad(0);
    ASSERT_NE(pad, nullptr);
    // Strengths scale to 16 bits and are truncated: 0.5 × 65535 = 32767.5 gives 32767. A last
    // argument of 0 sets no countdown, so 200 frames later the device still has the same values.
    pad->SetRumble(1.0f, 0.5f, 0.0f);
    ASSERT_FALSE(first.rumbles.empty());
    EXPECT_EQ(first.rumbles.back(), std::make_pair(u16(65535), u16(32767)));
    for (int i = 0; i < 200; ++i) Frame();
    EXPECT_EQ(first.rumbles.back(), std::make_pair(u16(65535), u16(32767))) << "no timeout: it lasts";

    // A last argument of 1.0 with updates of 1/60 runs for 60 updates. The device values stay
    // nonzero through update 59 and drop to 0,0 on the 60th, when rumbleUpdatesLeft reaches 0.
    pad->SetRumble(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(first.rumbles.back(), std::make_pair(u16(65535), u16(65535)));
    for (int update = 1; update <= 60; ++update) {
        input->Update(1.0f / 60.0f);
        if (update < 60) {
            ASSERT_NE(first.rumbles.back(), std::make_pair(u16(0), u16(0))) << update;
        }
    }
    EXPECT_EQ(first.rumbles.back(), std::make_pair(u16(0), u16(0))) << "stopped on the 60th update";
    EXPECT_EQ(pad->rumbleUpdatesLeft, 0);
}

}  // namespace
