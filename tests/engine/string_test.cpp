/*
 * Pins down how String_c, the path helpers and the bounded C-text functions behave, using Google
 * Test cases. String_c keeps up to 31 characters plus the terminator in an inline block. Past that
 * it moves to a heap block whose capacity doubles. The tests check those capacities, copied and
 * moved-from states, edits whose argument points into the string's own buffer, and search and
 * split results. Each path row runs the six path functions on one input, and the text cases check
 * truncation, terminators and return values of the C-style helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/path.h"
#include "engine/core/string.h"
#include "engine/core/text.h"

using orm::Array;
using orm::String_c;

TEST(String, InlineUntilThirtyTwoThenDoublingHeapBlocks) {
    // 31 characters plus the terminator fill the 32-byte inline block exactly, the longest text
    // that stays inline.
    String_c s(std::string(31, 'x').c_str());
    EXPECT_TRUE(s.IsInline());
    EXPECT_EQ(s.Capacity(), 32u);
    // The 32nd character needs 33 bytes, so the text moves to a heap block of twice the inline
    // size, 64.
    s.AppendChar('y');
    EXPECT_FALSE(s.IsInline());
    EXPECT_EQ(s.Capacity(), 64u);
    EXPECT_EQ(s.Length(), 32u);
    EXPECT_EQ(std::string(s.CStr()), std::string(31, 'x') + "y");

    // Assign doubles from the current capacity until it exceeds length + 1.
    String_c a;
    a.Assign(std::string(62, 'a').c_str());
    EXPECT_EQ(a.Capacity(), 64u);
    a.Assign(std::string(63, 'a').c_str());  // fits the current block
    EXPECT_EQ(a.Capacity(), 64u);
    // 64 characters need 65 bytes, one more than the block, so it doubles once to 128.
    a.Assign(std::string(64, 'a').c_str());
    EXPECT_EQ(a.Capacity(), 128u);
    // Shorter texts reuse the heap block; only Clear goes back inline.
    a = "short";
    EXPECT_FALSE(a.IsInline());
    EXPECT_EQ(a.Capacity(), 128u);
    a.Clear();
    EXPECT_TRUE(a.IsInline());
    EXPECT_EQ(a.Capacity(), 32u);
    EXPECT_STREQ(a.CStr(), "");

    // Reserve doubles until the capacity exceeds n.
    String_c r;
    r.Reserve(31);
    EXPECT_TRUE(r.IsInline());
    // Reserve(32) must leave room beyond 32 and the inline block does not, so it jumps to the
    // first heap size.
    r.Reserve(32);
    EXPECT_EQ(r.Capacity(), 64u);
    r.Reserve(64);
    EXPECT_EQ(r.Capacity(), 128u);
}

TEST(String, ConstructionAssignmentAndMoves) {
    // A null pointer builds an empty string.
    EXPECT_STREQ(String_c(nullptr).CStr(), "");
    EXPECT_STREQ(String_c("hello", 3).CStr(), "hel");
    EXPECT_STREQ(String_c("hello", 0).CStr(), "hello");  // 0 measures

    const std::string longText(100, 'q');
    String_c heap(longText.c_str());
    String_c copy(heap);
    EXPECT_EQ(std::string(copy.CStr()), longText);
    // The copy owns its own buffer: same text, different address.
    EXPECT_NE(copy.CStr(), heap.CStr());

    String_c moved(std::move(heap));
    EXPECT_EQ(std::string(moved.CStr()), longText);
    EXPECT_STREQ(heap.CStr(), "");  // NOLINT: checking the moved-from state
    // Moving a heap string hands its block over and leaves the source as an empty inline string
    // that can still be used.
    EXPECT_TRUE(heap.IsInline());

    String_c small("tiny");
    String_c movedSmall(std::move(small));
    EXPECT_STREQ(movedSmall.CStr(), "tiny");
    // A short string moves by copying its inline characters, so the target stays inline too.
    EXPECT_TRUE(movedSmall.IsInline());

    String_c target("x");
    target = std::move(moved);
    EXPECT_EQ(std::string(target.CStr()), longText);
    target = target;  // self-assignment keeps the text
    // Assigning the string's own character pointer must read the text before the buffer is reused.
    target = target.CStr();
    EXPECT_EQ(std::string(target.CStr()), longText);

    EXPECT_TRUE(String_c("abc") == "abc");
    EXPECT_TRUE(String_c("abc") == String_c("abc"));
    EXPECT_FALSE(String_c("abc") == String_c("abd"));
    EXPECT_TRUE(String_c("abc") < String_c("abd"));
    EXPECT_STREQ((String_c("ab") + "cd" + String_c("ef")).CStr(), "abcdef");
    EXPECT_STREQ(("x" + String_c("y")).CStr(), "xy");
}

// Operations whose source text lies inside the string itself.
TEST(String, OwnTextAsArgument) {
    // 28 characters fit inline; appending itself makes 56, which needs a 64-byte heap block.
    String_c s("0123456789012345678901234567");
    s.Append(s.CStr());  // grows to the heap while reading its own old block
    EXPECT_STREQ(s.CStr(), "01234567890123456789012345670123456789012345678901234567");
    String_c t("abcdef");
    t.Append(t.CStr() + 3);
    EXPECT_STREQ(t.CStr(), "abcdefdef");
    // t + 6 is "def" inside the tail being shifted; it is read before the tail moves, giving a +
    // def + bcdefdef.
    t.Insert(1, t.CStr() + 6);
    EXPECT_STREQ(t.CStr(), "adefbcdefdef");
    // t + 8 is "fdef", overlapping the text being rewritten; the first four characters "adef"
    // become "fdef".
    t.Replace(0, 4, t.CStr() + 8);
    EXPECT_STREQ(t.CStr(), "fdefbcdefdef");
    t.Assign(t.CStr() + 4);
    EXPECT_STREQ(t.CStr(), "bcdefdef");
    t.ReplaceAll(t.CStr() + 5, t.CStr());  // find "def", replace with the whole text
    // Both texts are taken before editing: the "def" at 2 and at 5 each become "bcdefdef", and
    // inserted copies are not scanned again.
    EXPECT_STREQ(t.CStr(), "bcbcdefdefbcdefdef");
    String_c f(std::string(40, 'z').c_str());
    // The result counts only the appended characters: 40 z's plus "|7" is 42. The format reads f's
    // text before the append grows it.
    EXPECT_EQ(f.AppendFormat("%s|%d", f.CStr(), 7), 42);
    EXPECT_EQ(std::string(f.CStr()), std::string(80, 'z') + "|7");
}

TEST(String, EditingOperations) {
    String_c s("hello world");
    // Erase returns the string itself, so its result can be checked or chained directly.
    EXPECT_STREQ(s.Erase(5, 6).CStr(), "hello");
    EXPECT_STREQ(s.CStr(), "hello");
    s = "hello world";
    EXPECT_STREQ(s.Erase(5).CStr(), "hello");  // -1: to the end
    s = "hello world";
    // A count running past the end is clamped to the remaining characters.
    EXPECT_STREQ(s.Erase(3, 100).CStr(), "hel");
    s = "hello";
    EXPECT_STREQ(s.Erase(1, 2).CStr(), "hlo");

    s = "ad";
    s.Insert(1, "bc");
    EXPECT_STREQ(s.CStr(), "abcd");
    s.Insert(99, "e");  // past the end appends
    EXPECT_STREQ(s.CStr(), "abcde");

    s = "abc";
    // Only the characters around the two-character gap and the terminator at the new length are
    // checked; the gap's own contents are left unchecked.
    s.OpenGap(1, 2);
    EXPECT_EQ(s.Length(), 5u);
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s[3], 'b');
    EXPECT_EQ(s[4], 'c');
    EXPECT_EQ(s[5], '\0');

    s = "the cat sat";
    s.Replace(4, 3, "lion");
    EXPECT_STREQ(s.CStr(), "the lion sat");
    s.Replace(4, 4, "ox");
    EXPECT_STREQ(s.CStr(), "the ox sat");
    s.Replace(0, 3, String_c("one"));
    EXPECT_STREQ(s.CStr(), "one ox sat");

    s = "aaa";
    s.ReplaceAll("a", "aa");  // the scan continues after each replacement
    EXPECT_STREQ(s.CStr(), "aaaaaa");
    s = "a.b.c";
    s.ReplaceAll(".", "");
    EXPECT_STREQ(s.CStr(), "abc");
    s.ReplaceAll("", "x");  // an empty search text changes nothing and returns
    EXPECT_STREQ(s.CStr(), "abc");

    s = "ab";
    // Growing pads with spaces; shrinking cuts and re-terminates.
    s.Resize(5);
    EXPECT_STREQ(s.CStr(), "ab   ");
    s.Resize(1);
    EXPECT_STREQ(s.CStr(), "a");
    // 40 characters need 41 bytes, past the inline 32, so one doubling gives 64.
    s.Resize(40);
    EXPECT_EQ(s.Length(), 40u);
    EXPECT_EQ(s.Capacity(), 64u);

    s = "MiXeD\\Path\\x";
    s.ToLower();
    EXPECT_STREQ(s.CStr(), "mixed\\path\\x");
    s.ToUpper();
    EXPECT_STREQ(s.CStr(), "MIXED\\PATH\\X");
    s.ToForwardSlashes();
    EXPECT_STREQ(s.CStr(), "MIXED/PATH/X");

    s.Clear();
    s.AppendN("abcdef", 3);
    // AppendN stops at the source's terminator, so only "xy" is added although 10 were allowed.
    s.AppendN("xy", 10);
    s.AppendChar('!');
    s.AppendChar('\0');
    EXPECT_STREQ(s.CStr(), "abcxy!");
    // The return value is the number of characters appended: 4 for "42-z".
    EXPECT_EQ(s.AppendFormat("%d-%s", 42, "z"), 4);
    EXPECT_STREQ(s.CStr(), "abcxy!42-z");
}

TEST(String, SubstringAndSearch) {
    const String_c s("path/to/file.txt");
    EXPECT_STREQ(s.Substring(5, 2).CStr(), "to");
    EXPECT_STREQ(s.Substring(5, 0).CStr(), "to/file.txt");  // 0 measures: the rest
    EXPECT_STREQ(s.Substring(5).CStr(), "to/file.txt");
    // Start 13 is the 't' of "txt"; a length running past the end is clamped, and a start past the
    // end gives an empty string.
    EXPECT_STREQ(s.Substring(13, 100).CStr(), "txt");
    EXPECT_STREQ(s.Substring(50, 2).CStr(), "");

    EXPECT_EQ(s.Find('/'), 4);
    EXPECT_EQ(s.Find('/', 5), 7);
    EXPECT_EQ(s.Find('#'), -1);
    EXPECT_EQ(s.Find("to"), 5);
    // The search starts at 6, past the "to" at 5, so the next 't' is the one in "txt" at 13.
    EXPECT_EQ(s.Find("t", 6), 13);
    EXPECT_EQ(s.Find("zz"), -1);
    EXPECT_EQ(s.Find("t", 99), -1);

    EXPECT_EQ(s.RFind('/'), 7);
    // RFind looks at or before the given position, so the slash at 7 is passed over and the one at
    // 4 is found.
    EXPECT_EQ(s.RFind('/', 6), 4);
    EXPECT_EQ(s.RFind('/', 7), 7);
    EXPECT_EQ(s.RFind('p', 0), 0);
    EXPECT_EQ(s.RFind('#'), -1);
    EXPECT_EQ(s.RFind("t"), 15);
    EXPECT_EQ(s.RFind("to", 5), -1);  // must lie wholly within the first pos + 1 characters
    // With pos 6 the first seven characters include "to" at 5 and 6.
    EXPECT_EQ(s.RFind("to", 6), 5);
    EXPECT_EQ(s.RFind(""), -1);
    // FindLastOf gives the last position holding any listed character: the '.' at 12, or the '/'
    // at 7 when searching from 11.
    EXPECT_EQ(s.FindLastOf("/."), 12);
    EXPECT_EQ(s.FindLastOf("/.", 11), 7);
    EXPECT_EQ(s.FindLastOf("#"), -1);
}

TEST(String, Split) {
    struct Case {
        const char* text;
        const char* delimiters;
        bool merge;
        std::vector<std::string> tokens;
    };
    // One leading delimiter and a trailing one add no token, but a second leading delimiter gives
    // an empty token unless merging collapses the run.
    const Case cases[] = {
        {"a,,b", ",", false, {"a", "", "b"}},
        {"a,,b", ",", true, {"a", "b"}},
        {",a,b", ",", false, {"a", "b"}},
        {"a,b,", ",", false, {"a", "b"}},
        {",,a", ",", false, {"", "a"}},
        {",,a", ",", true, {"a"}},
        {"a b;c", " ;", false, {"a", "b", "c"}},
        {"", ",", false, {}},
        {"abc", ",", false, {"abc"}},
    };
    for (const Case& c : cases) {
        Array<String_c> out;
        // The stale entry shows that Split clears the output before filling it.
        out.PushBack(String_c("stale"));
        const int n = String_c(c.text).Split(c.delimiters, out, c.merge);
        ASSERT_EQ(n, static_cast<int>(c.tokens.size())) << c.text << " merge " << c.merge;
        ASSERT_EQ(out.Size(), n);
        for (int i = 0; i < n; ++i) EXPECT_STREQ(out[i].CStr(), c.tokens[i].c_str()) << c.text << " token " << i;
    }
}

TEST(Path, FunctionResults) {
    struct Case {
        const char* path;
        const char* extension;
        const char* fileName;
        const char* directory;
        const char* withoutExtension;
        bool hasExtension;
        const char* parent;
    };
    // Rows cover both separator characters, dots inside directory names, a trailing separator, an
    // empty path and a leading dot, whose text counts as the extension with an empty file name and
    // stem.
    const Case cases[] = {
        {"dir/file.txt", "txt", "file.txt", "dir/", "dir/file", true, ""},
        {"name", "", "", "", "name", false, ""},
        {"dir\\sub/name", "", "name", "dir\\sub/", "dir\\sub/name", false, "dir\\"},
        {"a.b/c", "b/c", "c", "a.b/", "a.b/c", false, ""},
        {"a./c", "", "c", "a./", "a./c", false, ""},
        {"dir.old/file", "old/file", "file", "dir.old/", "dir.old/file", false, ""},
        {"dir/file.tar.gz", "gz", "file.tar.gz", "dir/", "dir/file.tar", true, ""},
        {"a/b\\c.d", "d", "b\\c.d", "a/b\\", "a/b\\c", true, "a/"},
        {"x\\y.z/w", "z/w", "w", "x\\y.z/", "x\\y", true, "x\\"},
        {"/root/dir/", "", "", "/root/dir/", "/root/dir/", false, "/root/"},
        {"", "", "", "", "", false, ""},
        {".hidden", "hidden", "", "", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(orm::GetPathExtension(c.path).CStr(), c.extension);
        EXPECT_STREQ(orm::GetPathFileName(c.path).CStr(), c.fileName);
        EXPECT_STREQ(orm::GetPathDirectory(c.path).CStr(), c.directory);
        const String_c stem = orm::GetPathWithoutExtension(c.path);
        EXPECT_STREQ(stem.CStr(), c.withoutExtension);
        // The stored length must match the text up to the terminator, not just the characters
        // STREQ compares.
        EXPECT_EQ(stem.Length(), std::strlen(c.withoutExtension));
        EXPECT_EQ(orm::HasPathExtension(c.path), c.hasExtension);
        EXPECT_STREQ(orm::GetParentDirectory(c.path).CStr(), c.parent);
    }
    String_c p("textures/wall.dds");
    EXPECT_STREQ(p.GetDirectory().CStr(), "textures/");
    // The new extension is given with its dot and takes the place of ".dds".
    p.ReplaceExtension(".crn");
    EXPECT_STREQ(p.CStr(), "textures/wall.crn");
    // RemoveFileName keeps the directory with its trailing separator.
    p.RemoveFileName();
    EXPECT_STREQ(p.CStr(), "textures/");
    EXPECT_STREQ(orm::GetPlatformName(), "win");
}

TEST(Text, BoundedCopyFormatAndCompare) {
    char buf[6];
    // SafeStrCopy keeps at most size - 1 characters, here 5, then terminates.
    orm::SafeStrCopy(buf, sizeof(buf), "abcdefgh");
    EXPECT_STREQ(buf, "abcde");
    orm::SafeStrCopy(buf, sizeof(buf), "ab");
    // Concatenation fills only the room left: "ab" plus three characters of "cdefg".
    orm::SafeStrCat(buf, sizeof(buf), "cdefg");
    EXPECT_STREQ(buf, "abcde");
    // A full buffer takes no more characters.
    orm::SafeStrCat(buf, sizeof(buf), "zz");
    EXPECT_STREQ(buf, "abcde");

    char untouched[4] = {'k', 'k', 'k', 'k'};
    // FormatInto returns the length the whole text needs, 5, even when size 0 lets it write
    // nothing.
    EXPECT_EQ(orm::FormatInto(untouched, 0, "%d", 12345), 5);
    EXPECT_EQ(untouched[0], 'k');
    // With 4 bytes it writes three digits and the terminator.
    EXPECT_EQ(orm::FormatInto(untouched, 4, "%d", 12345), 5);
    EXPECT_STREQ(untouched, "123");
    EXPECT_EQ(orm::FormatLength("%s=%d", "abc", 10), 6);

    // The comparisons return exactly -1, 0 or 1.
    EXPECT_EQ(orm::CompareText("abc", "abd"), -1);
    EXPECT_EQ(orm::CompareText("abd", "abc"), 1);
    EXPECT_EQ(orm::CompareText("abc", "abc"), 0);
    EXPECT_EQ(orm::CompareTextNoCase("ABC", "abc"), 0);
    EXPECT_EQ(orm::CompareTextNoCase("ABC", "abd"), -1);

    // The copy is heap memory released with EngineFree.
    char* dup = orm::DuplicateText("copy me");
    EXPECT_STREQ(dup, "copy me");
    EngineFree(dup);
    EXPECT_EQ(orm::DuplicateText(nullptr), nullptr);
}
