/*
 * Checks how the scanner handles debug comments: lines led by a run of "@" and blocks between "/@"
 * and "@/". Each one is compiled or skipped by comparing its "@" count with the level set through
 * gmScannerSetDebugCommentLevel. A marker compiles only when it has more "@" than the level: at 3
 * only four or more, at 0 even one. Each case parses through the fixture, then compares the
 * declared names, the log lines or the count of blocks left open, and the fixture restores the
 * level afterwards.
 */
#include "compiler_test_util.h"

namespace {

using Names = std::vector<std::string>;

class DebugComments : public CompilerTest {};

TEST_F(DebugComments, LinesAndBlocksAtTheApplicationLevel) {
    gmScannerSetDebugCommentLevel(3);
    const struct {
        const char* source;
        Names names;
    } cases[] = {
        {"@@@@ global x = 1;", {"x"}},
        {"@ global x = 1;\nglobal y = 2;", {"y"}},
        {"@@@ global x = 1;\r\nglobal y = 2;", {"y"}},
        {"/@@@@ global x = 1; @/ global y = 2;", {"x", "y"}},
        {"/@ global x = 1; @/ global y = 2;", {"y"}},
        {"/@@@ global x = 1;\n global z = 3;\n @@/ global y = 2;", {"y"}},
        {"global y = 2; @ note", {"y"}},
        {"global y = 2; @@@@ global x = 1;", {"y", "x"}},
        {"global y = 2;\n@ runs to the end", {"y"}},
        {"global y = 2;\n/@ runs to the end\n", {"y"}},  // the block is left open
        {"/@/ global y = 2;", {"y"}},  // opened and closed at once
        // Inside a compiled block a skipped line ends at a "/", which closes the block.
        {"/@@@@ global x = 1; @ note / global y = 2;", {"x", "y"}},
        {"/@@@@ global x = 1; $@/ global y = 2;", {"x", "y"}},
        // "@/" with no open block: the "/" is part of the skipped line.
        {"global y = 2; @/ global x = 1;", {"y"}},
        {"global y = 2; @@@@/ 2;", {}},  // compiled: a stray "/" is a syntax error
    };
    // An empty name list marks a case that must fail to parse.
    for (const auto& c : cases) {
        const int result = Parse(c.source);
        if (c.names.empty()) {
            EXPECT_EQ(result, 1) << c.source;
            continue;
        }
        // The first log line is printed with a failure to show the parse error.
        EXPECT_EQ(result, 0) << c.source << (log.lines.empty() ? "" : log.lines[0]);
        EXPECT_EQ(DeclaredNames(), c.names) << c.source;
    }
}

TEST_F(DebugComments, BlocksOpenedAndClosedLeaveNoneOpen) {
    gmScannerSetDebugCommentLevel(3);
    // In the third source a skipped block nests inside a compiled one, and both closings bring the
    // count back to 0.
    for (const char* source : {"/@@@@ global x = 1; @/ global y = 2;", "/@ global x = 1; @@/ global y = 2;",
                               "/@@@@ /@ a @/ global y = 2; @/", "/@/ global y = 2;"}) {
        EXPECT_EQ(Parse(source), 0) << source;
        EXPECT_EQ(gmScannerGetDebugBlockCount(), 0) << source;
    }
}

TEST_F(DebugComments, LevelZeroCompilesEveryMarkedLine) {
    gmScannerSetDebugCommentLevel(0);
    EXPECT_EQ(gmScannerGetDebugCommentLevel(), 0);
    ASSERT_EQ(Parse("@ global x = 1;\n/@ global y = 2; @/"), 0);
    EXPECT_EQ(DeclaredNames(), (Names{"x", "y"}));
    gmScannerSetDebugCommentLevel(1);
    // At level 1 a single "@" is skipped and "@@" compiles.
    ASSERT_EQ(Parse("@ global x = 1;\n@@ global y = 2;"), 0);
    EXPECT_EQ(DeclaredNames(), (Names{"y"}));
}

TEST_F(DebugComments, SkippedTextCountsItsLines) {
    gmScannerSetDebugCommentLevel(3);
    EXPECT_EQ(Parse("@ skipped\nglobal x = #;"), 1);
    EXPECT_EQ(log.lines, Names{"error (2) parse error: found '#', statement began on line 2"});
    EXPECT_EQ(Parse("/@ a\nb\n @/ #"), 1);
    EXPECT_EQ(log.lines, Names{"error (3) parse error: found '#', statement began on line 3"});
}

TEST_F(DebugComments, CloseWithoutAnOpenBlockIsAnError) {
    // With no block open, "$@/" is reported as the offending text.
    EXPECT_EQ(Parse("global x = 1; $@/"), 1);
    EXPECT_EQ(log.lines, Names{"error (1) parse error: found '$@/', statement began on line 1"});
}

// A debug block left open by one compile must not change the next one.
TEST_F(DebugComments, OpenBlockCountStartsAtZeroForEveryCompile) {
    gmScannerSetDebugCommentLevel(3);
    // The block is never closed, so one remains open after this parse.
    ASSERT_EQ(Parse("/@@@@ global x = 1;"), 0);
    EXPECT_EQ(gmScannerGetDebugBlockCount(), 1);
    // The next parse starts with no block open, so "$@/" is an error again.
    EXPECT_EQ(Parse("global y = 1; $@/"), 1);
    // With no block open, "@/" begins a skipped line that runs to the end, so z is never declared.
    EXPECT_EQ(Parse("global y = 1; @/ global z = 2;"), 0);
    EXPECT_EQ(DeclaredNames(), (Names{"y"}));
}

}  // namespace
