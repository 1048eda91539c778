// The script debugger over event lists, as the game runs it: an error halts
// every thread but console commands and opens the console, the inspector and
// the source; F5, kill, stack and continue; breakpoints (F9, Shift+F9) and
// steps (F10, Shift+F10, F11); the inspector's filter, order, functions,
// edits and addresses; the browser's pages; the source window's lines; and
// the editor launch, which never goes through a shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main/script_setup.h"
#include "lib/varrow_debug/gm_console.h"
#include "lib/varrow_debug/gm_console_layout.h"
#include "lib/varrow_debug/gm_debugger.h"
#include "lib/varrow_debug/gm_inspector.h"
#include "lib/varrow_debug/gm_source_watcher.h"
#include "lib/varrow_debug/gm_thread_browser.h"
#include "script/gmMachine.h"
#include "tests/common/captured_output.h"
#include "tests/devgui/gui_probe.h"

namespace {

using namespace guitest;
using varrow_debug::gmConsole;
using varrow_debug::gmDebugger;
using varrow_debug::GmInspectorObject;
using varrow_debug::GmSourceWatcher;
using varrow_debug::GmThreadBrowser;

// Lines of steps.gm, as the breakpoint and step cases name them.
const char* const kSteps =
    "global inner = function(a) {\n"      // 1
    "  local b = a * 2;\n"                // 2
    "  return b;\n"                       // 3
    "};\n"                                // 4
    "global outer = function(n) {\n"      // 5
    "  local r = inner(n);\n"             // 6
    "  r = r + 1;\n"                      // 7
    "  return r;\n"                       // 8
    "};\n"                                // 9
    "global worker = function() {\n"      // 10
    "  local total = 0;\n"                // 11
    "  while (true) {\n"                  // 12
    "    total = outer(total) % 1000;\n"  // 13
    "    yield();\n"                      // 14
    "  }\n"                               // 15
    "};";                                 // 16: no line feed

class Debugger : public GuiProbe {
protected:
    void SetUp() override {
        // The debugger's windows at the size they are laid out for, unless a
        // case gives another frame.
        if (hooks.width == kW && hooks.height == kH) {
            hooks.width = 1920;
            hooks.height = 1080;
        }
        GuiProbe::SetUp();
        SetUpGameScripting(&machine);
        varrow_debug::RegisterDebuggerLibrary(&machine, true);
        machine.SetDebugMode(true);
        console = varrow_debug::GetConsole();
        debugger = varrow_debug::GetDebugger();
        ASSERT_NE(console, nullptr);
        ASSERT_NE(debugger, nullptr);
    }
    void TearDown() override {
        ShutdownGameScripting(&machine);
        GuiProbe::TearDown();
    }
    void Run(const char* source, const char* file = "case.gm") {
        ASSERT_EQ(machine.RunSource(source, nullptr, false, file), 0) << source;
    }
    // One frame as the game runs it: input and GUI, the console's and the
    // debugger's updates, then the script pass.
    void Step(const std::vector<Ev>& events = {}) {
        Frame(events);
        console->Update();
        debugger->Update();
        machine.RunThreads(16);
    }
    // A key pressed for one frame and released in the next; the keyboard
    // reader sees a change a frame late, so one more frame follows.
    void Press(const char* key, const char* modifier = nullptr) {
        std::vector<Ev> down;
        if (modifier) down.push_back(KeyDown(modifier));
        down.push_back(KeyDown(key));
        Step(down);
        std::vector<Ev> up{KeyUp(key)};
        if (modifier) up.push_back(KeyUp(modifier));
        Step(up);
        Step();
    }
    // Frames until the machine halts (a generous bound; halting ends it).
    bool StepUntilHalted() {
        for (int i = 0; i < 200 && !debugger->IsHalted(); ++i) Step();
        return debugger->IsHalted();
    }
    std::vector<std::string> ConsoleTexts(size_t from) const {
        std::vector<std::string> out;
        for (size_t i = from; i < console->GetOutputCount(); ++i) out.push_back(console->GetOutputLine(i).text);
        return out;
    }
    i32 GlobalInt(const char* name) {
        const gmVariable v = machine.GetGlobals()->GetByName(&machine, name);
        return v.IsInt() ? v.m_int : -1;
    }
    gmSourceCode* Source(const char* file) {
        for (gmSourceCode* s = machine.FirstSourceCode(); s; s = s->m_next)
            if (std::string(s->m_fileName) == file) return s;
        return nullptr;
    }
    bool Drew(const std::string& text) const { return FindText(text) != nullptr; }
    // The keys the inspector drew, in order, among the given ones.
    std::vector<std::string> DrawnAmong(const std::vector<std::string>& keys) const {
        std::vector<std::string> out;
        for (const RecordedText& t : texts)
            for (const std::string& k : keys)
                if (t.text == k) out.push_back(k);
        return out;
    }

    gmMachine machine;
    gmConsole* console = nullptr;
    gmDebugger* debugger = nullptr;
};

TEST_F(Debugger, AnErrorHaltsAllButConsoleCommandsAndF5LiftsTheHalt) {
    Run("global count = 0; global bumps = 0;\n"
        "KDebug.ConsoleAddCommand(\"t\", \"bump\", \"\", function(c, u) { global bumps; bumps += 1; return 1; }, null, 0);\n"
        "thread(function() { while (true) { global count; count += 1; yield(); } });\n"
        "thread(function() { sleep(0.1); local t = null; t.x = 1; });\n",
        "halt.gm");
    const size_t before = console->GetOutputCount();
    ASSERT_TRUE(StepUntilHalted());
    // What failed and where, then the debugger's three lines.
    const std::vector<std::string> all = ConsoleTexts(before);
    const std::vector<std::string> report(all.begin(), std::find(all.begin(), all.end(), "[error] <NoExceptionText>"));
    ASSERT_EQ(report.size(), 3u) << ::testing::PrintToString(all);
    EXPECT_EQ(report[0], "write of member 'x' of null");
    EXPECT_EQ(report[1], "Dumping call stack:");
    EXPECT_EQ(report[2].rfind("** CALLSTACK [0] halt.gm(4):", 0), 0u) << report[2];
    const std::vector<std::string> lines(all.begin() + std::ptrdiff_t(report.size()), all.end());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[error] <NoExceptionText>");
    EXPECT_NE(lines[1].find("exception. Use KILL (K) to kill thread or CONTINUE (C) to resume execution."),
              std::string::npos);
    EXPECT_EQ(lines[2].rfind("F5: Continue / F9: Breakpoint / SHIFT+F9: Breakpoint (this thread) / F10:", 0), 0u);
    EXPECT_TRUE(console->GetLayout()->IsOpen());
    ASSERT_NE(debugger->GetInspectorWindow(), nullptr);
    ASSERT_NE(debugger->GetSourceWindow(), nullptr);
    EXPECT_STREQ(debugger->GetSourceWindow()->GetSource()->m_fileName, "halt.gm");
    EXPECT_EQ(debugger->GetSourceWindow()->GetCurrentLine(), 4);
    EXPECT_TRUE(MOTTLE::GetPaneManager().debuggerOnly);

    // The counter stands; a console command's script still runs; the failed
    // thread is gone and shown so.
    const i32 count = GlobalInt("count");
    console->ExecuteInput("bump", true);
    Step();
    Step();
    EXPECT_EQ(GlobalInt("count"), count);
    EXPECT_EQ(GlobalInt("bumps"), 1);
    EXPECT_NE(debugger->GetInspectorWindow()->name.find("(KILLED)"), std::string::npos)
        << debugger->GetInspectorWindow()->name;
    // An ended thread's frames are not read any more: the globals alone,
    // no this, no locals, no call stack.
    EXPECT_EQ(DrawnAmong({"(globals)", "this", "t"}), (std::vector<std::string>{"(globals)"}));
    for (const RecordedText& t : texts) EXPECT_NE(t.text.rfind("[0] halt.gm", 0), 0u) << t.text;
    // The exception thread is gone: "stack" prints its stack as it was.
    size_t at = console->GetOutputCount();
    capturedoutput::CaptureStdout();
    console->ExecuteInput("stack", false);
    const std::string printed = capturedoutput::GetCapturedStdout();
    EXPECT_NE(printed.find("Dumping call stack & locals:"), std::string::npos) << printed;
    EXPECT_NE(printed.find("** CALLSTACK [0] halt.gm(4): thread(function() { sleep(0.1); local t = null; t.x = 1; });"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("local t = null"), std::string::npos) << printed;
    EXPECT_EQ(ConsoleTexts(at), (std::vector<std::string>{"Thread " + std::to_string(debugger->GetHaltedThreadId()) +
                                                          ": Callstack printed to stdout."}));

    common::StrongHandle<GmInspectorObject> inspector(debugger->GetInspectorWindow());
    common::StrongHandle<GmSourceWatcher> source(debugger->GetSourceWindow());
    Press("F5");
    EXPECT_FALSE(debugger->IsHalted());
    EXPECT_TRUE(inspector->IsClosed());
    EXPECT_TRUE(source->IsClosed());
    EXPECT_EQ(debugger->GetInspectorWindow(), nullptr);
    EXPECT_FALSE(console->GetLayout()->IsOpen());
    EXPECT_FALSE(MOTTLE::GetPaneManager().debuggerOnly);
    Step();
    EXPECT_GT(GlobalInt("count"), count);

    at = console->GetOutputCount();
    console->ExecuteInput("continue", false);
    console->ExecuteInput("k", false);
    EXPECT_EQ(ConsoleTexts(at),
              (std::vector<std::string>{"[error] Machine is not halted!", "[error] Machine is not halted!"}));
}

TEST_F(Debugger, UnattendedItReportsAndTheOtherThreadsGoOn) {
    debugger->SetUnattended(true);
    Run("global count = 0;\n"
        "thread(function() { while (true) { global count; count += 1; yield(); } });\n"
        "thread(function() { local f = 3; f(); });\n",
        "alone.gm");
    const size_t before = console->GetOutputCount();
    Step();
    const i32 count = GlobalInt("count");
    Step();
    Step();
    EXPECT_FALSE(debugger->IsHalted());
    EXPECT_GT(GlobalInt("count"), count);
    EXPECT_EQ(debugger->GetInspectorWindow(), nullptr);
    EXPECT_FALSE(MOTTLE::GetPaneManager().debuggerOnly);
    const std::vector<std::string> lines = ConsoleTexts(before);
    // The reason, the place and the call stack; no prompt for keys that no
    // one will press.
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "attempt to call int (not a function)");
    EXPECT_EQ(lines[2].rfind("** CALLSTACK [0] alone.gm(3):", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "[error] <NoExceptionText>");
    // Nothing is halted: "continue" says so.
    const size_t at = console->GetOutputCount();
    console->ExecuteInput("continue", false);
    EXPECT_EQ(ConsoleTexts(at), (std::vector<std::string>{"[error] Machine is not halted!"}));
}

TEST_F(Debugger, BreakpointsStopThreadsAndStepsFollowTheCalls) {
    Run(kSteps, "steps.gm");
    Step();
    gmSourceCode* steps = Source("steps.gm");
    ASSERT_NE(steps, nullptr);
    Run("global firstId = thread(worker);", "a.gm");
    Step();
    const i32 first = GlobalInt("firstId");

    // F9 on line 6 in the source window; the worker reaches it.
    debugger->ShowSourceWindow()->ShowPlace(steps, 6);
    Press("F9");
    ASSERT_EQ(debugger->GetBreakpoints().size(), 2u);
    ASSERT_TRUE(StepUntilHalted());
    gmThread* halted = debugger->GetHaltedThread();
    ASSERT_NE(halted, nullptr);
    debugger->GetInspectorWindow()->SetPosition(0, 0);
    debugger->GetSourceWindow()->SetPosition(0, 0);
    EXPECT_EQ(debugger->GetSourceWindow()->GetCurrentLine(), 6);
    EXPECT_TRUE(console->GetLayout()->IsOpen());
    Step();
    // Its locals, as the inspector drew them.
    EXPECT_TRUE(Drew("n"));
    EXPECT_TRUE(Drew("r"));
    EXPECT_TRUE(Drew("this"));
    EXPECT_TRUE(Drew("(globals)"));

    // Editing "this" writes the slot that row shows.
    GmInspectorObject* inspector = debugger->GetInspectorWindow();
    const GmInspectorObject::Key thisKey{gmVariable::Int(-2), "this"};
    inspector->Root()->SetValue(*inspector, gmVariable::Int(77), &thisKey);
    EXPECT_EQ(halted->GetThis().m_int, 77);

    // The call stack: innermost frame first.
    capturedoutput::CaptureStdout();
    size_t at = console->GetOutputCount();
    console->ExecuteInput("stack", false);
    const std::string printed = capturedoutput::GetCapturedStdout();
    EXPECT_NE(printed.find("function outer():"), std::string::npos) << printed;
    EXPECT_EQ(ConsoleTexts(at), (std::vector<std::string>{"Thread " + std::to_string(halted->GetId()) +
                                                          ": Callstack printed to stdout."}));

    struct StepCase {
        const char* key;
        const char* modifier;
        i32 line;
        const char* function;
    };
    const StepCase cases[] = {
        {"F11", nullptr, 2, "inner"},        // into the call
        {"F10", "Left Shift", 7, "outer"},   // out to the caller
        {"F10", nullptr, 8, "outer"},        // over, the same function
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.key + std::string(c.modifier ? "+shift" : ""));
        Press(c.key, c.modifier);
        ASSERT_TRUE(StepUntilHalted());
        EXPECT_EQ(debugger->GetHaltedThreadId(), first);
        EXPECT_EQ(debugger->GetSourceWindow()->GetCurrentLine(), c.line);
        EXPECT_STREQ(debugger->GetHaltedThread()->CurrentFunctionName(), c.function);
    }

    // F9 again on line 6 removes that breakpoint; Shift+F9 on line 7 stops
    // only the inspected thread, so a second worker passes it.
    debugger->GetSourceWindow()->ShowPlace(steps, 6);
    Press("F9");
    EXPECT_EQ(debugger->GetBreakpoints().size(), 1u);
    debugger->GetSourceWindow()->ShowPlace(steps, 7);
    Press("F9", "Left Shift");
    ASSERT_EQ(debugger->GetBreakpoints().size(), 2u);
    EXPECT_EQ(debugger->GetBreakpoints()[1]->threadId, first);
    EXPECT_TRUE(Drew("T"));
    Run("global secondId = thread(worker);", "b.gm");
    for (int round = 0; round < 3; ++round) {
        Press("F5");
        ASSERT_TRUE(StepUntilHalted());
        EXPECT_EQ(debugger->GetHaltedThreadId(), first);
    }
    EXPECT_NE(machine.FindThread(GlobalInt("secondId")), nullptr);

    // Kill ends the halted thread and lifts the halt.
    console->ExecuteInput("kill", false);
    EXPECT_FALSE(debugger->IsHalted());
    EXPECT_EQ(machine.FindThread(first), nullptr);
}

TEST_F(Debugger, TheInspectorFiltersSortsShowsFunctionsAndAddresses) {
    Run("global shown = { alpha = 2, Beta = 3, Zeta = 1, parts = 5, phys = { pos = 1, pin = 2, speed = 3 },\n"
        "                 fn = function() {}, box = { f = function() {}, g = 4 } };\n"
        "KDebug.NewInspectorWindowVar(shown, \"S\");\n"
        "shown = null;");
    Step();
    GmInspectorObject* inspector = nullptr;
    for (auto& l : MOTTLE::GetPaneManager().layouts)
        if (auto* i = dynamic_cast<GmInspectorObject*>(l.Get())) inspector = i;
    ASSERT_NE(inspector, nullptr);
    inspector->SetPosition(0, 0);

    // The value stays reachable while it is shown.
    machine.RunGarbageCollector(true);
    machine.RunGarbageCollector(true);
    Run("global filler = {}; local i; for (i = 0; i < 2000; i += 1) { filler[i] = { i = i }; }");
    Step();
    Step();
    // Keys in order without regard to case; functions only when asked for.
    EXPECT_EQ(DrawnAmong({"alpha", "Beta", "box", "fn()", "parts", "phys", "Zeta"}),
              (std::vector<std::string>{"alpha", "Beta", "box", "parts", "phys", "Zeta"}));

    inspector->expanded.insert("S->S->phys");
    struct FilterCase {
        const char* filter;
        std::vector<std::string> drawn;
    };
    const std::vector<std::string> keys{"alpha", "parts", "phys", "pin", "pos", "speed"};
    const FilterCase filters[] = {
        {"phy.pos", {"phys", "pos"}},
        {"p*s", {"parts", "phys", "pin", "pos", "speed"}},  // first level only: the second has no piece
        {"", {"alpha", "parts", "phys", "pin", "pos", "speed"}},
    };
    for (const FilterCase& c : filters) {
        SCOPED_TRACE(c.filter);
        std::snprintf(inspector->filterBuffer, sizeof inspector->filterBuffer, "%s", c.filter);
        Step();
        EXPECT_EQ(DrawnAmong(keys), c.drawn);
    }

    // Ctrl-click on a table row expands it with its functions.
    const RecordedText* box = FindText("box");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(Drew("f()"));
    Step({Move(box->x + 3, box->y + 3), KeyDown("Left Ctrl")});
    Step({Down()});
    Step({Up()});
    Step({KeyUp("Left Ctrl")});
    // "(Fn)" stands beyond this small screen: the row's state shows it.
    EXPECT_EQ(inspector->showFunctionPaths.count("S->S->box"), 1u);
    EXPECT_TRUE(Drew("f()"));

    // Addresses are whole.
    inspector->showAddresses = true;
    gmTableObject* table = machine.NewTable();
    char want[64];
    std::snprintf(want, sizeof want, "table:%p (0): ", static_cast<void*>(table));
    EXPECT_EQ(inspector->ValueText(gmVariable::Table(table), GmInspectorObject::Key{}).rfind(want, 0), 0u);
    EXPECT_GT(std::strlen(want), std::strlen("table:0x12345678 (0): "));
}

// The windows are placed for a 1920x1080 frame; in a smaller one they are
// scaled into it, and the source shows the failing line far down its file.
class DebuggerInAFrame : public Debugger, public ::testing::WithParamInterface<std::pair<i32, i32>> {
protected:
    void SetUp() override {
        hooks.width = GetParam().first;
        hooks.height = GetParam().second;
        Debugger::SetUp();
    }
};

TEST_P(DebuggerInAFrame, ItsWindowsLieInsideAndTheFailingLineShows) {
    const i32 w = hooks.width, h = hooks.height;
    std::string text;
    for (int line = 1; line < 147; ++line) text += "global g" + std::to_string(line) + " = " + std::to_string(line) + ";\n";
    text += "thread(function() { local t = null; t.x = 1; });\n";  // line 147
    for (int line = 148; line <= 170; ++line) text += "global g" + std::to_string(line) + " = 0;\n";
    // An inspector of a value: its rows are what must show (the failing
    // thread's inspector shows it ended).
    text += "KDebug.NewInspectorWindowVar({ shown_value = 7 }, \"S\");\n";
    Run(text.c_str(), "long.gm");
    ASSERT_TRUE(StepUntilHalted());
    // The windows draw, the source scrolls, the console slides in.
    for (int i = 0; i < 12; ++i) Step();
    GmSourceWatcher* source = debugger->GetSourceWindow();
    GmInspectorObject* inspector = debugger->GetInspectorWindow();
    GmInspectorObject* values = nullptr;
    for (auto& l : MOTTLE::GetPaneManager().layouts)
        if (auto* i = dynamic_cast<GmInspectorObject*>(l.Get()); i && i != inspector) values = i;
    ASSERT_NE(source, nullptr);
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(values, nullptr);
    for (const MOTTLE::Layout* window : {static_cast<const MOTTLE::Layout*>(source),
                                         static_cast<const MOTTLE::Layout*>(inspector),
                                         static_cast<const MOTTLE::Layout*>(values)}) {
        SCOPED_TRACE(window->name);
        EXPECT_GE(window->x, 0);
        EXPECT_GE(window->y, 0);
        EXPECT_LE(window->x + window->width, w);
        EXPECT_LE(window->y + window->height, h);
    }
    // Seen: the failing line's number inside the source window, the value's
    // row inside its inspector.
    const auto inside = [&](const RecordedText* t, const MOTTLE::Layout* window) {
        return t && t->x >= window->x && t->x < window->x + window->width && t->y >= window->y &&
               t->y + 13 <= window->y + window->height && t->y + 13 <= h;
    };
    EXPECT_EQ(source->GetCurrentLine(), 147);
    EXPECT_TRUE(inside(FindText(" 147:"), source));
    EXPECT_TRUE(inside(FindText("shown_value"), values));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DebuggerInAFrame,
                         ::testing::Values(std::pair<i32, i32>{800, 450}, std::pair<i32, i32>{1280, 720},
                                           std::pair<i32, i32>{1920, 1080}),
                         [](const ::testing::TestParamInfo<std::pair<i32, i32>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

TEST(DebuggerEdits, TextsParseByTheValueType) {
    struct Case {
        gmVariable start;
        const char* text;
        f32 x, y, z;
    };
    gmMachine machine;
    const Case cases[] = {
        {gmVariable::Vector(5, 5, 5), "1", 1, 1, 1},
        {gmVariable::Vector(5, 5, 5), "1,2", 1, 2, 0},
        {gmVariable::Vector(5, 5, 5), "1,2,3", 1, 2, 3},
        {gmVariable::Vector(5, 5, 5), "nonsense", 5, 5, 5},
    };
    for (const Case& c : cases) {
        gmVariable v = c.start;
        GmInspectorObject::ParseEdit(&machine, c.text, &v);
        f32 x, y, z;
        v.GetVector(x, y, z);
        EXPECT_EQ((std::vector<f32>{x, y, z}), (std::vector<f32>{c.x, c.y, c.z})) << c.text;
    }
    gmVariable i = gmVariable::Int(3);
    GmInspectorObject::ParseEdit(&machine, "x", &i);
    EXPECT_EQ(i.m_int, 3);
    GmInspectorObject::ParseEdit(&machine, "42", &i);
    EXPECT_EQ(i.m_int, 42);
    EXPECT_EQ(GmInspectorObject::EditText(&machine, gmVariable::Vector(1, 2, 0)), "1,2");
    EXPECT_EQ(GmInspectorObject::EditText(&machine, gmVariable::Vector(1, 2, 3)), "1,2,3");
}

TEST(DebuggerFilters, CommaPiecesMatchAsAUnionAndTheLastLineNeedsNoLineFeed) {
    varrow_debug::FilterPatterns f;
    f.Update("");
    EXPECT_TRUE(f.Passes("anything"));
    f.Update("volvox, *.GM");
    EXPECT_TRUE(f.Passes("lib/volvox_a.txt"));
    EXPECT_TRUE(f.Passes("b.gm"));
    EXPECT_FALSE(f.Passes("b.txt"));
    EXPECT_EQ(varrow_debug::SplitSourceLines("a\nbb\nc").size(), 3u);
    EXPECT_EQ(varrow_debug::SplitSourceLines("a\nbb\n").size(), 2u);
}

TEST_F(Debugger, TheBrowserListsThreadsOpensFilesByDigitAndTheLineFieldStopsAtTheEnd) {
    Run(kSteps, "steps.gm");
    // One source record per distinct text: each file says its name.
    for (const char* file : {"d.gm", "a.gm", "c.gm"}) Run((std::string("thread(worker); // ") + file).c_str(), file);
    Step();
    auto* browser = new GmThreadBrowser(&machine, GmThreadBrowser::kPageThreads);
    common::StrongHandle<MOTTLE::Layout> keep(browser);
    browser->SetPosition(0, 0);
    Step();
    EXPECT_TRUE(Drew("RUNNING"));
    EXPECT_TRUE(Drew("Pri: 128"));
    EXPECT_TRUE(Drew("RM: 7FFFFF"));
    EXPECT_GE(std::count_if(texts.begin(), texts.end(), [](const RecordedText& t) { return t.text.rfind("ID: ", 0) == 0; }),
              3);

    // Files in name order: a.gm, c.gm, d.gm, steps.gm; the digit 3 opens d.gm.
    browser->page = GmThreadBrowser::kPageFiles;
    Step();
    // A click beside the filter field takes the keyboard from it.
    Step({Move(300, 170)});
    Step({Down()});
    Step({Up()});
    Press("3");

    EXPECT_TRUE(browser->IsClosed());
    GmSourceWatcher* source = debugger->GetSourceWindow();
    ASSERT_NE(source, nullptr);
    EXPECT_STREQ(source->GetSource()->m_fileName, "d.gm");
    EXPECT_EQ(source->GetCursorLine(), 1);

    // A line past the end goes to the last line (steps.gm's last has no line feed).
    source->SetPosition(0, 0);
    source->ShowPlace(Source("steps.gm"), 1);
    Step();
    Step();
    const RecordedText* label = FindText("Line");
    ASSERT_NE(label, nullptr);
    Step({Move(label->x + 50, label->y + 4)});
    Step({Down()});
    Step({Up()});
    Step({KeyDown("Backspace")});
    Step({KeyUp("Backspace"), Typed("999")});
    Step({KeyDown("Return")});
    Step({KeyUp("Return")});
    EXPECT_EQ(source->GetCursorLine(), 16);
}

TEST(DebuggerEditor, TheEditorGetsThePathAsOneArgumentAndNoShellReadsIt) {
    const std::filesystem::path previous = std::filesystem::current_path();
    char pattern[] = "/tmp/varrow_editor_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    std::filesystem::current_path(dir);
    {
        std::ofstream script("run_source_editor.bat");
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.tmp && mv args.tmp args.txt\n";
    }
    std::filesystem::permissions("run_source_editor.bat", std::filesystem::perms::owner_all);
    const std::string path = "dir with blanks/\"quoted\" it's; $(touch x) `touch y`.gm";
    EXPECT_TRUE(gmDebugger::LaunchSourceEditor(path.c_str(), 12));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists("args.txt") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in("args.txt");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), path + "\n12\n");
    EXPECT_FALSE(std::filesystem::exists("x"));
    EXPECT_FALSE(std::filesystem::exists("y"));
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}

}  // namespace
