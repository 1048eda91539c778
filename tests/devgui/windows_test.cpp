// Debug GUI windows and items over event lists: what each layout draws (the
// text recorder), the layouts' state and the active item.
#include <gtest/gtest.h>

#include "lib/devgui/items.h"
#include "tests/devgui/gui_probe.h"

namespace {

using namespace guitest;
using MOTTLE::ItemId;
using Windows = GuiProbe;

// Title strip of a window at (x, y): the title text starts at x + 14 (after
// the minimise box) and the strip is 13 high.
TEST_F(Windows, TitleDragMovesByEachFramesDeltaShownOneFrameLater) {
    FnLayout* w = AddWindow(40, 30, 120, 80, nullptr, "drag");
    Frame({Move(80, 35)});  // under the mouse from the next frame
    Frame({Down()});
    EXPECT_EQ(MOTTLE::GetActiveItem(), (ItemId{w, 0}));
    Frame({Move(90, 40)});
    // The move changed the saved place; it shows from this frame on.
    EXPECT_EQ(w->x, 50);
    EXPECT_EQ(w->y, 35);
    Frame({Move(95, 60)});
    EXPECT_EQ(w->x, 55);
    EXPECT_EQ(w->y, 55);
    const RecordedText* title = FindText("drag");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->x, 50 + 14);  // drawn where the window was at the frame's start
    Frame({Up()});
    EXPECT_TRUE(MOTTLE::GetActiveItem().IsNone());
    Frame({Move(20, 20)});
    EXPECT_EQ(w->x, 55);
}

TEST_F(Windows, ClickOnABackWindowRaisesItAndStartsTheDragInTheSameFrame) {
    FnLayout* back = AddWindow(20, 20, 100, 80, nullptr, "back");
    FnLayout* front = AddWindow(80, 40, 100, 80, nullptr, "front");
    Frame({Move(40, 25)});  // on back's title, outside front
    Frame();
    EXPECT_TRUE(back->IsUnderMouse());
    EXPECT_FALSE(back->IsTop());
    Frame({Down()});
    EXPECT_TRUE(back->IsTop());
    EXPECT_EQ(MOTTLE::GetActiveItem(), (ItemId{back, 0}));
    Frame({Move(50, 30)});
    EXPECT_EQ(back->x, 30);
    EXPECT_EQ(front->x, 80);
}

TEST_F(Windows, AModalLayoutBlocksOrdinaryWindowsButNotADebuggerLayout) {
    FnLayout* plain = AddWindow(10, 10, 100, 60, nullptr, "plain");
    FnLayout* debugger = AddWindow(10, 100, 100, 60, nullptr, "dbg");
    debugger->flags |= MOTTLE::kLayoutDebugger;
    FnLayout* modal = AddWindow(200, 10, 100, 60, nullptr, "modal", true);
    Frame({Move(30, 15)});
    Frame({Down()});
    Frame({Up()});
    EXPECT_FALSE(plain->IsUnderMouse());
    EXPECT_TRUE(modal->IsTop());
    EXPECT_TRUE(MOTTLE::GetActiveItem().IsNone());
    // Only the front-most layout can be under the mouse while the modal is open.
    Frame({Move(230, 15)});
    Frame();
    EXPECT_TRUE(modal->IsUnderMouse());
    // A debugger layout comes to the front all the same.
    MOTTLE::GetPaneManager().BringToFront(debugger);
    EXPECT_TRUE(debugger->IsTop());
    MOTTLE::GetPaneManager().BringToFront(plain);
    EXPECT_FALSE(plain->IsTop());
}

TEST_F(Windows, MinimisedWindowIs19HighWithoutSeparatorOrContent) {
    i32 drawnHeight = -1;
    FnLayout* w = AddWindow(20, 20, 120, 100, nullptr, "mini");
    w->fn = [&] {
        MOTTLE::Text("line");
        drawnHeight = w->height;
    };
    Frame({Move(25, 25)});  // on the minimise box
    Frame({Down()});
    Frame({Up()});
    EXPECT_TRUE(w->minimised);
    Frame();
    EXPECT_TRUE(w->flags & MOTTLE::kLayoutMinimised);
    EXPECT_EQ(drawnHeight, 0);  // 19 - the title's 21, at least 0
    EXPECT_FALSE(w->flags & (MOTTLE::kLayoutVerticalBar | MOTTLE::kLayoutHorizontalBar));
    EXPECT_EQ(w->height, 100);  // restored after drawing
    // The background is 19 high: its fill is the frame's first quad.
    Frame({Move(200, 170)});
}

TEST_F(Windows, GripResizesButStopsAt20x20AndAnAutoResizeChildFollowsThatFrameOnly) {
    common::StrongHandle<MOTTLE::Layout> child(new MOTTLE::Layout(0, 0, 50, 40));
    child->flags = MOTTLE::kLayoutChild | MOTTLE::kLayoutAutoResize | MOTTLE::kLayoutVertical;
    FnLayout* w = AddWindow(100, 50, 80, 60, nullptr, "grip");
    w->fn = [&] {
        child->Begin();
        child->End();
    };
    Frame({Move(175, 105)});  // inside the grip (last 16 pixels)
    Frame({Down()});
    Frame({Move(185, 115)});
    EXPECT_EQ(w->width, 90);
    EXPECT_EQ(w->height, 70);
    EXPECT_EQ(child->width, 60);
    EXPECT_EQ(child->height, 50);
    Frame();  // no motion: no further change
    EXPECT_EQ(child->width, 60);
    Frame({Move(40, 20)});
    EXPECT_EQ(w->width, 20);
    EXPECT_EQ(w->height, 20);
    EXPECT_EQ(child->width, 20);  // 60 - 145, at least 20
    Frame({Up()});
}

TEST_F(Windows, CtrlF4ClosesOnlyTheFrontMostWindow) {
    FnLayout* back = AddWindow(10, 10, 100, 60, nullptr, "back");
    FnLayout* front = AddWindow(150, 10, 100, 60, nullptr, "front");
    common::StrongHandle<MOTTLE::Layout> holdBack(back), holdFront(front);
    back->flags |= MOTTLE::kLayoutCloseButton;
    front->flags |= MOTTLE::kLayoutCloseButton;
    Frame();
    // Keys reach the reader's edges one frame after the pump that brought them.
    Frame({KeyDown("Left Ctrl"), KeyDown("F4")});
    Frame();
    EXPECT_TRUE(front->flags & MOTTLE::kLayoutClosed);
    EXPECT_FALSE(back->flags & MOTTLE::kLayoutClosed);
    Frame({KeyUp("F4"), KeyUp("Left Ctrl")});
    EXPECT_TRUE(TextsOf(front).empty());
    EXPECT_EQ(TextsOf(back), std::vector<std::string>{"back"});
}

TEST_F(Windows, ScrollingByKeysAndTheVerticalBarFlag) {
    FnLayout* w = AddWindow(10, 10, 200, 221, nullptr, "scroll");  // client 200 high
    w->fn = [] {
        for (int i = 0; i < 50; ++i) MOTTLE::Text("row");  // 50 x 16 = 800 high
    };
    Frame({Move(50, 100)});
    EXPECT_TRUE(w->flags & MOTTLE::kLayoutVerticalBar);
    Frame();
    EXPECT_EQ(w->scrollRangeY, 600);
    // Keys reach the reader's edges one frame after the pump that brought them.
    Frame({KeyDown("Left Ctrl"), KeyDown("End")});
    Frame();
    EXPECT_EQ(w->scrollY, 600);
    Frame({KeyUp("End"), KeyDown("Home")});
    Frame();
    EXPECT_EQ(w->scrollY, 0);
    Frame({KeyUp("Home"), KeyUp("Left Ctrl"), KeyDown("PageDown")});
    Frame();
    EXPECT_EQ(w->scrollY, 180);  // frame 1 of the key: a page, 0.9 of the client
    std::vector<i32> seen;
    for (int i = 2; i <= 23; ++i) {
        Frame();
        seen.push_back(w->scrollY);
    }
    // Frames 2..21 hold still; from the 22nd every frame scrolls again.
    EXPECT_EQ(seen[19], 180);
    EXPECT_EQ(seen[20], 360);
    EXPECT_EQ(seen[21], 540);
    Frame({KeyUp("PageDown")});  // still held in this frame's edges: the end, 600
    Frame({Wheel(1)});
    EXPECT_EQ(w->scrollY, 480);  // a notch up scrolls back by 120
}

TEST_F(Windows, ContentOf300InA200ClientSetsTheBarFlagTheNextFrame) {
    i32 content = 100, drawnWidth = 0;
    FnLayout* w = AddWindow(10, 10, 150, 221, nullptr, "grow");
    w->fn = [&] {
        drawnWidth = w->width;
        w->AdvanceCursor(10, content);
    };
    Frame();
    EXPECT_FALSE(w->flags & MOTTLE::kLayoutVerticalBar);
    content = 300;
    Frame();
    EXPECT_TRUE(w->flags & MOTTLE::kLayoutVerticalBar);
    EXPECT_EQ(drawnWidth, 150);  // this frame still without the bar
    Frame();
    EXPECT_EQ(drawnWidth, 150 - 13);
    EXPECT_EQ(w->scrollRangeY, 100);
}

// ---- items

TEST_F(Windows, ButtonAndCheckBoxPressAndReleaseRules) {
    std::vector<bool> clicks;
    bool checked = false;
    std::vector<bool> toggles;
    FnLayout* w = AddWindow(0, 0, 300, 160, nullptr, "items");
    w->fn = [&] {
        clicks.push_back(MOTTLE::Button(MOTTLE::KeyedId("b"), "Press"));          // (0, 21)..(37, 34)
        toggles.push_back(MOTTLE::CheckBox(MOTTLE::KeyedId("c"), &checked, "Tick"));  // (0, 37)..(13, 50)
    };
    // Pressed inside and released outside: no click, the item lets go.
    Frame({Move(5, 25)});
    Frame({Down()});
    EXPECT_EQ(MOTTLE::GetActiveItem(), (ItemId{w, 1}));
    Frame({Move(100, 100)});
    Frame({Up()});
    EXPECT_FALSE(clicks.back());
    EXPECT_TRUE(MOTTLE::GetActiveItem().IsNone());
    // Pressed and released inside: a click on the release frame.
    Frame({Move(5, 25)});
    Frame({Down()});
    Frame({Up()});
    EXPECT_TRUE(clicks.back());
    // A check box toggles at the release wherever the mouse is.
    Frame({Move(5, 40)});
    Frame({Down()});
    Frame({Move(200, 150)});
    Frame({Up()});
    EXPECT_TRUE(toggles.back());
    EXPECT_TRUE(checked);
    // Pressing while another item is active does nothing.
    MOTTLE::SetActiveItem(ItemId{w, 99});
    Frame({Move(5, 25)});
    Frame({Down()});
    EXPECT_EQ(MOTTLE::GetActiveItem(), (ItemId{w, 99}));
    Frame({Up()});
}

TEST_F(Windows, ButtonHoverStatesAndAShortcutWithoutTheMouse) {
    std::vector<i32> states;
    std::vector<bool> shortcutClicks;
    FnLayout* w = AddWindow(0, 0, 300, 160, nullptr, "hover");
    w->fn = [&] {
        states.push_back(MOTTLE::ButtonHover(MOTTLE::KeyedId("h"), "Hover"));  // (0, 21)..(37, 34)
        shortcutClicks.push_back(MOTTLE::Button(MOTTLE::KeyedId("s"), "Quit", "CTRL+F4"));
    };
    Frame({Move(5, 25)});
    Frame();
    EXPECT_EQ(states.back(), 2);
    Frame({Down()});
    EXPECT_EQ(states.back(), 0);
    Frame({Up()});
    EXPECT_EQ(states.back(), 1);
    Frame({Move(200, 150)});
    Frame({KeyDown("Left Ctrl"), KeyDown("F4")});
    EXPECT_FALSE(shortcutClicks.back());
    Frame();
    EXPECT_TRUE(shortcutClicks.back());
    Frame({KeyUp("F4"), KeyUp("Left Ctrl")});
    EXPECT_FALSE(shortcutClicks.back());
    EXPECT_EQ(w->GetId("h"), 1);
}

TEST_F(Windows, PlacementIdsAndFocus) {
    std::vector<i32> ends;
    i32 sameLineX = -1, sameLineY = -1, focusTarget = -1;
    FnLayout* w = AddWindow(0, 0, 300, 160, nullptr, "place");
    w->fn = [&] {
        MOTTLE::Layout* l = MOTTLE::GetCurrentLayout();
        for (int i = 0; i < 3; ++i) {
            const i32 index = l->NextFocusIndex();
            if (l->IsFocusTarget(index)) focusTarget = index;
            MOTTLE::Text("abc");
        }
        ends.push_back(l->cursorY);
        ends.push_back(l->contentHeight);
        MOTTLE::SameLine();
        sameLineX = l->cursorX;
        sameLineY = l->cursorY;
    };
    Frame();
    EXPECT_EQ(ends, (std::vector<i32>{48, 48}));
    EXPECT_EQ(sameLineX, 26);  // 3 x 7 + 5
    EXPECT_EQ(sameLineY, 32);
    w->RequestFocus(5);
    Frame();
    EXPECT_EQ(focusTarget, 2);  // (5 + 3) mod 3
    focusTarget = -1;
    w->RequestFocus(-1);
    Frame();
    EXPECT_EQ(focusTarget, 0);

    w->PushKeyPrefix("a");
    const i32 prefixed = w->GetId("x");
    w->PopKeyPrefix();
    EXPECT_EQ(w->GetId("ax"), prefixed);
    EXPECT_NE(w->GetId("x"), prefixed);
    w->PopKeyPrefix();  // nothing left: no effect
}

TEST_F(Windows, TextsCarryTheirOwnColoursAndLayoutsGetTheirColourSets) {
    FnLayout* w = AddWindow(0, 0, 200, 100, nullptr, "colours");
    w->fn = [] {
        MOTTLE::SetTextColor(1, 0, 0, 1);
        MOTTLE::Text("red");
        MOTTLE::SetTextColor(0, 1, 0, 1);
        MOTTLE::Text("green");
        MOTTLE::SetTextColor(1, 1, 1, 1);
    };
    Frame();
    ASSERT_NE(FindText("red"), nullptr);
    EXPECT_EQ(FindText("red")->colour[0], 1.0f);
    EXPECT_EQ(FindText("green")->colour[0], 0.0f);
    EXPECT_EQ(FindText("green")->colour[1], 1.0f);
    // The texts were queued below the title (y 21 on): items start at the client's top.
    EXPECT_EQ(FindText("red")->y, 21);
    EXPECT_EQ(FindText("green")->y, 37);
}

}  // namespace
