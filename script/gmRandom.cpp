/*
 * One file-scope MT19937 generator: seeding fills all 624 state words, and each draw takes the
 * next word, regenerating the whole block when the index runs out, then tempers it. The range
 * helpers reduce a draw by modulo.
 */
#include "script/gmRandom.h"

namespace {

constexpr int kStateWords = 624;
constexpr int kShift = 397;
constexpr u32 kDefaultSeed = 54894172u;

struct MersenneTwister {
    u32 state[kStateWords];
    // 625 marks "never seeded", apart from 624, which means "seeded, regenerate before the next
    // draw".
    int index = kStateWords + 1;  // not seeded
};

MersenneTwister g_random;

void Regenerate(MersenneTwister& mt)
{
    for (int i = 0; i < kStateWords; ++i) {
        // Top bit of word i joined with the low 31 bits of the next word, wrapping to word 0 after
        // word 623.
        const u32 y = (mt.state[i] & 0x80000000u) | (mt.state[(i + 1) % kStateWords] & 0x7FFFFFFFu);
        u32 v = mt.state[(i + kShift) % kStateWords] ^ (y >> 1);
        if (y & 1u) v ^= 0x9908B0DFu;
        mt.state[i] = v;
    }
    mt.index = 0;
}

}  // namespace

void gmRandomSeed(u32 seed)
{
    MersenneTwister& mt = g_random;
    mt.state[0] = seed;
    for (int i = 1; i < kStateWords; ++i)
        mt.state[i] = u32(i) + 1812433253u * (mt.state[i - 1] ^ (mt.state[i - 1] >> 30));
    // Set to 624 so that the first draw regenerates the block before reading it.
    mt.index = kStateWords;
}

i32 gmRandomInt()
{
    MersenneTwister& mt = g_random;
    if (mt.index == kStateWords + 1) gmRandomSeed(kDefaultSeed);
    if (mt.index >= kStateWords) Regenerate(mt);
    u32 y = mt.state[mt.index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return i32(y >> 1);
}

i32 gmRandomRange(i32 a, i32 b)
{
    if (a == b) return a;
    // Taken in 64 bits so b - a cannot overflow: a = -2147483648, b = 2147483647 gives 4294967295.
    const i64 span = i64(b) - i64(a);
    // Added in u32 so the sum wraps instead of overflowing; a = 3, b = 7, draw 10: 10 % 4 = 2,
    // result 5.
    return i32(u32(a) + u32(i64(gmRandomInt()) % span));
}

i32 gmRandomBelow(i32 n)
{
    if (n == 0) return 0;
    return gmRandomInt() % n;
}
