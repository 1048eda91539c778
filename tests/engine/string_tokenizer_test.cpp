// The argument tokenizer: delimiters, trimming, escapes, quoted runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/string_tokenizer.h"

namespace {

// Runs one tokenizer over the whole text and copies each token by its stored length, so empty
// tokens survive the conversion.
std::vector<std::string> Tokens(const char* text, const char* delimiters, u32 flags) {
    StringTokenizer t(text, delimiters, flags);
    orm::Array<orm::String_c> all;
    t.SplitAll(&all, true);
    std::vector<std::string> out;
    for (const orm::String_c& s : all) out.emplace_back(s.CStr(), s.Length());
    return out;
}

TEST(StringTokenizer, SplitsAsTheConsoleAndTheShortcutsNeed) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Tokens("help  all", " \t\n", 0xF), (V{"help", "all"}));
    EXPECT_EQ(Tokens("a,,b", ",", 0xF), (V{"a", "", "b"}));
    EXPECT_EQ(Tokens("a,", ",", 0xF), (V{"a"}));
    EXPECT_EQ(Tokens("say \"hello world\"", " \t\n", 0xF), (V{"say", "hello world"}));
    EXPECT_EQ(Tokens("a\\ b x\\ty", " ", 0xF), (V{"a b", "x\ty"}));
    EXPECT_EQ(Tokens("one\n\ntwo\n", "\n", 0), (V{"one", "", "two"}));
    EXPECT_EQ(Tokens("", ",", 0xF), V{});
    EXPECT_EQ(Tokens("   ", ",", 0x1), V{});
    // A leading delimiter yields an empty first token, while a trailing one adds none.
    EXPECT_EQ(Tokens("+F5", "+", 0xF), (V{"", "F5"}));
    EXPECT_EQ(Tokens(" CTRL + F4 ", "+", 0xF), (V{"CTRL", "F4"}));
    EXPECT_EQ(Tokens("a\\,b", ",", 0x2), (V{"a,b"})) << "an escaped delimiter";
    EXPECT_EQ(Tokens("\"a,b\",c", ",", 0x4), (V{"a,b", "c"}));
}

TEST(StringTokenizer, BuffersMeasuresAndSkips) {
    StringTokenizer t("abcdef,gh", ",", 0);
    char four[4];
    // A token longer than the buffer is cut to size - 1 characters but fully consumed, so the next
    // call returns "gh".
    ASSERT_EQ(t.Next(four, sizeof(four)), four);
    EXPECT_STREQ(four, "abc");
    // With no buffer, Next allocates one with new[] that the caller frees with delete[].
    char* rest = t.Next(nullptr, 0);
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(rest, "gh");
    delete[] rest;
    EXPECT_EQ(t.Next(four, sizeof(four)), nullptr);

    StringTokenizer u("x y z", " ", 0);
    i32 length = 0;
    // Passing false only measures: the following Skip drops "x" and NextString returns "y".
    EXPECT_EQ(u.NextToken(nullptr, 0, &length, false), nullptr);
    EXPECT_EQ(length, 1);
    EXPECT_TRUE(u.Skip());
    orm::String_c s;
    EXPECT_TRUE(u.NextString(&s));
    EXPECT_STREQ(s.CStr(), "y");
    EXPECT_TRUE(u.Skip());
    EXPECT_FALSE(u.Skip());
    u.NextToken(nullptr, 0, &length, true);
    // Past the end the length comes back as -1.
    EXPECT_EQ(length, -1);
}

}  // namespace
