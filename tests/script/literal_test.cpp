/*
 * Checks that the script parser turns each literal form into a constant syntax node of the right
 * type and value. Integer, character, float and string sources go through the fixture's ValueOf,
 * and whole programs go through Parse, with warnings read back from log.lines. Decimal integers
 * saturate at INT_MAX, while hex and binary keep their 32-bit pattern and saturate to -1 past
 * eight or thirty-two significant digits. The last test calls the token converters directly on raw
 * token text.
 */
#include <bit>
#include <climits>
#include <cmath>

#include "compiler_test_util.h"

namespace {

class Literals : public CompilerTest {};

// Character literals pack one byte per character, each new one shifting the earlier ones left by
// eight bits, so 'ab' is 0x61 << 8 | 0x62 = 0x6162. Only the last four bytes of a longer literal
// are kept.
TEST_F(Literals, IntegerForms) {
    const struct {
        const char* source;
        i32 value;
    } cases[] = {
        {"0x7FFFFFFF + 1", INT_MIN},
        {"99999999999", INT_MAX},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"007", 7},
        {"0xFFFFFFFF", -1},
        {"0x80000000", INT_MIN},
        {"0X0000000000000001f", 0x1F},  // leading zeros are not significant digits
        {"0x100000000", -1},            // nine significant digits saturate
        {"0xaBc", 0xABC},
        {"0b101", 5},
        {"0B11111111111111111111111111111111", -1},
        {"0b111111111111111111111111111111111", -1},
        {"true", 1},
        {"false", 0},
        {"'ab'", 0x6162},
        {"'abcd'", 0x61626364},
        {"'\\n'", 10},
        {"'\\a\\b\\f\\r\\t\\v'", 0x0C0D090B},  // only the last four survive
        {"'\\''", 39},
        {"'\\\"'", 34},
        {"'\\\\'", 92},
        {"'\\x41'", 0x783431},  // backslash-x is "x": three items
        {"'\\q'", 'q'},
        {"'\xE9'", 0xE9},         // bytes above 127 are not sign-extended
        {"'\n'", 10},             // a new line may stand inside
    };
    for (const auto& c : cases) {
        const gmSyntaxNode* v = ValueOf(c.source);
        ASSERT_NE(v, nullptr) << c.source;
        EXPECT_TRUE(v->IsConstant(GM_CONSTANT_INT)) << c.source;
        EXPECT_EQ(v->value.intValue, c.value) << c.source;
    }
}

// 'abcde' keeps its last four bytes, 0x62636465, which is 1650680933.
TEST_F(Literals, LongCharacterIsTruncatedWithAWarning) {
    const gmSyntaxNode* v = ValueOf("'abcde'");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->value.intValue, 1650680933);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"truncated char, line 1"}));

    EXPECT_EQ(Parse("global a;\n\nglobal x = 'abcdefgh';"), 0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"truncated char, line 3"}));

    // Without a log nothing is written and the parse still succeeds.
    gmSyntaxTree::Get().Release();
    EXPECT_EQ(gmSyntaxTree::Get().Parse("global x = 'abcde';", nullptr), 0);
}

// Floats are compared by their bits, so infinities, a zero result and rounding must match exactly.
// 16777217 is not representable in f32 and rounds to 16777216, 1e-60 underflows to zero, and 1e40
// overflows to infinity.
TEST_F(Literals, Floats) {
    const struct {
        const char* source;
        f32 value;
    } cases[] = {
        {"1.5", 1.5f}, {"1.5f", 1.5f}, {"1.5F", 1.5f}, {".5", 0.5f}, {"1.", 1.0f},
        {"1e3", 1000.0f}, {"1E+2F", 100.0f}, {"2.5e-1", 0.25f}, {"0.1", 0.1f},
        {"1.e1", 10.0f}, {"16777217.0", 16777216.0f},
        {"1e-60", 0.0f}, {"1e40", INFINITY}, {"1e999", INFINITY},
    };
    for (const auto& c : cases) {
        const gmSyntaxNode* v = ValueOf(c.source);
        ASSERT_NE(v, nullptr) << c.source;
        EXPECT_TRUE(v->IsConstant(GM_CONSTANT_FLOAT)) << c.source;
        EXPECT_EQ(std::bit_cast<u32>(v->value.floatValue), std::bit_cast<u32>(c.value)) << c.source;
    }
    // "1.5d" is the float 1.5 followed by the identifier d.
    EXPECT_EQ(Parse("local x = 1.5d;"), 1);
    // "0b" is the int 0 followed by the identifier b.
    EXPECT_EQ(Parse("local x = 0b;"), 1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"error (1) parse error: found 'b', statement began on line 1"}));
}

// A backslash takes up to three decimal digits, not octal: \065 is 65, 'A', and \300 wraps to 44.
// Any other escaped character stands for itself. Backtick strings have no escapes, and a doubled
// backtick inside them is one backtick.
TEST_F(Literals, Strings) {
    const struct {
        const char* source;
        std::string value;
    } cases[] = {
        {"\"\"", ""},
        {"\"abc\"", "abc"},
        {"\"a\\065b\"", "aAb"},
        {"\"\\q\"", "q"},
        {"\"\\t\\\"\\'\\\\\"", "\t\"'\\"},
        {"\"\\a\\b\\f\\n\\r\\v\"", "\a\b\f\n\r\v"},
        {"\"\\300\"", ","},      // 300 modulo 256 is 44
        {"\"\\1234\"", "{4"},    // at most three digits
        {"\"\\9x\"", "\tx"},
        {"\"\\x41\"", "x41"},
        {"\"line\nbreak\"", "line\nbreak"},
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
        {"`a``b`", "a`b"},
        {"`no \\n escapes`", "no \\n escapes"},
        {"````", "`"},
        {"``", ""},
    };
    for (const auto& c : cases) {
        const gmSyntaxNode* v = ValueOf(c.source);
        ASSERT_NE(v, nullptr) << c.source;
        EXPECT_TRUE(v->IsConstant(GM_CONSTANT_STRING)) << c.source;
        EXPECT_EQ(std::string(v->value.text), c.value) << c.source;
    }
    // The keyword null gives its own constant type, not an int or a string.
    const gmSyntaxNode* n = ValueOf("null");
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->IsConstant(GM_CONSTANT_NULL));
}

TEST_F(Literals, LongNamesAndStringsGoBeyondOneArenaChunk) {
    const std::string name(5000, 'n');
    const std::string text(9000, 's');
    // A 5000-character name and a 9000-character string are larger than the arena chunk this test
    // is named for, so both must come through whole.
    ASSERT_EQ(Parse("global " + name + " = \"" + text + "\";"), 0);
    EXPECT_EQ(DeclaredNames(), std::vector<std::string>{name});
    EXPECT_EQ(std::string(Root()->next->children[1]->value.text), text);
}

// Each converter takes the full token, with its prefix or quotes. The two unquoting functions take
// writable buffers and return the resulting text.
TEST(LiteralValues, ConvertersTakeTheTokenText) {
    // 4294967296 is one past the u32 range, and decimal saturates rather than wrapping.
    EXPECT_EQ(gmParseDecimalInteger("4294967296"), INT_MAX);
    EXPECT_EQ(gmParseHexInteger("0xDEADBEEF"), i32(0xDEADBEEFu));
    EXPECT_EQ(gmParseBinaryInteger("0b10000000000000000000000000000000"), INT_MIN);
    bool truncated = true;
    // The flag starts true, so a false result shows that a one-character literal clears it.
    EXPECT_EQ(gmParseCharacter("'a'", &truncated), 'a');
    EXPECT_FALSE(truncated);
    char s[] = "\"\\\"x\\\"\"";
    EXPECT_STREQ(gmUnescapeString(s), "\"x\"");
    char b[] = "```a```";
    EXPECT_STREQ(gmUnquoteBackString(b), "`a`");
}

}  // namespace
