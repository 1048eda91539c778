/*
 * Exercises the script table object directly, without the interpreter except in the last test:
 * insertion order, refused null keys, collision chains, key equality, resize thresholds, large
 * sizes, text form, walks that change the table, duplication, and the layout stamps behind kept
 * slots. Two helpers walk a table with NextEntry from the starting iterator -2. Keys returns the
 * keys in walk order. CheckConsistent confirms that Find reaches every walked entry with the same
 * value and that the walk covers Count() entries. Tests call these helpers after sequences of
 * changes that move entries between chains or rebuild the node array.
 */
#include "script/gmMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {
// Collects keys in walk order; most tests compare this order against the order of first insertion.
std::vector<gmVariable> Keys(const gmTableObject* t)
{
    std::vector<gmVariable> keys;
    i32 it = -2;
    gmVariable key, value;
    while (t->NextEntry(it, key, value)) keys.push_back(key);
    // A walk that has run to its end leaves the iterator at -3, distinct from the starting -2.
    EXPECT_EQ(it, -3);
    return keys;
}

// Checks the chains: every entry of the walk is found through its main
// position, with the value the walk gave, and the walk holds every entry.
void CheckConsistent(const gmTableObject* t)
{
    u32 walked = 0;
    i32 it = -2;
    gmVariable key, value;
    while (t->NextEntry(it, key, value)) {
        ++walked;
        const gmVariable* found = t->Find(key);
        ASSERT_NE(found, nullptr);
        // SameAs compares the stored value, so a chain that reaches a stale node with the same key
        // would fail here.
        EXPECT_TRUE(found->SameAs(value));
    }
    // Equal counts rule out entries the walk skips or visits twice.
    EXPECT_EQ(walked, u32(t->Count()));
}
}  // namespace

// Deleted keys that are inserted again go to the end of the order: 1,3,...,99 and then
// 2,4,...,100, not their first places.
TEST(gmTable, InsertionOrderSurvivesDeleteAndReinsert)
{
    gmMachine m;
    gmTableObject* t = m.NewTable();
    for (int i = 1; i <= 100; ++i) t->Set(&m, gmVariable::Int(i), gmVariable::Int(i * 10));
    std::vector<int> moved;
    for (int i = 2; i <= 100; i += 2) moved.push_back(i);
    // Setting a null value deletes the key, which is why Count drops from 100 to 50.
    for (int k : moved) t->Set(&m, gmVariable::Int(k), gmVariable());
    EXPECT_EQ(t->Count(), 50);
    for (int k : moved) t->Set(&m, gmVariable::Int(k), gmVariable::Int(-k));
    CheckConsistent(t);
    std::vector<int> expected;
    for (int i = 1; i <= 100; i += 2) expected.push_back(i);
    expected.insert(expected.end(), moved.begin(), moved.end());
    std::vector<int> got;
    for (const gmVariable& k : Keys(t)) got.push_back(k.m_int);
    EXPECT_EQ(got, expected);
    // 50 was reinserted with a new value, while 51 was never touched and keeps 510.
    EXPECT_EQ(t->Get(gmVariable::Int(50)).m_int, -50);
    EXPECT_EQ(t->Get(gmVariable::Int(51)).m_int, 510);
}

// A null key is refused, deleting an absent key adds nothing, and looking up a null key gives
// null.
TEST(gmTable, NullKeysAndMissingDeletes)
{
    gmMachine m;
    gmTableObject* t = m.NewTable();
    t->Set(&m, gmVariable(), gmVariable::Int(1));
    EXPECT_EQ(t->Count(), 0);
    t->Set(&m, gmVariable::Int(7), gmVariable::Int(1));
    t->Set(&m, gmVariable::Int(8), gmVariable());
    EXPECT_EQ(t->Count(), 1);
    EXPECT_TRUE(t->Get(gmVariable()).IsNull());
}

TEST(gmTable, CollidingKeysStayFindableAfterDeletingTheHead)
{
    gmMachine m;
    gmTableObject* t = m.NewTable();
    // 4 nodes: 1 and 5 share main position 1, 9 too.
    t->Set(&m, gmVariable::Int(1), gmVariable::Int(100));
    t->Set(&m, gmVariable::Int(5), gmVariable::Int(500));
    // Two entries still fit the first allocation of 4 nodes, so 1 and 5 sit in one chain.
    ASSERT_EQ(t->NodeCount(), 4u);
    // Deletes the head of the chain; 5, reached through it, must stay findable.
    t->Set(&m, gmVariable::Int(1), gmVariable());
    EXPECT_EQ(t->Get(gmVariable::Int(5)).m_int, 500);
    EXPECT_TRUE(t->Get(gmVariable::Int(1)).IsNull());
    t->Set(&m, gmVariable::Int(9), gmVariable::Int(900));
    // With 9 added to the same position, deleting 5 must leave 9 reachable.
    t->Set(&m, gmVariable::Int(5), gmVariable());
    EXPECT_EQ(t->Get(gmVariable::Int(9)).m_int, 900);
    CheckConsistent(t);
}

TEST(gmTable, KeysCompareTheWholePayload)
{
    gmMachine m;
    gmTableObject* t = m.NewTable();
    t->Set(&m, gmVariable::Int64(1), gmVariable::Int(1));
    t->Set(&m, gmVariable::Int64(1 + (i64(1) << 32)), gmVariable::Int(2));
    t->Set(&m, gmVariable::Vector(1, 2, 3), gmVariable::Int(3));
    t->Set(&m, gmVariable::Vector(1, 5, 6), gmVariable::Int(4));
    t->Set(&m, gmVariable::Vector(1, 2, 7), gmVariable::Int(5));
    t->Set(&m, gmVariable::Float(1.5f), gmVariable::Int(6));
    gmVariable sameBits;
    sameBits.SetInt(0x3FC00000);  // the bit pattern of 1.5f
    t->Set(&m, sameBits, gmVariable::Int(7));
    // All 7 keys are distinct: the type takes part, as with 1.5f against the int of the same bits,
    // and so does every payload word, as with the Int64 high word and each vector component.
    EXPECT_EQ(t->Count(), 7);
    EXPECT_EQ(t->Get(gmVariable::Int64(1)).m_int, 1);
    EXPECT_EQ(t->Get(gmVariable::Int64(1 + (i64(1) << 32))).m_int, 2);
    EXPECT_EQ(t->Get(gmVariable::Vector(1, 2, 3)).m_int, 3);
    EXPECT_EQ(t->Get(gmVariable::Vector(1, 5, 6)).m_int, 4);
    EXPECT_EQ(t->Get(gmVariable::Vector(1, 2, 7)).m_int, 5);
    EXPECT_EQ(t->Get(gmVariable::Float(1.5f)).m_int, 6);
    EXPECT_EQ(t->Get(sameBits).m_int, 7);
    // Unused payload words do not split int keys.
    gmVariable dirty = gmVariable::Int64(i64(0x1234) << 32);
    // Built as an Int64 whose high word is 0x1234, then retyped as int 42 with word2 set to 99;
    // the lookup still finds the clean int 42.
    dirty.m_int = 42;
    dirty.m_type = GM_INT;
    dirty.m_word2 = 99;
    t->Set(&m, gmVariable::Int(42), gmVariable::Int(8));
    EXPECT_EQ(t->Get(dirty).m_int, 8);
    // Object keys use the whole pointer.
    gmTableObject* a = m.NewTable();
    t->Set(&m, gmVariable::Table(a), gmVariable::Int(9));
    EXPECT_EQ(t->Get(gmVariable::Table(a)).m_int, 9);
    // This pointer differs from a only in bit 40, so keys must not be hashed or compared on the
    // low 32 bits alone.
    EXPECT_TRUE(t->Get(gmVariable::Object(GM_TABLE, reinterpret_cast<gmObject*>(
                                                        reinterpret_cast<uintptr_t>(a) ^ (uintptr_t(1) << 40))))
                    .IsNull());
}

TEST(gmTable, DoublesWhenThreeQuartersFullAndHalvesWhenAQuarterFull)
{
    gmMachine m;
    gmTableObject* t = m.NewTable();
    // The first insertions allocate 4 nodes.
    t->Set(&m, gmVariable::Int(1), gmVariable::Int(1));
    t->Set(&m, gmVariable::Int(2), gmVariable::Int(1));
    EXPECT_EQ(t->NodeCount(), 4u);
    t->Set(&m, gmVariable::Int(3), gmVariable::Int(1));
    EXPECT_EQ(t->NodeCount(), 8u);  // 3 of 4 and the cursor ran out

    // Grow to 64 nodes, then empty down to 15 entries: the insertion that
    // exhausts the cursor brings it to 16, a quarter of the nodes.
    gmTableObject* u = m.NewTable();
    int next = 0;
    while (u->NodeCount() < 64) u->Set(&m, gmVariable::Int(next++), gmVariable::Int(1));
    const int count = u->Count();
    EXPECT_GE(count, 24);
    // Deleting keys below firstKept leaves exactly 15 entries, firstKept to count-1.
    const int firstKept = count - 15;
    for (int k = 0; k < firstKept; ++k) u->Set(&m, gmVariable::Int(k), gmVariable());
    EXPECT_EQ(u->NodeCount(), 64u);  // deleting never resizes
    // New keys on a used main position take the cursor's node and run it down.
    int added = 0;
    while (u->NodeCount() == 64u && added < 64) {
        // Keys differ from firstKept by multiples of 64, for example 73 and 137 when firstKept is
        // 9; each insert and delete uses up a node without changing the count.
        const int key = firstKept + 64 * (added + 1);
        u->Set(&m, gmVariable::Int(key), gmVariable::Int(1));
        u->Set(&m, gmVariable::Int(key), gmVariable());
        ++added;
    }
    // 15 entries plus the one being inserted make 16 of 64, so the rebuild halves the array; the
    // following delete leaves 15.
    EXPECT_EQ(u->NodeCount(), 32u);
    EXPECT_EQ(u->Count(), 15);
    CheckConsistent(u);
    // Order kept through the rebuild.
    std::vector<gmVariable> keys = Keys(u);
    // The rebuild keeps the survivors in their old order, firstKept to firstKept+14.
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].m_int, firstKept + int(i));

    // With 17 entries at exhaustion the size stays and nothing is rehashed.
    gmTableObject* v = m.NewTable();
    next = 0;
    while (v->NodeCount() < 64) v->Set(&m, gmVariable::Int(next++), gmVariable::Int(1));
    const int vCount = v->Count();
    // Leaves 16 entries, so the insertion at exhaustion makes 17, above a quarter, and the size
    // stays 64 after all 64 rounds.
    for (int k = 0; k < vCount - 16; ++k) v->Set(&m, gmVariable::Int(k), gmVariable());
    for (int i = 0; i < 64; ++i) {
        const int key = vCount - 16 + 64 * (i + 1);
        v->Set(&m, gmVariable::Int(key), gmVariable::Int(1));
        v->Set(&m, gmVariable::Int(key), gmVariable());
    }
    EXPECT_EQ(v->NodeCount(), 64u);
    CheckConsistent(v);
}

TEST(gmTable, TwentyThousandKeys)
{
    gmMachine m;
    gmTableObject* t = m.NewTable();
    std::vector<gmStringObject*> names;
    for (int i = 0; i < 20000; ++i) {
        t->Set(&m, gmVariable::Int(i * 7), gmVariable::Int(i));
        // Keeps each string object so lookups use the same keys that were stored.
        names.push_back(m.NewString(("k" + std::to_string(i)).c_str()));
        t->Set(&m, gmVariable::String(names.back()), gmVariable::Int(-i));
    }
    EXPECT_EQ(t->Count(), 40000);
    // More than 32768 nodes, so node indices must not be limited to 16 bits.
    EXPECT_GT(t->NodeCount(), 32768u);  // beyond what 16-bit node indices address
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(t->Get(gmVariable::Int(i * 7)).m_int, i);
        ASSERT_EQ(t->Get(gmVariable::String(names[size_t(i)])).m_int, -i);
    }
    EXPECT_EQ(Keys(t).size(), 40000u);
    // Finds a string key by its text alone, without the stored string object.
    EXPECT_EQ(t->FindByKeyText("k19999").m_int, -19999);
    // Clear frees the node array as well as the entries.
    t->Clear(&m);
    EXPECT_EQ(t->Count(), 0);
    EXPECT_EQ(t->NodeCount(), 0u);
    EXPECT_TRUE(Keys(t).empty());
}

TEST(gmTable, TextForms)
{
    gmMachine m;
    char buf[256];
    gmTableObject* t = m.NewTable();
    // An empty table prints as a bare pair of braces.
    EXPECT_STREQ(t->FormatText(&m, buf, sizeof(buf)), "{}");
    t->Set(&m, gmVariable::Int(1), gmVariable::String(m.NewString("a")));
    t->Set(&m, gmVariable::Int(2), gmVariable::String(m.NewString("b")));
    EXPECT_STREQ(t->FormatText(&m, buf, sizeof(buf)), "{ 1 = a, 2 = b }");
    t->Set(&m, gmVariable::String(m.NewString("x")), gmVariable::Float(2.5f));
    EXPECT_STREQ(t->FormatText(&m, buf, sizeof(buf)), "{ 1 = a, 2 = b, x = 2.5 }");

    // Short buffers end in "... }" and never write outside the buffer.
    for (int size : {1, 2, 3, 5, 6, 7, 10, 14, 16}) {
        std::string guard(64, '#');
        // Fills with '#', so any byte written at or beyond size shows up in the guard check.
        std::memset(buf, '#', sizeof(buf));
        t->FormatText(&m, buf, size);
        EXPECT_EQ(std::string(buf + size, 64), guard) << size;
        const std::string text(buf);
        // The text is always shorter than size, leaving room for the terminator.
        EXPECT_LT(text.size(), size_t(size)) << size;
        // From 6 bytes up there is room for the "... }" ending plus the terminator.
        if (size >= 6) {
            EXPECT_EQ(text.substr(text.size() - 5), "... }") << size;
        }
    }
    // 16 bytes hold 10 characters of content, "... }" and the terminator.
    EXPECT_STREQ(t->FormatText(&m, buf, 16), "{ 1 = a, 2... }");
}

TEST(gmTable, IterationSurvivesChanges)
{
    gmMachine m;
    gmTableObject* t = m.NewTable();
    for (int i = 0; i < 8; ++i) t->Set(&m, gmVariable::Int(i), gmVariable::Int(i));
    i32 it = -2;
    int steps = 0;
    gmVariable key, value;
    while (t->NextEntry(it, key, value)) {
        // Grow while walking, and delete what comes next.
        t->Set(&m, gmVariable::Int(100 + steps), gmVariable::Int(1));
        t->Set(&m, gmVariable::Int(key.m_int + 1), gmVariable());
        // The step limit turns a walk that never ends into a failure instead of a hang.
        ASSERT_LT(++steps, 1000);
    }
    CheckConsistent(t);
}

TEST(gmTable, DuplicateKeepsOrder)
{
    gmMachine m;
    gmTableObject* t = m.NewTable();
    for (int i = 10; i > 0; --i) t->Set(&m, gmVariable::Int(i), gmVariable::Int(i));
    // The source was filled from 10 down to 1, so the matching walk order shows that Duplicate
    // copies insertion order, not key order.
    gmTableObject* d = t->Duplicate(&m);
    std::vector<gmVariable> a = Keys(t), b = Keys(d);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i].KeyEquals(b[i]));
    // Deleting from the copy must leave the original untouched.
    d->Set(&m, gmVariable::Int(3), gmVariable());
    EXPECT_EQ(t->Get(gmVariable::Int(3)).m_int, 3);
}

// Global reads and reads of a type's members (a bound type's methods) keep
// the slot they found in the name's string, valid while the table's layout
// stamp stays. Stamps are unique across the machine's tables: two types whose
// variables were laid out alike each give their own member, a member added
// later is found, and a table filled as a copy has a stamp of its own.
TEST(gmTable, KeptSlotsBelongToOneTable)
{
    gmMachine m;
    ASSERT_EQ(m.RunSource("global fa = function() { return \"a\"; }; global fb = function() { return \"b\"; };"), 0);
    gmTableObject* g = m.GetGlobals();
    const i32 a = m.DefineType("A"), b = m.DefineType("B");
    // Both types get Name and then F in the same order, so their variable tables are laid out
    // alike.
    for (const auto& [type, n, f] : {std::tuple{a, 1, "fa"}, std::tuple{b, 2, "fb"}}) {
        m.SetTypeVariable(type, "Name", gmVariable::Int(n));
        m.SetTypeVariable(type, "F", g->GetByName(&m, f));
    }
    g->SetByName(&m, "oa", gmVariable::Object(a, reinterpret_cast<gmObject*>(m.NewUserObject(nullptr, a))));
    g->SetByName(&m, "ob", gmVariable::Object(b, reinterpret_cast<gmObject*>(m.NewUserObject(nullptr, b))));
    // Three passes repeat the same reads, so later passes go through kept slots; each pass must
    // add "12ab".
    ASSERT_EQ(m.RunSource(R"(
        global s = "";
        local i; for (i = 0; i < 3; i += 1) { s = s + oa.Name + ob.Name + oa.F() + ob.F(); }
        global before = ob.G;
    )"),
              0);
    EXPECT_STREQ(g->GetByName(&m, "s").m_string->GetString(), "12ab12ab12ab");
    EXPECT_EQ(g->GetByName(&m, "before").m_type, GM_NULL);
    // G is added to B's table after the failed read, so a slot kept from that read must not hide
    // the new member.
    m.SetTypeVariable(b, "G", gmVariable::Int(7));
    // Adds global x and then reads it back through gx.
    ASSERT_EQ(m.RunSource("global after = ob.G; global x = 5; global gx = x;"), 0);
    EXPECT_EQ(g->GetByName(&m, "after").m_int, 7);
    EXPECT_EQ(g->GetByName(&m, "gx").m_int, 5);

    gmTableObject* fresh = m.NewTable();
    gmTableObject* copy = m.GetTypeVariables(b)->Duplicate(&m);
    // A new table has stamp 1, while a filled copy gets its own stamp, different from 1 and from
    // its source.
    EXPECT_EQ(fresh->m_layoutStamp, 1u);
    EXPECT_NE(copy->m_layoutStamp, 1u);
    EXPECT_NE(copy->m_layoutStamp, m.GetTypeVariables(b)->m_layoutStamp);
}
