/*
 * Checks small core helpers by their exact outputs. The helpers are a 16-byte fixed name, number
 * and string conversion, wildcard matching, bit-level reads and writes over arrays of 32-bit
 * words, a vector that deletes the pointers it holds, and UTF-8 to UTF-16 text with an inline
 * buffer and a heap fallback. Each test builds its own inputs, so no test depends on another.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/core/bit_stream.h"
#include "engine/core/fixed_string.h"
#include "engine/core/owned_ptr_vector.h"
#include "engine/core/std_string.h"
#include "engine/core/wide_text.h"

// Sixteen bytes hold at most fifteen characters plus the terminator, so longer input is cut. Two
// names that differ only after the fifteenth character therefore compare equal.
TEST(FixedString16, CutsAtFifteenAndComparesAllWords) {
    const FixedString16 a("abcdefghijklmnopqrst");
    EXPECT_STREQ(a.CStr(), "abcdefghijklmno");
    EXPECT_TRUE(a == FixedString16("abcdefghijklmnoXYZ"));
    EXPECT_FALSE(a == FixedString16("abcdefghijklmn"));
    const FixedString16 shortName("blend");
    // The bytes after the text must be zero, because equality compares the whole buffer and not
    // just up to the terminator.
    for (int i = 5; i < 16; ++i) EXPECT_EQ(shortName.text[i], '\0');
    EXPECT_TRUE(shortName == FixedString16("blend"));
    EXPECT_TRUE(shortName != FixedString16("blenD"));
    EXPECT_TRUE(FixedString16() == FixedString16(""));
    // A null pointer builds the same empty name as no argument or an empty string.
    EXPECT_TRUE(FixedString16(nullptr) == FixedString16(""));
}

TEST(StdString, NumbersAndLowering) {
    EXPECT_EQ(orm::IntToString(-42), "-42");
    EXPECT_EQ(orm::StringFromUInt64(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(orm::StringFormat("%s-%03d", "x", 7), "x-007");
    const std::string longText(400, 'a');
    // Formatted output is capped at 255 characters, so a 400-character argument comes back cut to
    // that length.
    EXPECT_EQ(orm::StringFormat("%s", longText.c_str()).size(), 255u);
    // Only ASCII letters are lowered; a byte above 0x7F passes through unchanged.
    EXPECT_EQ(orm::StringToLower("MiXeD 123 \xC4"), "mixed 123 \xC4");

    struct IntCase {
        const char* text;
        int value;
    };
    // Parsing follows C prefix rules: 0x means hex (0x1F is 31) and a leading 0 means octal (010
    // is 8). Leading spaces are skipped and parsing stops at the first non-digit. Text without
    // digits gives 0, and out-of-range values clamp to INT_MAX or INT_MIN.
    const IntCase ints[] = {{"42", 42},     {"-17", -17},   {"0x1F", 31},   {"010", 8},        {"  7", 7},
                            {"abc", 0},     {"", 0},        {"12abc", 12},  {"99999999999", INT_MAX},
                            {"-99999999999", INT_MIN}};
    for (const IntCase& c : ints) EXPECT_EQ(orm::StringToInt(c.text), c.value) << c.text;
    EXPECT_EQ(orm::StringToUInt64("18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(orm::StringToUInt64("123"), 123u);
    EXPECT_EQ(orm::StringToUInt64("x"), 0u);
}

TEST(WildcardMatch, Cases) {
    struct Case {
        const char* text;
        const char* pattern;
        bool caseSensitive;
        bool match;
    };
    // A star matches any run of characters, including none, and a question mark matches exactly
    // one. So "a*a*a*a" needs at least four a's and "?*?" needs at least two characters.
    const Case cases[] = {
        {"abcbd", "a*bd", true, true},
        {"ABC", "a?c", false, true},
        {"ABC", "a?c", true, false},
        {"abc", "a*x", true, false},
        {"abc", "*", true, true},
        {"", "*", true, true},
        {"", "**", true, true},
        {"", "", true, true},
        {"", "?", true, false},
        {"abc", "abc*", true, true},
        {"abc", "abc**", true, true},
        {"abc", "ab", true, false},
        {"ab", "abc", true, false},
        {"mississippi", "m*iss*ppi", true, true},
        {"mississippi", "m*iss*x", true, false},
        {"data/tex/a.dds", "*.dds", true, true},
        {"data/tex/a.DDS", "*.dds", false, true},
        {"data/tex/a.DDS", "*.dds", true, false},
        {"aaa", "a*a*a*a", true, false},
        {"aaaa", "a*a*a*a", true, true},
        {"abc", "?*?", true, true},
        {"a", "?*?", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orm::WildcardMatch(c.text, c.pattern, c.caseSensitive), c.match)
            << c.text << " / " << c.pattern << " / " << c.caseSensitive;
}

TEST(Bits, ReadAndWriteAcrossWordBoundaries) {
    const u32 words[2] = {0xC0000000u, 0x00000007u};
    // Arguments are count, then offset, and bits are numbered from the least significant bit of
    // word 0 upward. Bits 30 and 31 of word 0 give the low two result bits and bits 0 to 2 of word
    // 1 give the next three: 0b11111 = 0x1F.
    EXPECT_EQ(orm::ReadBits(5, 30, words), 0x1Fu);
    EXPECT_EQ(orm::ReadBits(0, 3, words), 0u);
    EXPECT_EQ(orm::ReadBits(32, 0, words), 0xC0000000u);
    EXPECT_EQ(orm::ReadBits(32, 30, words), 0x1Fu);
    EXPECT_EQ(orm::ReadBits(2, 31, words), 0x3u);

    u32 w[2] = {0, 0};
    // Two bits at offset 31 straddle the boundary: bit 31 of word 0 and bit 0 of word 1.
    orm::WriteBits(0x3, 2, 31, w);
    EXPECT_EQ(w[0], 0x80000000u);
    EXPECT_EQ(w[1], 0x00000001u);
    u32 ones[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // Clearing 12 bits from offset 26 zeroes the top 6 bits of word 0 and the low 6 bits of word
    // 1, and leaves word 2 alone.
    orm::WriteBits(0, 12, 26, ones);
    EXPECT_EQ(ones[0], 0x03FFFFFFu);
    EXPECT_EQ(ones[1], 0xFFFFFFC0u);
    EXPECT_EQ(ones[2], 0xFFFFFFFFu);
    orm::WriteBits(0xFFFFFFFFu, 3, 40, ones);  // only the low 3 bits are stored
    // Offset 40 is bit 8 of word 1, so the three stored bits land as 0x700.
    EXPECT_EQ(ones[1], 0xFFFFFFC0u | 0x700u);

    // Round trip of fields of every width at every offset.
    u32 buffer[17] = {};  // 1 + 2 + ... + 32 = 528 bits
    orm::BitWriter_c writer(buffer);
    // Each field is written right after the previous one, so fields start at offsets from 0 up to
    // 496 and cross word boundaries at many alignments.
    for (u32 width = 1; width <= 32; ++width) writer.Write(0xA5C3F00Fu * width, width);
    orm::BitReader_c reader(buffer);
    for (u32 width = 1; width <= 32; ++width) {
        // The expected value is masked to the field width; 1u << 32 is undefined in C++, hence the
        // separate case for 32.
        const u32 mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
        EXPECT_EQ(reader.Read(width), (0xA5C3F00Fu * width) & mask) << width;
    }
    EXPECT_EQ(reader.GetBitOffset(), 528u);
}

namespace {
// Keeps a shared count of live instances, so the test can see exactly when the vector deletes
// them.
struct Counted {
    explicit Counted(int* live) : live(live) { ++*live; }
    ~Counted() { --*live; }
    int* live;
};
}  // namespace

TEST(OwnedPtrVector, DeletesItsElements) {
    int live = 0;
    {
        orm::OwnedPtrVector<Counted> v;
        for (int i = 0; i < 5; ++i) v.push_back(new Counted(&live));
        EXPECT_EQ(live, 5);
        v.Clear();
        EXPECT_EQ(live, 0);
        EXPECT_TRUE(v.empty());
        v.push_back(new Counted(&live));
        // The count ends at exactly zero after the scope closes, so the moved element is deleted
        // once and not by both vectors.
        orm::OwnedPtrVector<Counted> moved(std::move(v));
        EXPECT_EQ(live, 1);
    }
    EXPECT_EQ(live, 0);
}

TEST(WideText, InlineHeapAndFailure) {
    // The character outside the Basic Multilingual Plane becomes a surrogate pair of two UTF-16
    // units and still fits the inline buffer.
    orm::WideText_c w("h\xC3\xA9llo \xF0\x9F\x98\x80");  // é and a character outside the BMP
    EXPECT_TRUE(w.IsInline());
    EXPECT_EQ(std::u16string(w.GetText()), u"h\u00e9llo \U0001F600");

    // Three hundred characters exceed the inline buffer and force the heap storage.
    const std::string longText(300, 'w');
    EXPECT_TRUE(w.Assign(longText.c_str()));
    EXPECT_FALSE(w.IsInline());
    EXPECT_EQ(std::u16string(w.GetText()), std::u16string(300, u'w'));

    // A text that continues past the given end does not fit its buffer: empty.
    const char* text = "abcdef";
    // The failed assignment also drops the earlier heap buffer and falls back to the inline
    // storage.
    EXPECT_FALSE(w.Assign(text, text + 2));
    EXPECT_TRUE(w.IsInline());
    EXPECT_EQ(w.GetText()[0], u'\0');

    EXPECT_TRUE(w.Assign(""));
    EXPECT_EQ(w.GetText()[0], u'\0');
    // After Release the object is back on its inline storage.
    w.Release();
    EXPECT_TRUE(w.IsInline());
}
