// Debug GUI sliders and the layouts' scroll bars over event lists.
#include <gtest/gtest.h>

#include <cmath>

#include "lib/devgui/slider.h"
#include "tests/devgui/gui_probe.h"

namespace {

using namespace guitest;
using MOTTLE::ItemId;
using Sliders = GuiProbe;

TEST(SliderMaths, AutomaticDecimalsAndZeroPosition) {
    struct Case {
        f32 lo, hi;
        i32 width, decimals;
    };
    // 0..100 and 0..1 at width 350; equal limits and no width stay sensible.
    for (const Case& c : {Case{0, 100, 350, 3}, Case{0, 1, 350, 6}, Case{1, 0, 350, 6}, Case{0, 0.001f, 350, 12},
                          Case{5, 5, 350, 3}, Case{0, 1, 45, 3}, Case{0, 1, 0, 0}})
        EXPECT_EQ(MOTTLE::SliderAutoDecimals(c.lo, c.hi, c.width), c.decimals) << c.lo << ".." << c.hi << " " << c.width;
    // Power 2 on -1..1: zero at the middle, half the travel for -1..0.
    EXPECT_FLOAT_EQ(MOTTLE::SliderRatioFromValue(0, -1, 1, 2, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(MOTTLE::SliderRatioFromValue(-1, -1, 1, 2, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(MOTTLE::SliderRatioFromValue(0.25f, -1, 1, 2, 0.5f), 0.75f);
    EXPECT_TRUE(std::isfinite(MOTTLE::SliderRatioFromValue(3, 3, 3, 1, 0)));
}

// A horizontal slider 100 wide at the client's top left, (0, 21)..(100, 34).
class SliderWindow : public GuiProbe {
protected:
    void Open(f32 lo, f32 hi, f32 power, f32 step, i32 width = 100) {
        window = AddWindow(0, 0, 300, 160, [=, this] {
            changed = MOTTLE::SliderFloatH(MOTTLE::KeyedId("s"), &value, lo, hi, "", width, step, -1, 0, power,
                                           MOTTLE::kNoMarker);
            changedInt = MOTTLE::SliderIntH(MOTTLE::KeyedId("i"), &intValue, 0, 10, "", 100, 1, 0, 1, -999999);
        });
    }
    // Presses at x on the float slider and drags to each of xs in turn.
    void Drag(i32 x, std::initializer_list<i32> xs = {}) {
        Frame({Move(x, 25)});
        Frame({Down()});
        for (i32 to : xs) Frame({Move(to, 25)});
    }
    FnLayout* window = nullptr;
    f32 value = 0;
    i32 intValue = 0;
    bool changed = false, changedInt = false;
};

TEST_F(SliderWindow, PowerCurveAroundTheZeroPosition) {
    Open(-1, 1, 2, 0.25f);
    Drag(50);
    EXPECT_FLOAT_EQ(value, 0.0f);
    Frame({Move(25, 25)});
    EXPECT_FLOAT_EQ(value, -0.25f);
    EXPECT_TRUE(changed);
    Frame({Move(75, 25)});
    EXPECT_FLOAT_EQ(value, 0.25f);
    Frame({Move(290, 25)});  // past the end: the limit
    EXPECT_FLOAT_EQ(value, 1.0f);
    Frame({Up()});
    EXPECT_TRUE(MOTTLE::GetActiveItem().IsNone());
}

TEST_F(SliderWindow, ShiftSnapsDownToMultiplesOfTheStep) {
    Open(0, 1, 1, 0.25f);
    Frame({KeyDown("Left Shift")});
    Drag(49);  // 0.49
    EXPECT_FLOAT_EQ(value, 0.25f);
    Frame({Move(99, 25)});
    EXPECT_FLOAT_EQ(value, 0.75f);
    Frame({Up(), KeyUp("Left Shift")});
}

TEST_F(SliderWindow, IntegerSlidersRoundHalfAwayFromZero) {
    Open(0, 1, 1, 0);
    // The int slider lies below the float one: (0, 37)..(100, 50), 0..10.
    Frame({Move(25, 40)});
    Frame({Down()});
    EXPECT_EQ(intValue, 3);  // 2.5
    EXPECT_TRUE(changedInt);
    Frame({Up()});
    i32 n = 0;
    // -2.5 through a slider from -10 to 0.
    window->fn = [&] { changedInt = MOTTLE::SliderIntH(MOTTLE::KeyedId("n"), &n, -10, 0, "", 100, 1, 0, 1, -999999); };
    Frame({Move(75, 25)});
    Frame({Down()});
    EXPECT_EQ(n, -3);
    Frame({Up()});
}

TEST_F(SliderWindow, EqualLimitsAndNoWidthStayFinite) {
    Open(2, 2, 1, 0.5f);
    Drag(0, {40, 100});
    EXPECT_EQ(value, 2.0f);
    Frame({Up()});
    // A vertical slider of no height, held by the mouse.
    window->fn = [&] {
        changed = MOTTLE::SliderFloatV(MOTTLE::KeyedId("v"), &value, 0, 1, "", 0, 0, -1, 1, 0.5f, 3);
    };
    Frame();
    MOTTLE::SetActiveItem(ItemId{window, window->GetId("v")});
    Frame({Down()});
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
    Frame({Up()});
}

TEST_F(Sliders, ScrollBarThumbDragsAndTheWheelMovesIt) {
    FnLayout* w = AddWindow(10, 10, 150, 221, nullptr, "bar");  // client 200 high
    w->fn = [w] { w->AdvanceCursor(10, 300); };
    Frames(2);
    ASSERT_TRUE(w->flags & MOTTLE::kLayoutVerticalBar);
    EXPECT_EQ(w->scrollRangeY, 100);
    // The bar: x 147..160, y 31..231; its thumb covers the top two thirds.
    Frame({Move(153, 40)});
    Frame({Down()});
    EXPECT_EQ(MOTTLE::GetActiveItem(), (ItemId{&w->scrollY, 0}));
    Frame({Move(153, 140)});
    EXPECT_GT(w->scrollY, 0);
    Frame({Move(153, 175)});
    EXPECT_EQ(w->scrollY, 100);
    Frame({Up()});
    Frame({Wheel(1)});
    EXPECT_EQ(w->scrollY, 0);
}

}  // namespace
