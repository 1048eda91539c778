// The script console and its window: registration, completion, the output
// limit, source texts that outlive their functions, key bindings, and the
// window over event lists (its slide, PAUSE while typing, commands and their
// history, the filter and the level colours).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main/script_setup.h"
#include "lib/varrow_debug/gm_console.h"
#include "lib/varrow_debug/gm_console_layout.h"
#include "lib/varrow_debug/gm_console_lib.h"
#include "script/gmMachine.h"
#include "tests/devgui/gui_probe.h"

namespace {

using namespace guitest;
using varrow_debug::gmConsole;
using varrow_debug::gmConsoleLayout;

// Each test gets a fresh gmMachine with game scripting set up, while the console comes from
// varrow_debug::GetConsole; tests read output from a count taken first, or after ClearOutput, so
// lines already in the console do not count.
class Console : public GuiProbe {
protected:
    void SetUp() override {
        GuiProbe::SetUp();
        SetUpGameScripting(&machine);
        console = varrow_debug::GetConsole();
        ASSERT_NE(console, nullptr);
        layout = console->GetLayout();
    }
    void TearDown() override {
        // Scripting is shut down before the GUI probe, the reverse of the order in SetUp.
        ShutdownGameScripting(&machine);
        GuiProbe::TearDown();
    }
    // Gives the text of each line from index from to the end; with a count taken before an action,
    // these are only the lines that action added.
    std::vector<std::string> Texts(size_t from = 0) const {
        std::vector<std::string> out;
        for (size_t i = from; i < console->GetOutputCount(); ++i) out.push_back(console->GetOutputLine(i).text);
        return out;
    }
    void Run(const char* source) {
        // The chunk is run under the name "case.gm", which a printed line then records as its
        // file.
        ASSERT_EQ(machine.RunSource(source, nullptr, true, "case.gm"), 0) << source;
    }
    // One application update and frame: the console's update, then the GUI.
    void Step(const std::vector<Ev>& events = {}) {
        // Events are pushed before the frame so that this same frame sees them.
        for (const Ev& e : events) Push(e);
        Frame();
        console->Update();
    }

    gmMachine machine;
    gmConsole* console = nullptr;
    gmConsoleLayout* layout = nullptr;
};

// A handler that never runs anything; it is used where only registration matters.
bool Never(varrow_debug::gmConsoleCommandContext*, void*, i32) { return false; }

TEST_F(Console, ClashingAliasIsRefusedAndCompletionPrintsTheMatches) {
    const size_t before = console->GetOutputCount();
    // The alias "h" clashes with a command that already exists, so nothing is registered and the
    // category "mine" is not made either.
    console->AddCommand("mine", "help2", "h", "", &Never, nullptr, 0);
    EXPECT_EQ(Texts(before), (std::vector<std::string>{
                                 "[error] Unable to register new command \"help2 (h)\", a command of the same name exists."}));
    EXPECT_EQ(console->FindCommand("help2"), nullptr);
    EXPECT_EQ(console->FindCategory("mine"), nullptr);

    console->AddCommand("mine", "hello", nullptr, "", &Never, nullptr, 0);
    std::string line = "x he";
    i32 cursor = 4;
    size_t at = console->GetOutputCount();
    // Only the word before the cursor is completed: "he" matches hello and help, so it grows to
    // their common prefix "hel", the cursor moves from 4 to 5, and the matches are printed.
    ASSERT_TRUE(console->CompleteInput(&line, &cursor));
    EXPECT_EQ(line, "x hel");
    EXPECT_EQ(cursor, 5);
    // Each message's final line feed adds no line.
    EXPECT_EQ(Texts(at), (std::vector<std::string>{"2 matches for \"he\":", " - hello, help"}));
    line = "hell";
    cursor = 4;
    // A single match completes in full and gets a trailing space.
    ASSERT_TRUE(console->CompleteInput(&line, &cursor));
    EXPECT_EQ(line, "hello ");
    line = "zz";
    cursor = 2;
    at = console->GetOutputCount();
    // With no match the call returns false and leaves the line and cursor unchanged.
    EXPECT_FALSE(console->CompleteInput(&line, &cursor));
    EXPECT_EQ(line, "zz");
    EXPECT_EQ(Texts(at), (std::vector<std::string>{"No match for \"zz\""}));
    // A removed command also leaves its own category, whatever category was named.
    EXPECT_EQ(console->RemoveCommands("system", "hello"), 1);
    EXPECT_TRUE(console->FindCategory("mine")->commands.empty());
    EXPECT_EQ(console->RemoveCommands("nothing", nullptr), 0);
}

TEST_F(Console, TheThousandAndFirstLineDropsTheOldestAndErrorsOpenTheWindow) {
    console->ClearOutput();
    for (int i = 0; i < 1001; ++i) gmConsole::Printf(console, nullptr, "line %d", i);
    ASSERT_EQ(console->GetOutputCount(), 1000u);
    EXPECT_EQ(console->GetOutputLine(0).text, "line 1");
    EXPECT_EQ(console->GetOutputLine(999).text, "line 1000");
    EXPECT_FALSE(layout->IsOpen());
    // "[Error]" matches despite its case; it sets the error level and opens the window, and the
    // tag X is stored as "[X]".
    gmConsole::Printf(console, "X", "it went [Error]ed");
    EXPECT_TRUE(layout->IsOpen());
    EXPECT_EQ(console->GetOutputLine(999).level, varrow_debug::kLevelError);
    EXPECT_EQ(console->GetOutputLine(999).tag, "[X]");
}

TEST_F(Console, LinesKeepTheirFunctionTextAfterTheFunctionIsCollected) {
    // With debug mode on, a line records its function and file; two full collections then free
    // Printer, and the line must still hold both texts.
    machine.SetDebugMode(true);
    Run("global Printer = function() { KDebug.ConsolePrint(\"T\", \"from a function\"); };\n"
        "Printer(); Printer = null;");
    machine.RunGarbageCollector(true);
    machine.RunGarbageCollector(true);
    const varrow_debug::gmConsoleOutputLine& l = console->GetOutputLine(console->GetOutputCount() - 1);
    EXPECT_EQ(l.text, "from a function");
    EXPECT_EQ(l.function, "Printer");
    EXPECT_EQ(l.file, "case.gm");
}

TEST_F(Console, KeyBindingsRunWhenTheirKeysGoDown) {
    // "hit" is registered with the user value 2, which the handler adds on each run, so hits == 2
    // means one run.
    Run("global hits = 0;\n"
        "KDebug.ConsoleAddCommand(\"t\", \"hit\", \"\", function(c, u) { global hits; hits += u; return 1; }, null, 2);\n"
        "KDebug.ConsoleAddKeyBinding(\"CTRL+F5\", \"hit\");\n"
        "KDebug.ConsoleAddKeyBinding(\"F9\", \"hit\");\n"
        "KDebug.ConsoleRemoveKeyBinding(\"F9\", \"hit\");");
    auto hits = [&] { return machine.GetGlobals()->GetByName(&machine, "hits").m_int; };
    // A plain F5 must not fire the CTRL+F5 binding.
    Step({KeyDown("F5")});
    Step({KeyUp("F5")});
    EXPECT_EQ(hits(), 0) << "F5 without Ctrl";
    // The keys stay down for a second step, yet the binding runs only once.
    Step({KeyDown("Left Ctrl"), KeyDown("F5")});
    Step();
    Step({KeyUp("F5"), KeyUp("Left Ctrl")});
    EXPECT_EQ(hits(), 2) << "once, when the keys go down";
    Step({KeyDown("F9")});
    Step({KeyUp("F9")});
    EXPECT_EQ(hits(), 2) << "the removed binding";
}

// The window slides in over 10 updates; Step feeds one update per frame.
TEST_F(Console, PauseSlidesTheWindowInAndOutAndClosesItWhileTyping) {
    EXPECT_FALSE(layout->visible);
    EXPECT_EQ(layout->y, -270);
    Step({KeyDown("Pause")});
    std::vector<i32> ys{layout->y};
    // Openness grows by 0.1 each update. Example: after six float additions it is just above 0.6,
    // so 280 × 0.4 is just under 112, and 10 − 111.99… truncates to −101 instead of −102.
    for (int i = 0; i < 10; ++i) {
        Step(i == 0 ? std::vector<Ev>{KeyUp("Pause")} : std::vector<Ev>{});
        ys.push_back(layout->y);
    }
    // y = 10 - 280 (1 - openness), truncated, with openness in float steps of 0.1.
    EXPECT_EQ(ys, (std::vector<i32>{-270, -242, -214, -186, -158, -130, -101, -73, -45, -17, 10}));
    EXPECT_TRUE(layout->visible);
    Step();
    // Once open, the input field owns the keyboard and the reader is locked, yet PAUSE must still
    // close the window.
    EXPECT_EQ(MOTTLE::GetActiveItem(), layout->InputId()) << "the input field takes the keyboard";
    ASSERT_TRUE(framework::KeyboardReader.IsLocked());
    Step({KeyDown("Pause")});
    Step({KeyUp("Pause")});
    EXPECT_FALSE(layout->IsOpen()) << "PAUSE closes it while typing";
    // Ten updates slide the window back to its closed y of −270.
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_EQ(layout->y, -270);
    EXPECT_FALSE(layout->visible);
}

TEST_F(Console, TypedCommandsRunJoinTheHistoryOnceAndUpRecallsThem) {
    layout->SetOpen(true);
    for (int i = 0; i < 12; ++i) Step();
    ASSERT_EQ(MOTTLE::GetActiveItem(), layout->InputId());
    // "help" and "HELP" differ only in case.
    for (const char* line : {"help", "HELP", "keys"}) {
        Step({Typed(line)});
        Step({KeyDown("Return")});
        Step({KeyUp("Return")});
        Step();  // the field takes the keyboard again
    }
    // Slot 0 is the line being edited, and older entries follow newest first; "help" and "HELP"
    // count as one entry, and only the later casing is kept.
    EXPECT_EQ(layout->GetHistory(), (std::vector<std::string>{"", "keys", "HELP"}));
    bool echoed = false;
    // Each entered line is echoed with a "# " prefix.
    for (size_t i = 0; i < console->GetOutputCount(); ++i) echoed |= console->GetOutputLine(i).text == "# keys";
    EXPECT_TRUE(echoed);
    // Up twice goes to "keys" and then "HELP"; Down twice returns to the unfinished "par", and "t"
    // is then appended to it.
    Step({Typed("par")});
    Step({KeyDown("Up")});
    Step({KeyUp("Up")});
    Step({KeyDown("Up")});
    Step({KeyUp("Up")});
    Step({KeyDown("Down")});
    Step({KeyUp("Down")});
    Step({KeyDown("Down")});
    Step({KeyUp("Down")});
    Step({Typed("t")});
    Step();  // typed text comes with the keys that typed it, a frame later
    EXPECT_STREQ(layout->InputBuffer(), "part") << "back down to the line being edited";
    // Up from the line being edited recalls the newest entry.
    Step({KeyDown("Up")});
    Step({KeyUp("Up")});
    EXPECT_STREQ(layout->InputBuffer(), "keys");

    // 99 entered lines are kept: the 100th different one drops the oldest.
    layout->ResetHistory();
    for (int i = 0; i < 100; ++i) layout->AddToHistory(("line " + std::to_string(i)).c_str());
    ASSERT_EQ(layout->GetHistory().size(), 100u);
    EXPECT_EQ(layout->GetHistory()[1], "line 99");
    EXPECT_EQ(layout->GetHistory()[99], "line 1");
}

TEST_F(Console, FilterHidesLinesAndLevelsHaveTheirColours) {
    console->ClearOutput();
    gmConsole::Printf(console, "TAG", "plain words");
    gmConsole::Printf(console, nullptr, "an [error] line");
    layout->SetOpen(true);
    for (int i = 0; i < 11; ++i) Step();
    // The probe's screen is 180 high: raise the open window so that the
    // panel's bottom lines show.
    layout->SetPosition(10, -100);
    Step();
    const RecordedText* plain = FindText("plain words");
    const RecordedText* error = FindText("an [error] line");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(error, nullptr);
    // Plain lines are drawn white, and error lines in (1, 1, 0.5, 1).
    EXPECT_EQ((std::vector<f32>(plain->colour, plain->colour + 4)), (std::vector<f32>{1, 1, 1, 1}));
    EXPECT_EQ((std::vector<f32>(error->colour, error->colour + 4)), (std::vector<f32>{1, 1, 0.5f, 1}));
    ASSERT_NE(FindText("[TAG]"), nullptr);
    // "[TAG]" has 5 characters of 7 pixels each, so it ends at 110 from the window's x of 10, and
    // the message starts at 120.
    EXPECT_EQ(FindText("[TAG]")->x + 7 * 5, 10 + 110) << "tags end at x 110";
    EXPECT_EQ(plain->x, 10 + 120);
    // The lowercase filter "tag" matches the tag TAG, so only the error line, which has no tag, is
    // hidden; "nothing" then hides both lines.
    std::snprintf(layout->FilterBuffer(), 256, "tag");
    Step();
    EXPECT_NE(FindText("plain words"), nullptr) << "the tag matches";
    EXPECT_EQ(FindText("an [error] line"), nullptr);
    std::snprintf(layout->FilterBuffer(), 256, "nothing");
    Step();
    EXPECT_EQ(FindText("plain words"), nullptr);
    layout->FilterBuffer()[0] = 0;
    layout->showLocation = true;
    // With showLocation on, the location shows only the last part of the file path, with its line
    // and function; the lines printed without a location show "unknown:0, unknown()".
    gmConsole::PrintfAt(console, "lib/a/b/File", "void F(int)", 12, "T", "x");
    Step();
    EXPECT_NE(FindText("In File:12, void F(int)"), nullptr);
    EXPECT_NE(FindText("In unknown:0, unknown()"), nullptr);
}

}  // namespace
