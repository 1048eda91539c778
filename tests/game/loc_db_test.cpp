// The localisation table's parser from C++: rows built in memory as UTF-16LE,
// the byte-order mark, wide keys, the language cap, and damaged tables.
#include <gtest/gtest.h>

#include <random>

#include "lib/varrow_misc/loc_db.h"

namespace {

using varrow_misc::Loc_DB;
using namespace std::string_literals;

// The bytes of a table: a mark, then the units little-endian.
std::vector<u8> Table(const std::u16string& text, char16_t mark = 0xFEFF)
{
    std::vector<u8> bytes;
    for (char16_t u : mark + text) {
        bytes.push_back(u8(u));
        bytes.push_back(u8(u >> 8));
    }
    return bytes;
}

void Load(Loc_DB& db, const std::vector<u8>& bytes, bool numbered = false, bool allColumns = false)
{
    db.LoadBytes(bytes.data(), bytes.size(), numbered, allColumns);
}

TEST(LocDB, MarkWideKeysAndTrimming)
{
    // Whatever the first unit is, it is dropped and the rest read little-endian.
    for (char16_t mark : {char16_t(0xFEFF), char16_t(0xFFFE), char16_t(u'K')}) {
        Loc_DB db;
        Load(db, Table(u"K\tx\tx\tx\ttext\r\n", mark));
        EXPECT_EQ(db.Lookup(1, "K"), u"text") << int(mark);
    }
    Loc_DB db;
    Load(db, Table(u"A\u65E5\u3000\0 \tx\tx\tx\twide\r\n\uFF03\tx\tx\tx\thash\r\n"s));
    EXPECT_EQ(db.Lookup(1, "A\xE5"), u"wide");
    EXPECT_EQ(db.Lookup(0, "A\xE5"), u"A\u65E5\u3000\0 "s);
    EXPECT_EQ(db.Lookup(1, "#"), u"hash");
    EXPECT_EQ(Loc_DB::Unquote(u"\"\""), u"");
    EXPECT_EQ(Loc_DB::Unquote(u"\""), u"\"");
}

TEST(LocDB, LanguagesAreCapped)
{
    Loc_DB db;
    EXPECT_FALSE(db.Add(-1, "k", u"x"));
    EXPECT_FALSE(db.Add(Loc_DB::kMaxLanguages + 1, "k", u"x"));
    EXPECT_EQ(db.GetLanguageCount(), 0);
    EXPECT_TRUE(db.Add(Loc_DB::kMaxLanguages, "k", u"x"));
    EXPECT_EQ(db.GetLanguageCount(), Loc_DB::kMaxLanguages + 1);

    // A row of 10,000 cells fills languages up to the cap and skips the rest.
    std::u16string row = u"K";
    for (int i = 0; i < 10000; ++i) row += u"\tc";
    Loc_DB wide;
    Load(wide, Table(row + u"\n"), false, true);
    EXPECT_EQ(wide.GetLanguageCount(), Loc_DB::kMaxLanguages + 1);
    EXPECT_EQ(wide.Lookup(Loc_DB::kMaxLanguages, "K"), u"c");
}

// Every prefix, odd lengths, stray surrogates, no line ends, runs of TABs
// and random damage: the parser ends and stays inside the bytes.
TEST(LocDB, DamagedTablesNeverReadOutside)
{
    const std::vector<u8> good = Table(
        u"#c\r\nKEY\tn\tn\tn\t\"q\"\t\u65E5\u672C\r\n\r\n\tT\r\nB\tx\tx\tx\t\xD800\r\nC\tx\tx\tx\t\xDC00\xD800");
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        Loc_DB db;
        Load(db, std::vector<u8>(good.begin(), good.begin() + cut), cut % 2 == 1);
    }
    std::vector<u8> tabs = Table(u"K");
    for (int i = 0; i < 10000; ++i) tabs.insert(tabs.end(), {9, 0});
    Loc_DB db;
    Load(db, tabs);
    EXPECT_EQ(db.GetLanguageCount(), Loc_DB::kMaxLanguages + 1);  // the last, cut-off cell alone is dropped
    std::mt19937 random(42);
    for (int round = 0; round < 3000; ++round) {
        std::vector<u8> b = good;
        for (int i = 0, n = 1 + int(random() % 6); i < n; ++i) {
            const size_t at = random() % b.size();
            const u8 picks[] = {9, 10, 13, 0x22, 0x23, 0x00, 0xD8, 0xDC, u8(random())};
            b[at] = picks[random() % std::size(picks)];
        }
        if (random() % 3 == 0) b.resize(random() % b.size());
        Loc_DB mutated;
        Load(mutated, b, random() % 2 == 0, random() % 2 == 0);
        EXPECT_LE(mutated.GetLanguageCount(), Loc_DB::kMaxLanguages + 1);
    }
}

}  // namespace
