// The process-wide random generator and the format parser's bounds.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "script/gmMachine.h"
#include "script/gmMachineLib.h"
#include "script/gmRandom.h"

namespace {

// The generator is process-wide and other tests draw from it: the unseeded
// start is checked in a child process.
TEST(gmRandomDeathTest, UnseededStartsWithTheDefaultSeed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::mt19937 reference(54894172u);
            bool same = true;
            for (int i = 0; i < 2000; ++i) same = same && gmRandomInt() == i32(reference() >> 1);
            std::exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(gmRandom, SeededSequenceIsMt19937)
{
    for (u32 seed : {0u, 5489u, 54894172u, 0xFFFFFFFFu}) {
        gmRandomSeed(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 1500; ++i) ASSERT_EQ(gmRandomInt(), i32(reference() >> 1)) << seed << " " << i;
    }
    gmRandomSeed(54894172u);
    const i32 first = gmRandomInt();
    gmRandomSeed(54894172u);
    EXPECT_EQ(gmRandomRange(5, 5), 5);  // draws nothing
    EXPECT_EQ(gmRandomInt(), first);
    gmRandomSeed(1);
    for (int i = 0; i < 1000; ++i) {
        const i32 r = gmRandomRange(-3, 4);
        ASSERT_GE(r, -3);
        ASSERT_LT(r, 4);
        const i32 b = gmRandomBelow(10);
        ASSERT_GE(b, 0);
        ASSERT_LT(b, 10);
    }
    EXPECT_EQ(gmRandomBelow(0), 0);
}

// Every segment stays within 127 characters and no format text can make
// printf read an argument it was not given.
TEST(gmFormat, BoundedAndSafeForAnyFormat)
{
    gmVariable args[3];
    args[0].SetInt(7);
    args[1].SetFloat(2.5f);
    args[2].SetVector(1, 2, 3);
    const std::string wide = gmFormatText("%200d|%.200f", args, 2);
    EXPECT_EQ(wide, std::string(99, ' ') + "7|" + "2.5" + std::string(99, '0'));
    // A dropped "*" precision leaves ".": precision 0, so the 0 prints no digits.
    EXPECT_EQ(gmFormatText("%n%n%s%s%p%*.*d", args, 3), "%n%n%p");
    // Arbitrary bytes after percent signs.
    std::mt19937 random(3);
    const char alphabet[] = "%%%dsfvlLI*.0123456789 -+#nhqjzt";
    for (int i = 0; i < 20000; ++i) {
        std::string format;
        const int length = int(random() % 24);
        for (int k = 0; k < length; ++k) format.push_back(alphabet[random() % (sizeof(alphabet) - 1)]);
        const std::string out = gmFormatText(format.c_str(), args, int(random() % 4));
        ASSERT_LE(out.size(), format.size() * 140 + 1) << format;
    }
}

// sleep takes whole milliseconds: an int times 1000, a float floored.
TEST(gmMachineLib, SleepWakeTimes)
{
    const struct {
        const char* source;
        i32 ms;
    } cases[] = {{"sleep(0.0015);", 1}, {"sleep(2);", 2000}, {"sleep(0.25);", 250}, {"sleep(\"x\");", 0},
                 {"sleep(-0.0005);", -1}};
    for (const auto& c : cases) {
        gmMachine m;
        m.RunThreads(40);  // the group clock is not 0
        i32 id = 0;
        ASSERT_EQ(m.RunSource(c.source, &id), 0);
        gmThread* t = m.FindThread(id);
        ASSERT_NE(t, nullptr) << c.source;
        EXPECT_EQ(t->GetState(), GM_THREAD_SLEEPING) << c.source;
        EXPECT_EQ(t->m_wakeTime - m.m_groups[0].m_clock, c.ms) << c.source;
    }
}

}  // namespace
