#include <string>

#include "compiler_test_util.h"

namespace {

class Grammar : public CompilerTest {};

std::string Repeat(const std::string& text, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += text;
    return s;
}

// What parses and what does not, with the error text and line.
TEST_F(Grammar, AcceptsAndRejectsWithTheErrorLine) {
    const struct {
        std::string source;
        int result;
        const char* error;  // the one log line, or null for none
    } cases[] = {
        {"global x = 1;", 0, nullptr},
        {";", 0, nullptr},
        {"", 1, "error (1) parse error: found end of input"},
        {"// only a comment", 1, "error (1) parse error: found end of input"},
        {"/* only a comment */\n\n", 1, "error (3) parse error: found end of input"},
        {"if (a) x = 1; else y = 2;", 1, "error (1) parse error: found 'else', statement began on line 1"},
        {"if (a) { x = 1; } else { y = 2; }", 0, nullptr},
        {"if (a) { } else if (b) { } else fork { }", 0, nullptr},
        {"if (a) x = 1;", 0, nullptr},
        {"a = b = c;", 1, "error (1) parse error: found '=', statement began on line 1"},
        {"-x = 1;", 1, "error (1) parse error: found '=', statement began on line 1"},
        {"(x) = 1;", 0, nullptr},
        {"local y = {}.x;", 1, "error (1) parse error: found '.', statement began on line 1"},
        {"local y = -{};", 1, "error (1) parse error: found '{', statement began on line 1"},
        {"local y = {};", 0, nullptr},
        {"f({ 1, 2, }, table(a = 1));", 0, nullptr},
        {"{ }", 1, "error (1) parse error: found '{', statement began on line 1"},
        {"a:(b)();", 1, "error (1) parse error: found '(', statement began on line 1"},
        {"a:b.c();", 1, "error (1) parse error: found '.', statement began on line 1"},
        {"a:b();", 0, nullptr},
        {"a:b[1](2, 3);", 0, nullptr},
        {"x = \"a\" \"b\";", 1, "error (1) parse error: found '\"b\"', statement began on line 1"},
        {"for (local i = 0; i < 3; i += 1) {}", 1, "error (1) parse error: found 'local', statement began on line 1"},
        {"for (i = 0; i < 3; i += 1) {}", 0, nullptr},
        {"for (;;) { break; }", 0, nullptr},
        {"foreach (i within 3) {}", 0, nullptr},
        {"foreach (i within 3, 0) {}", 0, nullptr},
        {"foreach (k and v in t) { continue; }", 0, nullptr},
        {"foreach (k && v in t) { }", 0, nullptr},
        {"while (a || b && c) {}", 0, nullptr},
        {"dowhile (a) { a = a - 1; }", 0, nullptr},
        {"local f = function(a = 5) { return a; };", 0, nullptr},
        {"local f = function() { return; };", 0, nullptr},
        {"spawn t as { a = 1 } { }", 0, nullptr},
        {"cleanup as this.x { }", 0, nullptr},
        {"x ?= 1; x.y ?= {}; x[] = 2; x <<= 1; x >>= 1; x %= 2; x ^= 3; x |= 4; x &= 5; x /= 6; x *= 7; x -= 8;", 0, nullptr},
        {"x = !!a; y = ?b; z = !~-+c;", 0, nullptr},
        {"x = a < b < c;", 0, nullptr},
        {"If (a) { }", 1, "error (1) parse error: found '{', statement began on line 1"},  // keywords are case-sensitive
        {"local x = 1;\n\nlocal y = #;", 1, "error (3) parse error: found '#', statement began on line 3"},
        {"local x = \"a\nb\";\nlocal y = $;", 1, "error (3) parse error: found '$', statement began on line 3"},
        {"/*\n\n*/ local y = $;", 1, "error (3) parse error: found '$', statement began on line 3"},
        {"global x = 1; /* a comment left open", 0, nullptr},
        {"global x = 1;\t\v\f\r\n", 0, nullptr},
        {"local x = 1;\nlocal y = 2 3;", 1, "error (2) parse error: found '3', statement began on line 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.source), c.result) << c.source;
        if (c.error)
            EXPECT_EQ(log.lines, std::vector<std::string>{c.error}) << c.source;
        else
            EXPECT_TRUE(log.lines.empty()) << c.source << ": " << (log.lines.empty() ? "" : log.lines[0]);
    }
}

// A syntax error names the token the parser could not take and the line the
// statement it was reading began on, which is not the error's line when a ';'
// or ',' is missing at the end of a line.
TEST_F(Grammar, ParseErrorsNameTheTokenAndTheStatementsFirstLine) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        // The missing ';' of line 1 is found on line 2.
        {"x = 1\nlocal y = 2;", "error (2) parse error: found 'local', statement began on line 1"},
        // A statement over several lines: a table missing a ','.
        {"x = 1;\nt = {\n  a = 1,\n  b = 2\n  c = 3\n};", "error (5) parse error: found 'c', statement began on line 2"},
        // Inside a function's body, the body's own statement.
        {"f = function() {\n  x = 1\n  y = 2;\n};", "error (3) parse error: found 'y', statement began on line 2"},
        // A function literal's statement goes on after the body.
        {"f = function() {\n}\ng = 1;", "error (3) parse error: found 'g', statement began on line 1"},
        // The ';' inside a for's parentheses ends no statement.
        {"for (i = 0;\n i < 3; i += 1) {\n  x = 1\n}", "error (4) parse error: found '}', statement began on line 3"},
        // A block ends its if statement; the next statement begins after it.
        {"if (a) {\n}\nx = 1 y = 2;", "error (3) parse error: found 'y', statement began on line 3"},
        // A call's arguments over several lines.
        {"print(1,\n  2\n  3);", "error (3) parse error: found '3', statement began on line 1"},
        // A long token is cut; the end of the input inside a block names the
        // statement the block belongs to.
        {"x = 1 \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\";",
         "error (1) parse error: found '\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...', statement began on line 1"},
        {"while (a) {\n  x = 1;", "error (2) parse error: found end of input, statement began on line 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.source), 1) << c.source;
        EXPECT_EQ(log.lines, std::vector<std::string>{c.error}) << c.source;
    }
}

// Broken sources of every kind give one error; the process goes on and the next
// compile works.
TEST_F(Grammar, MalformedSourcesFailTheCompileOnly) {
    const struct {
        std::string source;
        int result;
        const char* error;
    } cases[] = {
        {"x = \"abc;\nglobal y = 1;", 1, "error (1) parse error: found '\"', statement began on line 1"},          // unterminated string
        {"x = 'abc;", 1, "error (1) parse error: found ''', statement began on line 1"},                          // unterminated character
        {"x = `abc;\n\n", 1, "error (1) parse error: found '`', statement began on line 1"},                      // unterminated raw string
        {"x = '';", 1, "error (1) parse error: found ''', statement began on line 1"},                            // empty character
        {"x = \"a\\\nb\";", 1, "error (1) parse error: found '\"', statement began on line 1"},                    // backslash before a line break
        {"x = 1; \\", 1, "error (1) parse error: found '\\', statement began on line 1"},                          // stray backslash
        {"x = 1; \xC3\xA9", 1, "error (1) parse error: found '\\xC3', statement began on line 1"},                    // bytes above 127
        {"if (a) {\n x = 1;\n", 1, "error (3) parse error: found end of input, statement began on line 1"},                // unbalanced braces
        {"x = 1; }", 1, "error (1) parse error: found '}', statement began on line 1"},
        {"f(1, 2;", 1, "error (1) parse error: found ';', statement began on line 1"},
        {"x = " + std::string(10001, '(') + "1" + std::string(10001, ')') + ";", 2,
         "error (1) parser stack overflow"},
        {"x = " + std::string(10001, '-') + "1;", 2, "error (1) parser stack overflow"},
        {"x = " + Repeat("f(", 6000) + Repeat(")", 6000) + ";", 2, "error (1) parser stack overflow"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.source), c.result) << c.source.substr(0, 40);
        EXPECT_EQ(log.lines, std::vector<std::string>{c.error}) << c.source.substr(0, 40);
        EXPECT_EQ(Parse("global ok = 1;"), 0);
    }
    // Deep nesting inside the limit parses.
    EXPECT_EQ(Parse("x = " + std::string(3000, '(') + "1" + std::string(3000, ')') + ";"), 0);
    // Left-leaning chains, which the parser takes without growing its stack,
    // parse at any length: walkers take them in a loop, so they count one level.
    const std::string chains[] = {
        "x = a" + Repeat(" + a", 50000) + ";",
        "x = a" + Repeat(".b", 50000) + ";",
        "x = f" + Repeat("()", 50000) + ";",
        "x = a" + Repeat(".f()", 50000) + ";",
        "x = a" + Repeat(":f(1)", 50000) + ";",
        "x = a" + Repeat("[1]", 50000) + ";",
        "f(1, a" + Repeat(" * a", 50000) + ");",
        "x = {1, 2, a" + Repeat(" - a and a", 50000) + "};",
        "if (a) { }" + Repeat(" else if (a) { x = 1; }", 50000) + " else { }",
        "if (a) { }" + Repeat(" else if (a) { x = 1; }", 50000) + " else if (b) x = 2;",
        "if (a) { }" + Repeat(" else if (a) { x = 1; }", 50000) + " else fork { }",
    };
    for (const std::string& chain : chains) {
        EXPECT_EQ(Parse(chain), 0) << chain.substr(0, 40);
        EXPECT_LE(Root()->depth, 4) << chain.substr(0, 40);
    }
    EXPECT_EQ(Parse("x = a" + Repeat(" + a", 9990) + ";"), 0);
    EXPECT_EQ(Root()->depth, 2);  // the assignment over one chain of additions
}

// A scanner that cannot go on fails the compile with its message; it never ends
// the process, and the next compile starts clean.
TEST_F(Grammar, ScannerFailureFailsOnlyTheCompile) {
    gmScannerFailAllocationForTesting(0);
    EXPECT_EQ(Parse("global x = 1;"), 1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"error (1) out of dynamic memory in yyensure_buffer_stack()"});
    EXPECT_EQ(Parse("global x = 1;"), 0);
    EXPECT_EQ(DeclaredNames(), std::vector<std::string>{"x"});

    gmScannerFailAllocationForTesting(1);
    EXPECT_EQ(Parse("global y = 1;"), 1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"error (1) out of dynamic memory in yy_create_buffer()"});
    gmScannerFailAllocationForTesting(-1);
    EXPECT_EQ(Parse("global y = 1;"), 0);
    EXPECT_EQ(DeclaredNames(), std::vector<std::string>{"y"});
}

TEST_F(Grammar, ParseWhileBusyIsRefusedWithoutALogLine) {
    gmSyntaxTree& tree = gmSyntaxTree::Get();
    ASSERT_EQ(Parse("global a = 1;"), 0);
    EXPECT_TRUE(tree.IsBusy());  // until Release
    TestLog other;
    EXPECT_EQ(tree.Parse("global b = 1;", other.get()), 1);
    other.Collect();
    EXPECT_TRUE(other.lines.empty());
    EXPECT_EQ(DeclaredNames(), std::vector<std::string>{"a"});  // the first tree stands
    tree.FreeMemory();  // refused while busy
    EXPECT_GT(tree.GetArenaBytes(), 0u);

    tree.Release();
    EXPECT_FALSE(tree.IsBusy());
    EXPECT_EQ(tree.GetRoot(), nullptr);
    const u64 bytes = tree.GetArenaBytes();
    EXPECT_EQ(tree.Parse("global b = 1;", other.get()), 0);
    EXPECT_EQ(tree.GetArenaBytes(), bytes);  // chunks are reused
    tree.Release();
    tree.FreeMemory();
    EXPECT_EQ(tree.GetArenaBytes(), 0u);
}

}  // namespace

namespace {

// Random soups of tokens and fragments (quotes, comment and debug marks, bytes
// above 127) parse or fail cleanly, and a good source still parses after each.
TEST_F(Grammar, RandomSourcesNeverBreakTheCompiler) {
    const char* pieces[] = {"local", "global", "x", "=", "1", "0x", "0b1", "1.5e", "'a", "'ab'", "\"s", "\"\\",
                            "\"t\"", "`", "``", "/*", "*/", "//", "@", "@@@@", "/@", "@/", "$@/", "{", "}",
                            "(", ")", "[", "]", ";", ",", ".", ":", "if", "else", "fork", "function", "\n",
                            "\r", " ", "\xFF", "#", "+=", "?=", "!!", "table", "foreach", "in", "within", "and"};
    const int count = int(sizeof(pieces) / sizeof(pieces[0]));
    u32 seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    gmScannerSetDebugCommentLevel(3);
    for (int round = 0; round < 3000; ++round) {
        std::string source;
        const int length = int(next() % 40);
        for (int i = 0; i < length; ++i) source += pieces[next() % count];
        const int result = Parse(source);
        EXPECT_TRUE(result == 0 || result == 1) << source;
        EXPECT_LE(log.lines.size(), 2u) << source;  // at most a warning and one error
        ASSERT_EQ(Parse("global ok = 1;"), 0) << "after: " << source;
    }
}

}  // namespace
