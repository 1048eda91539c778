// Colour channel arithmetic, vector4 objects and script arrays from native
// code: memory accounting, the store barrier, the native element interface,
// and sort comparisons that sleep, yield or kill their thread.
#include "script/gmColorType.h"
#include "script/gmMachine.h"
#include "script/gmUserArrayImpl.h"
#include "script/gmVector4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

gmColorType Colour(u16 r, u16 g, u16 b, u16 a)
{
    gmColorType c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    return c;
}
// All four channels are equal, so each case below can check every channel against one expected
// value.
gmColorType Grey(u16 v) { return Colour(v, v, v, v); }

// Gathers the whole log from its first line into one string, for use in failure messages.
std::string LogText(gmMachine& m)
{
    std::string text;
    bool restart = true;
    while (const char* line = m.GetLog().NextLine(restart)) text += line;
    return text;
}

// A machine with the types the application registers.
struct Machine {
    gmMachine m;
    // Registers vector4 and the array types so that scripts can call constructors such as
    // `array_int`.
    Machine()
    {
        RegisterVector4Type(&m);
        RegisterArrayTypes(&m);
    }
    // Runs source at once and the frames until no thread is left.
    void Run(const char* source)
    {
        // `ASSERT` here only returns from `Run`. The frame loop is skipped when compilation fails.
        ASSERT_EQ(m.RunSource(source), 0) << LogText(m);
        // The loop stops after 100 frames, so a thread that never ends cannot hang the test.
        for (int i = 0; i < 100 && m.ThreadCount() > 0; ++i) m.RunThreads(17);
    }
    gmVariable Global(const char* name) { return m.GetGlobals()->GetByName(&m, name); }
};

}  // namespace

TEST(gmColorType, ChannelArithmetic)
{
    struct Case {
        const char* what;
        gmColorType result;
        u16 expected;
    };
    // The expected values match a product shifted right by 16 bits: 65535*65535>>16 = 65534.
    // Divide by a zero channel gives 65535 even for 0/0, yet dividing 0 by the scalar 0.0 gives 0.
    // Divide results are scaled back to the channel range: 40000/50000 = 0.8, and 0.8*65535 gives
    // 52428.
    const Case cases[] = {
        {"white times white", gmColorType::Multiply(Grey(65535), Grey(65535)), 65534},
        {"add saturates", gmColorType::Add(Grey(40000), Grey(40000)), 65535},
        {"subtract floors at 0", gmColorType::Subtract(Grey(100), Grey(200)), 0},
        {"scale saturates", gmColorType::Scale(Grey(40000), 2.0f), 65535},
        {"negative scale", gmColorType::Scale(Grey(1000), -1.0f), 0},
        {"divide", gmColorType::Divide(Grey(32768), Grey(65535)), 32768},
        {"divide rounds down", gmColorType::Divide(Grey(40000), Grey(50000)), 52428},
        {"divide saturates", gmColorType::Divide(Grey(65535), Grey(32768)), 65535},
        {"divide by a zero channel", gmColorType::Divide(Grey(1), Grey(0)), 65535},
        {"zero by a zero channel", gmColorType::Divide(Grey(0), Grey(0)), 65535},
        {"divide by scalar", gmColorType::DivideByScalar(Grey(40000), 2.0f), 20000},
        {"divide by 0.0", gmColorType::DivideByScalar(Grey(40000), 0.0f), 65535},
        {"zero by 0.0", gmColorType::DivideByScalar(Grey(0), 0.0f), 0},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.result[i], c.expected) << c.what;

    EXPECT_EQ(gmColorType::ChannelFromFloat(0.5f), 32768);
    // NaN maps to channel value 0.
    EXPECT_EQ(gmColorType::ChannelFromFloat(std::numeric_limits<f32>::quiet_NaN()), 0);
    EXPECT_EQ(gmColorType::ChannelToFloat(65535), 1.0f);
    // Per channel this is 65535*32768>>16 = 32767, while a 0 on either side gives 0.
    const gmColorType mixed = gmColorType::Multiply(Colour(65535, 32768, 0, 65535), Colour(32768, 65535, 65535, 0));
    EXPECT_EQ(mixed.r, 32767);
    EXPECT_EQ(mixed.g, 32767);
    EXPECT_EQ(mixed.b, 0);
    EXPECT_EQ(mixed.a, 0);
}

TEST(gmVector4, PayloadFromTheSmallBlocksAndReturnedByTheCollector)
{
    Machine r;
    const i64 before = r.m.GetSmallBlocks().BytesInUse();
    gmUserObject* v = NewVector4Object(&r.m, 1, 2, 3, 4);
    EXPECT_EQ(v->m_userType, GM_VEC4);
    // The four `f32` components take 16 bytes from the small-block allocator.
    EXPECT_EQ(r.m.GetSmallBlocks().BytesInUse(), before + 16);
    f32 c[4];
    ASSERT_TRUE(gmGetVector4(gmVariable::Object(GM_VEC4, v), c));
    EXPECT_EQ(c[3], 4.0f);
    // A variable that is not a vector4 makes the read fail.
    EXPECT_FALSE(gmGetVector4(gmVariable::Int(1), c));
    char text[64];
    EXPECT_STREQ(gmVariable::Object(GM_VEC4, v).FormatText(&r.m, text, sizeof(text)), "vector4( 1,2,3,4 )");
    // A 10-byte buffer keeps the first 9 characters, "vector4( ", plus the terminator.
    EXPECT_STREQ(gmVariable::Object(GM_VEC4, v).FormatText(&r.m, text, 10), "vector4( ");
    r.m.RunGarbageCollector(true);
    r.m.RunGarbageCollector(true);
    // The 16 bytes are expected back only after two forced full collections.
    EXPECT_EQ(r.m.GetSmallBlocks().BytesInUse(), before);
}

TEST(gmUserArray, ElementStorageCountsInMemoryUse)
{
    Machine r;
    r.m.RunGarbageCollector(true);
    const i64 before = r.m.GetSystemMemUsed();
    // This creates 1,000,000 four-byte ints, which is 4,000,000 bytes, plus 1000 variables of 16
    // bytes, which is 16,000. Each array also accounts for its own header.
    r.Run("global a = array_int_size(1000000); global b = array_size(1000);");
    const i64 grown = r.m.GetSystemMemUsed() - before;
    EXPECT_GE(grown, 4000000 + 16000 + 2 * gmUserArrayBase::kAccountedSize);
    EXPECT_LT(grown, 4000000 + 16000 + 4096);
    gmUserArrayBase* a = gmGetUserArray(r.Global("a"), GM_ARRAY_INT);
    ASSERT_NE(a, nullptr);
    // The 48 bytes of object are counted on top of the element storage.
    EXPECT_EQ(a->GetMemorySize(), 48 + 4000000);
    EXPECT_EQ(a->GetElementSize(), 4);
    // Reserving 2,000,000 ints means 8,000,000 bytes of element storage.
    r.Run("a.Reserve(2000000);");
    EXPECT_GE(r.m.GetSystemMemUsed() - before, 8000000);
    r.Run("global a = null; global b = null;");
    r.m.RunGarbageCollector(true);
    r.m.RunGarbageCollector(true);
    // With both globals dropped and two full collections run, use returns to within a page of the
    // baseline.
    EXPECT_LT(r.m.GetSystemMemUsed() - before, 4096);
}

TEST(gmUserArray, NativeElementInterface)
{
    Machine r;
    gmUserArrayBase* a = NewVariableArray(&r.m, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetType(), GM_ARRAY);
    EXPECT_EQ(a->GetSize(), 3);
    EXPECT_EQ(a->GetElementSize(), 16);
    a->SetAt(&r.m, 1, gmVariable::Int(5));
    // Writes at or past the size, or below 0, are ignored and never grow the array.
    a->SetAt(&r.m, 3, gmVariable::Int(6));   // outside: nothing
    a->SetAt(&r.m, -1, gmVariable::Int(6));
    EXPECT_EQ(a->GetSize(), 3);
    EXPECT_EQ(a->GetAt(1).m_int, 5);
    // An out-of-range read from a variable array gives null.
    EXPECT_TRUE(a->GetAt(7).IsNull());
    EXPECT_TRUE(a->Resize(&r.m, 5));
    EXPECT_FALSE(a->Resize(&r.m, -1));
    // A negative count and this very large count are both refused, and the size stays 5.
    EXPECT_FALSE(a->Resize(&r.m, 0x7FFFFFFF));
    EXPECT_EQ(a->GetSize(), 5);

    gmUserArrayBase* f = NewFloatArray(&r.m, 2);
    EXPECT_EQ(f->GetAt(1).m_type, GM_FLOAT);
    // An out-of-range read from a float array still yields a float-typed value, unlike the null of
    // a variable array.
    EXPECT_EQ(f->GetAt(-1).m_type, GM_FLOAT);
    EXPECT_EQ(NewInt64Array(&r.m, 1)->GetAt(0).m_type, GM_INT64);
    // A negative size gives no array at all.
    EXPECT_EQ(NewIntArray(&r.m, -1), nullptr);

    // A reference array never holds a non-object, and reads an object back
    // with the object's own type.
    gmUserArrayBase* refs = NewReferenceArray(&r.m, 2, GM_TABLE);
    // A non-object is dropped, so the slot stays null.
    refs->SetAt(&r.m, 0, gmVariable::Int(1234));
    EXPECT_TRUE(refs->GetAt(0).IsNull());
    gmStringObject* s = r.m.NewString("text");
    refs->SetAt(&r.m, 1, gmVariable::String(s));
    EXPECT_EQ(refs->GetAt(1).m_type, GM_STRING);
    EXPECT_EQ(refs->GetAt(1).m_string, s);
    char text[32];
    EXPECT_STREQ(refs->AsVariable().FormatText(&r.m, text, sizeof(text)), "{ null, text }");
    // A 6-byte buffer holds 5 characters and the terminator.
    EXPECT_STREQ(refs->AsVariable().FormatText(&r.m, text, 6), "{ nul");
}

TEST(gmUserArray, OverwrittenReferencesAreGreyedWhileMarking)
{
    // The same check runs for a variable array and for a reference array.
    for (const char* kind : {"array(t)", "array_ref(7, t)"}) {
        Machine r;
        // Setting `t` to null leaves the array as the only holder of the table.
        const std::string source = std::string("global t = {}; global a = ") + kind + "; t = null;";
        r.Run(source.c_str());
        gmUserArrayBase* a = gmGetUserArray(r.Global("a"));
        ASSERT_NE(a, nullptr);
        gmObject* table = a->GetAt(0).m_ref;
        gmGarbageCollector* gc = r.m.GetGC();
        r.m.RunGarbageCollector(true);
        // Finishing the cycle makes the next `Step` begin a new one.
        gc->FinishCycle();
        ASSERT_FALSE(gc->Step());  // roots marked, the array still white or grey
        // The only reference is overwritten while marking is under way. The old value must be
        // greyed at that moment, or the table would go unmarked this cycle.
        a->SetAt(&r.m, 0, gmVariable::Null());
        EXPECT_TRUE(gc->IsMarked(table)) << kind;
        while (!gc->Step()) {
        }
        // Still alive after the cycle in which it was dropped.
        bool live = false;
        // This walks the collector's object list between its start and end sentinels, looking for
        // the table.
        for (gmGCObjBase* o = gc->m_colorSet.m_start->m_next; o != gc->m_colorSet.m_end; o = o->m_next)
            live = live || o == table;
        EXPECT_TRUE(live) << kind;
    }
}

namespace {

int SleepNow(gmThread* t)
{
    // A wake time must be set before the sleep code is returned.
    t->m_wakeTime = 1000000;
    return GM_SYS_SLEEP;
}
int YieldNow(gmThread*) { return GM_SYS_YIELD; }
int Fail(gmThread* t)
{
    // The text is logged first so the test can find it after the thread is killed.
    t->LogFormat("native comparison failed");
    return GM_EXCEPTION;
}
int NativeLess(gmThread* t)
{
    // Pushes 1 or 0 as the comparison result and returns `GM_OK`.
    t->PushInt(t->Param(0)->m_int < t->Param(1)->m_int ? 1 : 0);
    return GM_OK;
}

}  // namespace

TEST(gmUserArray, SortComparisonsThatLeaveTheCallFailIt)
{
    struct Case {
        const char* comparison;
        const char* logged;
    };
    // Each comparison leaves the sort call in its own way: it sleeps, yields, raises an error,
    // fails natively, or changes the array's size.
    const Case cases[] = {
        {"function(x, y) { sleepNow(); return x < y; }", "sleep or yield detected"},
        {"function(x, y) { yieldNow(); return x < y; }", "sleep or yield detected"},
        {"function(x, y) { return x.y.z < y; }", "thread killed"},
        {"failNow", "native comparison failed"},
        {"function(x, y) { a.PushBack(x); return x < y; }", "array size changed during sort"},
        {"function(x, y) { a.PopBack(); return x < y; }", "array size changed during sort"},
    };
    static const gmFunctionEntry kNatives[] = {{"sleepNow", SleepNow, nullptr},
                                               {"yieldNow", YieldNow, nullptr},
                                               {"failNow", Fail, nullptr},
                                               {"nativeLess", NativeLess, nullptr}};
    for (const Case& c : cases) {
        for (const char* sort : {"Sort", "StableSort"}) {
            Machine r;
            // Registers all four natives.
            r.m.AddFunctionTable(kNatives, 4);
            // Builds 100 descending values. `done` is set only if the sort returns normally.
            const std::string source = std::string("global a = array_int(); global done = 0;") +
                                       "for (i = 0; i < 100; i = i + 1) { a.PushBack(100 - i); }" + "a." + sort +
                                       "(" + c.comparison + "); done = 1;";
            // `i` is declared global ahead of the source so the `for` loop has a variable to use.
            ASSERT_EQ(r.m.RunSource(("global i; " + source).c_str()), 0) << LogText(r.m);
            for (int i = 0; i < 10 && r.m.ThreadCount() > 0; ++i) r.m.RunThreads(17);
            EXPECT_EQ(r.m.ThreadCount(), 0) << c.comparison;
            EXPECT_EQ(r.Global("done").m_int, 0) << c.comparison;
            EXPECT_NE(LogText(r.m).find(c.logged), std::string::npos) << c.comparison << "\n" << LogText(r.m);
            gmUserArrayBase* a = gmGetUserArray(r.Global("a"));
            ASSERT_NE(a, nullptr);
            // The `PopBack` case removes one element before failing, so at least 99 remain.
            EXPECT_GE(a->GetSize(), 99);
        }
    }
    // A native comparison works like a script one.
    Machine r;
    r.m.AddFunctionTable(kNatives, 4);
    // With `nativeLess`, {3, 1, 2} sorts to {1, 2, 3}.
    r.Run("global a = array_int(3, 1, 2); a.Sort(nativeLess);");
    gmUserArrayBase* a = gmGetUserArray(r.Global("a"));
    EXPECT_EQ(a->GetAt(0).m_int, 1);
    EXPECT_EQ(a->GetAt(2).m_int, 3);
}

namespace {

// Records every bound passed to the random source, in call order.
std::vector<i32> g_draws;
i32 RecordDraw(i32 n)
{
    g_draws.push_back(n);
    return 0;  // always swap with the first element
}

}  // namespace

TEST(gmUserArray, ShuffleDrawsBelowTwoThreeAndUpInOrder)
{
    Machine r;
    // The source is restored before any assertion runs, so later tests get the default random
    // source.
    gmSetArrayRandomSource(RecordDraw);
    r.Run("global a = array_int(1, 2, 3, 4); a.Shuffle(); array_int().Shuffle(); array_int_values(7).Shuffle();");
    gmSetArrayRandomSource(nullptr);
    // Only the four-element array draws, with bounds 2, 3 and 4. The empty and one-element arrays
    // draw nothing.
    EXPECT_EQ(g_draws, (std::vector<i32>{2, 3, 4}));
    // p = 1, 2, 3 each swapped with element 0: 1234 -> 2134 -> 3124 -> 4123.
    gmUserArrayBase* a = gmGetUserArray(r.Global("a"));
    const i32 expected[] = {4, 1, 2, 3};
    for (i32 i = 0; i < 4; ++i) EXPECT_EQ(a->GetAt(i).m_int, expected[i]);
}

TEST(gmUserArray, LargeTemporaryArraysAreCollected)
{
    Machine r;
    // Each of the 300 iterations makes a 4 MB array held only by a local, then yields until the
    // next frame.
    ASSERT_EQ(r.m.RunSource("global i; for (i = 0; i < 300; i += 1) { local t = array_int_size(1000000); yield(); }"), 0);
    gmGCColorSet& set = r.m.GetGC()->m_colorSet;
    int peak = 0;
    for (int frame = 0; frame < 400 && r.m.ThreadCount() > 0; ++frame) {
        r.m.RunThreads(17);
        // One incremental collector step runs per frame, alongside the threads.
        r.m.RunGarbageCollector(false);
        int live = 0;
        for (gmGCObjBase* o = set.m_start->m_next; o != set.m_end; o = o->m_next)
            if (o != set.m_white && static_cast<gmObject*>(o)->GetType() == GM_ARRAY_INT) ++live;
        peak = std::max(peak, live);
    }
    // All 300 iterations finish within the 400 frames.
    EXPECT_EQ(r.m.ThreadCount(), 0);
    // 300 arrays of 4 MB were made; only a few are ever held at once.
    EXPECT_LT(peak, 20);
}
