// Script layouts drawn by the GUI's frame: the layout alone keeps its
// callback and a table `this` alive through full collections; inside the
// callback the function editor keeps to its arrays whatever count it is
// given, and the degenerate graphs and editors leave every value finite;
// after the callback yielded, the immediate functions return their input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/main/script_setup.h"
#include "script/gmMachine.h"
#include "script/gmStringObject.h"
#include "script/gmTableObject.h"
#include "script/gmUserArrayImpl.h"
#include "script/gmVector4.h"
#include "tests/devgui/gui_probe.h"

namespace {

using namespace guitest;

class ScriptCallback : public GuiProbe {
protected:
    void SetUp() override {
        GuiProbe::SetUp();
        SetUpGameScripting(&machine);
    }
    void TearDown() override {
        ShutdownGameScripting(&machine);
        GuiProbe::TearDown();
    }

    void Run(const std::string& source) {
        const int errors = machine.RunSource(source.c_str(), nullptr, true, "callback.gm");
        machine.GetLog().PrintAllAndClear(stderr);
        ASSERT_EQ(errors, 0) << source;
    }
    gmVariable Seen(const char* name) {
        gmTableObject* seen = machine.GetGlobals()->GetByName(&machine, "Seen").GetTableObjectSafe();
        return seen ? seen->GetByName(&machine, name) : gmVariable();
    }
    i32 Int(const char* name) { return Seen(name).IsInt() ? Seen(name).m_int : -1000; }
    std::string Str(const char* name) {
        const gmStringObject* s = Seen(name).GetStringObjectSafe();
        return s ? s->GetString() : "(not a string)";
    }
    std::vector<f32> Floats(const char* global) {
        auto* a = static_cast<gmUserArray<float>*>(
            gmGetUserArray(machine.GetGlobals()->GetByName(&machine, global), GM_ARRAY_FLOAT));
        return a ? std::vector<f32>(a->Data(), a->Data() + a->GetSize()) : std::vector<f32>();
    }
    void Click(i32 x, i32 y, bool ctrl) {
        if (ctrl) Frame({KeyDown("Left Ctrl")});
        Frame({Move(x, y)});
        Frame({Down()});
        Frame({Up()});
        if (ctrl) Frame({KeyUp("Left Ctrl")});
    }

    gmMachine machine;
};

// Nothing but the layout holds the callback (its script's thread has ended)
// and the table it was given as `this`; full collections and a heap of new
// tables of the same shape later, the callback still runs on that table.
TEST_F(ScriptCallback, TheLayoutKeepsItsCallbackAndThisThroughCollections) {
    Run(R"(
global Seen = table(calls = 0);
K.NewLayout(10, 10, 200, 100, table(name = "kept", step = 3), function() {
  Seen.calls = Seen.calls + .step;
  Seen.name = .name;
});
)");
    Frame();
    EXPECT_EQ(Int("calls"), 3);
    for (int round = 0; round < 3; ++round) {
        machine.RunGarbageCollector(true);
        Run(R"(local i; for (i = 0; i < 3000; i += 1) { local t = table(name = "other" + i, step = 100); })");
    }
    machine.RunGarbageCollector(true);
    Frame();
    EXPECT_EQ(Int("calls"), 6);
    EXPECT_EQ(Str("name"), "kept");
}

// EditFunction's count and maximum are held to the shorter array: a count of
// 4 over arrays of 3 and 5 reads 3 points, a Ctrl-click on empty space adds
// none while three are there, one can be deleted and added again.
TEST_F(ScriptCallback, TheFunctionEditorKeepsToItsArrays) {
    Run(R"(
global Seen = table(count = 4);
global Xs = array_float(3);
global Ys = array_float(5);
Xs[1] = 0.5; Ys[1] = 0.5; Xs[2] = 1.0; Ys[2] = 1.0;
local l = K.NewLayout(10, 10, 200, 150, null, function() {
  Seen.count = K.MOTTLEEditFunction("f", Seen.count, 0, 10, Xs, Ys, 0, 1, 0, 1, 100, 100);
});
l.EnableTitle(0);
)");
    // The editor covers (10, 10) .. (110, 110); (0, 0) lies at its bottom left.
    Frames(2);
    EXPECT_EQ(Int("count"), 3);
    Click(80, 30, true);
    EXPECT_EQ(Int("count"), 3);
    Click(11, 108, true);  // on (0, 0): deleted
    EXPECT_EQ(Int("count"), 2);
    Click(35, 85, true);  // added at (0.25, 0.25) and sorted in
    EXPECT_EQ(Int("count"), 3);
    EXPECT_EQ(Floats("Xs"), (std::vector<f32>{0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(Floats("Ys"), (std::vector<f32>{0.25f, 0.5f, 1.0f, 0, 0}));
    Click(80, 30, true);
    EXPECT_EQ(Int("count"), 3);
}

// Graphs whose min equals their max, editors 0 wide or high (or less), a
// function editor whose x and y ranges have no width, empty arrays, sliders
// of negative length or the widest range: pressed, dragged and Ctrl-clicked
// over, every value stays finite and every array keeps its size.
TEST_F(ScriptCallback, DegenerateGraphsAndEditorsStayFinite) {
    Run(R"(
global Seen = table(count = 2, slider = 0.5, wide = 5);
global Values = array_float(4);
global Empty = array_float(0);
global Xs = array_float(4);
global Ys = array_float(4);
Values[1] = 0.5; Xs[1] = 0.5; Ys[1] = 2;
local l = K.NewLayout(10, 10, 300, 160, null, function() {
  K.MOTTLEDrawGraph(Values, 1, 0.5, 0.5, 60, 20, 1);
  K.MOTTLEDrawGraph(Empty, 0, 0, 1, 60, 20);
  K.MOTTLEEditArrayFloat("wide0", Values, 0, 1, 0, 20);
  K.MOTTLEEditArrayFloat("high0", Values, 0, 1, 60, 0);
  K.MOTTLEEditArrayBinary("empty", Empty, 60, 20);
  Seen.count = K.MOTTLEEditFunction("flat", Seen.count, 0, 4, Xs, Ys, 1, 1, 0, 0, 60, 40);
  Seen.none = K.MOTTLEEditFunction("none", 0, 0, 0, Empty, Empty, 0, 1, 0, 1, 60, 20);
  K.MOTTLEDrawGraph(Values, -2147483647, 0, 1, -10, -10);
  K.MOTTLEEditArrayBinary("negative", Values, -10, -10);
  Seen.negative = K.MOTTLEEditFunction("negative", -5, 10, -3, Xs, Ys, 0, 1, 0, 1, -10, -10);
  Seen.slider = K.MOTTLESliderFloat(Seen.slider, 0, 1, "s", -5);
  Seen.wide = K.MOTTLESliderInt(Seen.wide, -2147483647, 2147483647, "i", 0);
  Seen.colour = K.MOTTLEColorDirect(vector4(0.5, 0.2, 0.1, 1), "c", -100, 1, 1);
  Seen.done = 1;
});
l.EnableTitle(0);
l.SetVertical(1);
)");
    Frames(2);
    // Press, drag and release across the whole window, then Ctrl-click down its middle.
    Frame({Move(12, 12)});
    Frame({Down()});
    for (i32 y = 12; y < 170; y += 8) Frame({Move(12 + y, y)});
    Frame({Up()});
    for (i32 y = 15; y < 170; y += 10) Click(40, y, true);
    for (const char* name : {"Values", "Xs", "Ys"}) {
        const std::vector<f32> values = Floats(name);
        EXPECT_EQ(values.size(), 4u) << name;
        for (f32 v : values) EXPECT_TRUE(std::isfinite(v)) << name;
    }
    EXPECT_TRUE(Floats("Empty").empty());
    EXPECT_GE(Int("count"), 0);
    EXPECT_LE(Int("count"), 4);
    EXPECT_EQ(Int("none"), 0);
    EXPECT_EQ(Int("negative"), 0);
    // Negative lengths and the widest int range: the callback gets to its end
    // with finite values.
    EXPECT_EQ(Int("done"), 1);
    EXPECT_TRUE(Seen("slider").m_type == GM_FLOAT && std::isfinite(Seen("slider").m_float));
    EXPECT_TRUE(Seen("wide").IsInt());
    f32 c[4] = {-1, -1, -1, -1};
    EXPECT_TRUE(gmGetVector4(Seen("colour"), c));
    for (f32 v : c) EXPECT_TRUE(std::isfinite(v));
}

// A callback that yields goes on in the next script pass, outside the
// drawing: there the immediate functions return what they were given and
// there is no current layout.
TEST_F(ScriptCallback, AfterAYieldTheImmediateFunctionsReturnTheirInput) {
    Run(R"(
global Seen = table();
K.NewLayout(10, 10, 200, 100, null, function() {
  Seen.inside = K.MOTTLEGetCurrentLayout() != null;
  if (Seen.yielded == null) {
    Seen.yielded = 1;
    yield();
    Seen.outside = K.MOTTLEGetCurrentLayout() == null;
    Seen.slider = K.MOTTLESliderInt(7, 0, 10, "s");
    Seen.text = K.MOTTLEInputText("typed", "t");
    Seen.check = K.MOTTLECheckBox(1, "c");
  }
});
)");
    Frame();
    EXPECT_EQ(Int("inside"), 1);
    EXPECT_EQ(Seen("outside").m_type, GM_NULL) << "not resumed yet";
    RunScriptPass(&machine);
    EXPECT_EQ(Int("outside"), 1);
    EXPECT_EQ(Int("slider"), 7);
    EXPECT_EQ(Str("text"), "typed");
    EXPECT_EQ(Int("check"), 1);
}

}  // namespace
