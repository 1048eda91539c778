// A script's tuning window (script_window.gm) in the game's frame order: each
// frame the events are pumped, the script pass runs, then the GUI draws the
// window and its callback builds the items; the test finds the items by the
// texts they drew and reads back what the callback kept.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include "app/main/script_setup.h"
#include "script/gmMachine.h"
#include "script/gmStringObject.h"
#include "script/gmTableObject.h"
#include "script/gmVector4.h"
#include "tests/devgui/gui_probe.h"

namespace {

using namespace guitest;
using MOTTLE::ItemId;

class ScriptWindow : public GuiProbe {
protected:
    void SetUp() override {
        hooks.width = 640;  // the whole window on the screen
        hooks.height = 480;
        GuiProbe::SetUp();
        SetUpGameScripting(&machine);
        std::stringstream source;
        source << std::ifstream(std::string(TEST_SOURCE_DIR) + "/tests/devgui/script_window.gm").rdbuf();
        const int errors = machine.RunSource(source.str().c_str(), nullptr, true, "script_window.gm");
        machine.GetLog().PrintAllAndClear(stderr);
        ASSERT_EQ(errors, 0);
        scriptPass = [this] { RunScriptPass(&machine); };
        Frames(2);
        layout = Window();
        ASSERT_NE(layout, nullptr);
    }
    void TearDown() override {
        scriptPass = nullptr;
        ShutdownGameScripting(&machine);
        GuiProbe::TearDown();
    }

    MOTTLE::Layout* Window() {
        for (const auto& l : MOTTLE::GetPaneManager().layouts)
            if (l->name == "Tuning") return l.Get();
        return nullptr;
    }
    gmVariable Seen(const char* name) {
        gmTableObject* seen = machine.GetGlobals()->GetByName(&machine, "Seen").GetTableObjectSafe();
        return seen ? seen->GetByName(&machine, name) : gmVariable();
    }
    f32 Float(const char* name) {
        const gmVariable v = Seen(name);
        return v.IsInt() ? f32(v.m_int) : v.m_type == GM_FLOAT ? v.m_float : -1000.0f;
    }
    i32 Int(const char* name) { return Seen(name).IsInt() ? Seen(name).m_int : -1000; }
    std::string Str(const char* name) {
        const gmStringObject* s = Seen(name).GetStringObjectSafe();
        return s ? s->GetString() : "(not a string)";
    }
    // A vector4 as it is, a vector3 with w -1; all -1000 for anything else.
    std::array<f32, 4> Vec(const char* name) {
        const gmVariable v = Seen(name);
        std::array<f32, 4> c{-1000, -1000, -1000, -1000};
        if (v.m_type == GM_VEC3) {
            v.GetVector(c[0], c[1], c[2]);
            c[3] = -1;
        } else {
            gmGetVector4(v, c.data());
        }
        return c;
    }
    // Where a text was drawn this frame.
    std::pair<i32, i32> At(const std::string& text) {
        const RecordedText* t = FindText(text);
        EXPECT_NE(t, nullptr) << text;
        return t ? std::make_pair(t->x, t->y) : std::make_pair(-100, -100);
    }
    void Press(i32 x, i32 y) {
        Frame({Move(x, y)});
        Frame({Down()});
    }
    void Click(i32 x, i32 y) {
        Press(x, y);
        Frame({Up()});
    }

    gmMachine machine;
    MOTTLE::Layout* layout = nullptr;
};

TEST_F(ScriptWindow, SlidersChangeTheScriptsValues) {
    // The float slider (200 long) ends one pixel before its label.
    auto [fx, fy] = At("float");
    Press(fx - 201 + 150, fy + 6);
    EXPECT_NEAR(Float("float"), 0.75f, 0.003f);
    Frame({Move(fx - 201 + 50, fy + 6)});
    EXPECT_NEAR(Float("float"), 0.25f, 0.003f);
    Frame({Up()});
    EXPECT_EQ(Seen("float").m_type, GM_FLOAT);

    // 0..10 over 350 pixels has a thumb of one unit: a press at x lands on
    // round(10 (x / 350 - 1/22) / (10/11)), which is 0 at 25 pixels and 1 at
    // 38 (without a thumb both would be 1; with one of two units both 0).
    auto [ix, iy] = At("int");
    const i32 x0 = ix - 351;
    Press(x0 + 25, iy + 6);
    EXPECT_EQ(Int("int"), 0);
    Frame({Move(x0 + 38, iy + 6)});
    EXPECT_EQ(Int("int"), 1);
    Frame({Up()});

    // Four sliders of 60 side by side, 63 apart; only the last is labelled.
    auto [vx, vy] = At("xyzw");
    const i32 start = vx - 61 - 3 * 63;
    Click(start + 15, vy + 6);
    Click(start + 63 + 45, vy + 6);
    const std::array<f32, 4> v = Vec("xyzw");
    EXPECT_NEAR(v[0], 0.25f, 0.02f);
    EXPECT_NEAR(v[1], 0.75f, 0.02f);
    EXPECT_FLOAT_EQ(v[2], 0.5f);
    EXPECT_FLOAT_EQ(v[3], 0.0f) << "a vector3 comes back as a vector4 with w 0";

    // In the horizontal child the float slider stands: 13 wide, 100 high,
    // its label to its right; up is more. Too narrow for decimals in its
    // text, it still moves through fractions.
    auto [ux, uy] = At("upright");
    Press(ux - 7, uy + 75);
    EXPECT_NEAR(Float("upright"), 0.25f, 0.02f);
    Frame({Move(ux - 7 + 200, uy + 25)});
    EXPECT_NEAR(Float("upright"), 0.75f, 0.02f) << "sideways moves change nothing";
    Frame({Up()});
    EXPECT_EQ(Int("done"), Int("frames")) << "the callback ran to its end every frame";
}

TEST_F(ScriptWindow, CheckBoxAndButtonsReportAsTheirItems) {
    auto [cx, cy] = At("check");
    Press(cx - 7, cy + 6);
    EXPECT_EQ(Int("check"), 0) << "a check box toggles at the release";
    Frame({Up()});
    EXPECT_EQ(Int("check"), 1);
    Click(cx - 7, cy + 6);
    EXPECT_EQ(Int("check"), 0);

    // Buttons with one label and no key share an id: pressing the second
    // makes both active, and at the release the first (not under the mouse)
    // takes the id back: neither reports the click.
    std::vector<i32> sameXs;
    for (const RecordedText& t : texts)
        if (t.text == "same") sameXs.push_back(t.x);
    ASSERT_EQ(sameXs.size(), 2u);
    const i32 by = At("same").second + 6;
    Press(sameXs[1] + 5, by);
    EXPECT_EQ(MOTTLE::GetActiveItem(), (ItemId{layout, layout->GetId("same")}));
    Frame({Up()});
    EXPECT_EQ(Int("same1"), 0);
    EXPECT_EQ(Int("same2"), 0);
    Press(sameXs[0] + 5, by);
    Frame({Up()});
    EXPECT_EQ(Int("same1"), 1);
    EXPECT_EQ(Int("same2"), 0);
    // Keys part them.
    std::vector<i32> keyedXs;
    for (const RecordedText& t : texts)
        if (t.text == "keyed") keyedXs.push_back(t.x);
    ASSERT_EQ(keyedXs.size(), 2u);
    Press(keyedXs[1] + 5, by);
    Frame({Up()});
    EXPECT_EQ(Int("keyed1"), 0);
    EXPECT_EQ(Int("keyed2"), 1);

    // The hover button: 2 while the mouse rests on it, 0 at the press, 1 at the release.
    auto [hx, hy] = At("hover");
    Frame({Move(hx + 5, hy + 6)});
    EXPECT_EQ(Int("hover"), 2);
    Frame({Down()});
    EXPECT_EQ(Int("hover"), 0);
    Frame({Up()});
    EXPECT_EQ(Int("hover"), 1);
}

TEST_F(ScriptWindow, TextAndColoursComeBackEdited) {
    // Colours that nothing moved: ColorDirect through hue, saturation and
    // value gives the colour back; the hexadecimal field rounds the channels
    // and keeps the vector4.
    const std::array<f32, 4> hsv = Vec("hsv"), hex = Vec("hex");
    EXPECT_NEAR(hsv[0], 0.2f, 0.5f / 255);
    EXPECT_NEAR(hsv[1], 0.4f, 0.5f / 255);
    EXPECT_NEAR(hsv[2], 0.6f, 0.5f / 255);
    EXPECT_EQ(hsv[3], -1) << "a vector3 in, a vector3 out";
    EXPECT_EQ(hex, (std::array<f32, 4>{1, 128.0f / 255, 0, 1})) << "channels are whole in 0..255";

    // The text field: a click past the text, typing, Enter.
    auto [tx, ty] = At("text");
    Click(tx - 5, ty + 6);
    Frame({Typed("xyz")});
    EXPECT_EQ(Str("text"), "abc") << "nothing is committed while editing";
    Frame({KeyDown("Return")});
    Frame({KeyUp("Return")});
    EXPECT_EQ(Str("text"), "abcxyz");

    // The red channel's slider of the RGB editor shows 51 (0.2 x 255) at its
    // middle; a click there makes it half of 255.
    auto [rx, ry] = At("51");
    Click(rx + 7, ry + 6);
    const std::array<f32, 4> rgb = Vec("rgb");
    EXPECT_NEAR(rgb[0], 0.5f, 3.0f / 255);
    EXPECT_NEAR(rgb[1], 0.4f, 0.5f / 255);
    EXPECT_NEAR(rgb[2], 0.6f, 0.5f / 255);
    EXPECT_EQ(rgb[3], -1);
}

TEST_F(ScriptWindow, TheCurrentLayoutIsTheWindowOnlyInsideItsCallback) {
    EXPECT_EQ(Int("insideIsWindow"), 1);
    EXPECT_TRUE(machine.GetGlobals()->GetByName(&machine, "SeenOutside").IsNull());
}

}  // namespace
