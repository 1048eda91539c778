// The machine's debug support: the per-line hook that stops a thread before a
// source line of debug-compiled code, the run mask that holds every thread
// but the halt-exempt ones, and the resume-first pass.
#include "script/gmMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LineRecord {
    i32 thread;
    i32 line;
};

std::vector<LineRecord> g_lines;
i32 g_stopAtLine = -1;  // the hook stops a thread the first time it reaches this line
std::vector<std::string> g_said;

i32 CurrentLine(gmThread* t)
{
    const gmFunctionObject* f = t->GetFunctionObject();
    if (!f || !t->m_instruction) return 0;
    return f->LineAtOffset(i32(t->m_instruction - f->m_execCode));
}

bool RecordLine(gmThread* t)
{
    const i32 line = CurrentLine(t);
    g_lines.push_back({t->GetId(), line});
    if (line == g_stopAtLine) {
        g_stopAtLine = -1;
        return true;
    }
    return false;
}

int Say(gmThread* t)
{
    char buffer[64];
    const gmVariable v = t->GetNumParams() > 0 ? *t->Param(0) : gmVariable();
    g_said.push_back(v.GetTextOrFormat(t->GetMachine(), buffer, sizeof(buffer)));
    return GM_OK;
}

struct Machine {
    gmMachine m;
    Machine()
    {
        g_lines.clear();
        g_said.clear();
        g_stopAtLine = -1;
        static const gmFunctionEntry kFunctions[] = {{"say", Say, nullptr}};
        m.AddFunctionTable(kFunctions, 1);
    }
    std::vector<i32> Lines() const
    {
        std::vector<i32> lines;
        for (const LineRecord& r : g_lines) lines.push_back(r.line);
        return lines;
    }
};

const char* const kCounting =
    "global f = function(a) {\n"          // 1
    "  local b = a + 1;\n"                // 2
    "  return b;\n"                       // 3
    "};\n"                                // 4
    "local x = 0; local i;\n"             // 5
    "for (i = 0; i < 2; i += 1) {\n"      // 6
    "  x = f(x);\n"                       // 7
    "}\n"                                 // 8
    "say(x);\n";                          // 9

TEST(gmLineHook, ReportsEachNewLineOfDebugCodeInTheOrderItRuns)
{
    Machine r;
    r.m.SetDebugMode(true);
    r.m.SetLineHook(RecordLine);
    ASSERT_EQ(r.m.RunSource(kCounting, nullptr, true, "count.gm"), 0);
    EXPECT_EQ(g_said, (std::vector<std::string>{"2"}));
    // The assignment of f stands on the line where its statement ends. The
    // loop's head is met again on every pass: the jump back reaches the
    // line's first instruction. A return lands in the middle of line 7, which
    // is no new line.
    EXPECT_EQ(r.Lines(), (std::vector<i32>{4, 5, 6, 7, 2, 3, 6, 7, 2, 3, 6, 9}));
}

TEST(gmLineHook, CodeWithoutDebugInformationAndAMachineWithoutHookReportNothing)
{
    {
        Machine r;
        r.m.SetLineHook(RecordLine);
        ASSERT_EQ(r.m.RunSource(kCounting, nullptr, true, "count.gm"), 0);
        EXPECT_TRUE(g_lines.empty());
        EXPECT_EQ(g_said, (std::vector<std::string>{"2"}));
    }
    {
        Machine r;
        r.m.SetDebugMode(true);
        ASSERT_EQ(r.m.RunSource(kCounting, nullptr, true, "count.gm"), 0);
        EXPECT_TRUE(g_lines.empty());
        EXPECT_EQ(g_said, (std::vector<std::string>{"2"}));
    }
}

// A hook that says stop suspends the thread before the line runs; the thread
// goes on from there when it runs again, without stopping at that line twice.
TEST(gmLineHook, AStoppedThreadWaitsAndGoesOnFromWhereItStopped)
{
    Machine r;
    r.m.SetDebugMode(true);
    r.m.SetLineHook(RecordLine);
    g_stopAtLine = 2;
    i32 id = 0;
    ASSERT_EQ(r.m.RunSource(kCounting, &id, true, "count.gm"), 0);
    EXPECT_EQ(r.Lines(), (std::vector<i32>{4, 5, 6, 7, 2}));
    EXPECT_TRUE(g_said.empty());
    gmThread* t = r.m.FindThread(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetState(), GM_THREAD_RUNNING);
    EXPECT_EQ(CurrentLine(t), 2);
    EXPECT_STREQ(t->CurrentFunctionName(), "f");
    r.m.RunThreads(17);
    EXPECT_EQ(r.Lines(), (std::vector<i32>{4, 5, 6, 7, 2, 3, 6, 7, 2, 3, 6, 9}));
    EXPECT_EQ(g_said, (std::vector<std::string>{"2"}));
    EXPECT_EQ(r.m.ThreadCount(), 0);
}

// While the run mask holds only the halt-exempt bit, a thread runs only when
// its own run flags have that bit; a stopped thread waits out the halt.
TEST(gmLineHook, TheRunMaskHoldsEveryThreadButTheExemptOnes)
{
    Machine r;
    r.m.SetDebugMode(true);
    i32 held = 0, exempt = 0;
    ASSERT_EQ(r.m.RunSource("while (true) { say(\"held\"); yield(); }", &held, false, "held.gm"), 0);
    ASSERT_EQ(r.m.RunSource("while (true) { say(\"exempt\"); yield(); }", &exempt, false, "exempt.gm"), 0);
    r.m.FindThread(exempt)->m_modeMask |= gmMachine::kAlwaysRunBit;
    const u32 saved = r.m.GetRunMask();
    r.m.SetRunMask(gmMachine::kAlwaysRunBit);
    r.m.RunThreads(17);
    r.m.RunThreads(17);
    EXPECT_EQ(g_said, (std::vector<std::string>{"exempt", "exempt"}));
    r.m.SetRunMask(saved | gmMachine::kAlwaysRunBit);
    g_said.clear();
    r.m.RunThreads(17);
    EXPECT_EQ(g_said, (std::vector<std::string>{"held", "exempt"}));
}

// Resume-first: the next pass starts at the resumed thread; the threads
// queued before it wait for the pass after.
TEST(gmLineHook, AResumedThreadRunsFirstInTheNextPass)
{
    Machine r;
    i32 ids[3] = {};
    const char* names[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        const std::string source = std::string("while (true) { say(\"") + names[i] + "\"); yield(); }";
        ASSERT_EQ(r.m.RunSource(source.c_str(), &ids[i], false, "loop.gm"), 0);
    }
    r.m.RunThreads(17);
    EXPECT_EQ(g_said, (std::vector<std::string>{"a", "b", "c"}));
    g_said.clear();
    r.m.ResumeThreadFirst(ids[1]);
    r.m.RunThreads(17);
    EXPECT_EQ(g_said, (std::vector<std::string>{"b", "c"}));
    g_said.clear();
    r.m.RunThreads(17);
    EXPECT_EQ(g_said, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
