// The array and function editors driven by mouse events: a fast drag paints
// every element, the editor keeps the active item after the release until it
// is cleared, an empty array is never written, and Ctrl-clicks add and delete
// points of a function that stays sorted while a point dragged past its
// neighbour keeps being dragged.
#include <gtest/gtest.h>

#include <vector>

#include "lib/devgui/editors.h"
#include "lib/devgui/layout.h"
#include "tests/devgui/gui_probe.h"

namespace {

using namespace guitest;
using Editors = GuiProbe;

TEST_F(Editors, FastDragPaintsEveryElementAndThePressStaysWithTheEditor) {
    std::vector<f32> values(8, 0.0f), none;
    i32 x0 = 0, y0 = 0, pressed = 0;
    FnLayout* w = AddWindow(10, 10, 300, 160, [&] {
        MOTTLE::ItemScreenPos(&x0, &y0);
        MOTTLE::EditArrayBinary(MOTTLE::KeyedId("bits"), 8, values.data(), 200, 40);
        MOTTLE::EditArrayBinary(MOTTLE::KeyedId("none"), 0, none.data(), 200, 40);
        MOTTLE::GetCurrentLayout()->SetCursorY(60);
        pressed += MOTTLE::Button(MOTTLE::KeyedId("b"), "Button") ? 1 : 0;
    });
    w->flags &= ~MOTTLE::kLayoutTitle;
    Frames(2);
    // From the left edge to the right one in a single frame; the last
    // element is painted in the frame after, from where the mouse stands.
    Frame({Move(x0 + 1, y0 + 5)});
    Frame({Down()});
    Frame({Move(x0 + 200, y0 + 5)});
    Frame();
    Frame({Up()});
    EXPECT_EQ(values, std::vector<f32>(8, 1.0f));
    // A click on the button edits the array's nearest end instead.
    values.assign(8, 0.0f);
    Frame({Move(x0 + 3, w->y + 62)});
    Frame({Down()});
    Frame({Up()});
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(values[0], 1.0f);
    MOTTLE::ClearActiveItem();
    Frame({Down()});
    Frame({Up()});
    EXPECT_EQ(pressed, 1) << "after the focus is cleared the button takes the click";
}

TEST_F(Editors, CtrlClicksAddAndDeletePointsAndADraggedPointKeepsGoing) {
    f32 xs[4] = {0.0f, 1.0f, 0, 0}, ys[4] = {0.0f, 1.0f, 0, 0};
    i32 count = 2, x0 = 0, y0 = 0;
    FnLayout* w = AddWindow(10, 10, 300, 160, [&] {
        MOTTLE::ItemScreenPos(&x0, &y0);
        MOTTLE::EditFunction(MOTTLE::KeyedId("f"), &count, 2, 4, xs, ys, 0, 1, 0, 1, 100, 100);
    });
    w->flags &= ~MOTTLE::kLayoutTitle;
    Frames(2);
    auto click = [&](i32 x, i32 y, bool ctrl) {
        if (ctrl) Frame({KeyDown("Left Ctrl")});
        Frame({Move(x, y)});
        Frame({Down()});
        Frame({Up()});
        if (ctrl) Frame({KeyUp("Left Ctrl")});
    };
    // (0.5, 0.25) and (0.25, 0.5) come in sorted by x.
    click(x0 + 50, y0 + 75, true);
    click(x0 + 25, y0 + 50, true);
    ASSERT_EQ(count, 4);
    EXPECT_EQ((std::vector<f32>(xs, xs + 4)), (std::vector<f32>{0, 0.25f, 0.5f, 1}));
    EXPECT_EQ((std::vector<f32>(ys, ys + 4)), (std::vector<f32>{0, 0.5f, 0.25f, 1}));
    // Full: a Ctrl-click on empty space adds nothing.
    click(x0 + 80, y0 + 20, true);
    EXPECT_EQ(count, 4);
    // Drag the point at x 0.25 past its neighbour at 0.5 to x 0.75.
    Frame({Move(x0 + 25, y0 + 50)});
    Frame({Down()});
    Frame({Move(x0 + 60, y0 + 50)});
    Frame({Move(x0 + 75, y0 + 50)});
    Frame({Up()});
    EXPECT_EQ((std::vector<f32>(xs, xs + 4)), (std::vector<f32>{0, 0.5f, 0.75f, 1}));
    EXPECT_EQ(ys[2], 0.5f);
    // Ctrl-click on a point deletes it.
    click(x0 + 75, y0 + 50, true);
    EXPECT_EQ(count, 3);
    EXPECT_EQ((std::vector<f32>(xs, xs + 3)), (std::vector<f32>{0, 0.5f, 1}));
}

}  // namespace
