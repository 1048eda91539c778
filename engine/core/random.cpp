/*
 * Random generators seeded from one shared base state. The base is seeded once from the
 * performance counter, then stepped under a mutex at each construction. Each instance adds its own
 * offset, so generators made together still differ. A separate global seed drives integer-hash
 * noise.
 */
#include "engine/core/random.h"

#include <atomic>
#include <mutex>

#include "engine/core/clock.h"

namespace orm {
namespace {

struct BaseState {
    u32 x = 0;
    u32 y = 0;
    bool seeded = false;
};

BaseState g_base;
std::mutex g_baseLock;  // constructions may happen on several threads
std::atomic<u32> g_instances{0};
std::atomic<i32> g_noiseSeed{0};

// Keeps the carry stream from starting at the all-zero state.
void FixZeroCarry(u32 x, u32& y) {
    if (y == 0 && x <= 0x7FFFFFFFu) y = ~x;
}

u32 Step(u32& x, u32& y) {
    // Each half is a 16-bit multiply-with-carry: the low 16 bits times the multiplier, plus the
    // high 16 bits as carry. The output joins x's low half (shifted up) with y's low half.
    x = 19599u * (x & 0xFFFFu) + (x >> 16);
    y = 31059u * (y & 0xFFFFu) + (y >> 16);
    return (x << 16) + (y & 0xFFFFu);
}

}  // namespace

RandomGenerator::RandomGenerator() {
    u32 x, y;
    {
        std::lock_guard<std::mutex> guard(g_baseLock);
        if (!g_base.seeded) {
            const u64 counter = GetPerformanceCounter();
            const u32 low = static_cast<u32>(counter);
            const u32 high = static_cast<u32>(counter >> 32);
            g_base.x = low;
            g_base.y = ~low ^ high;
            FixZeroCarry(g_base.x, g_base.y);
            g_base.seeded = true;
        }
        // The base is stepped before it is copied, so every construction starts from a different
        // base.
        Step(g_base.x, g_base.y);
        x = g_base.x;
        y = g_base.y;
    }
    const u32 n = g_instances.fetch_add(1, std::memory_order_relaxed);
    // Adding n times the constant (mod 2^64) spreads out instances that read nearby base states.
    const u64 state = ((static_cast<u64>(y) << 32) | x) + static_cast<u64>(n) * 0x7FFFFFFFFFFFFFE7ull;
    m_x = static_cast<u32>(state);
    m_y = static_cast<u32>(state >> 32);
    FixZeroCarry(m_x, m_y);
}

void RandomGenerator::SetSeed(u64 seed) {
    m_x = static_cast<u32>(seed);
    m_y = static_cast<u32>(seed >> 32);
    FixZeroCarry(m_x, m_y);
}

u32 RandomGenerator::Next() { return Step(m_x, m_y); }

u32 RandomGenerator::NextBelow(u32 n) {
    // n & -n isolates the lowest set bit, so it equals n only for powers of two and 0. For n = 8
    // the result is v & 7; for 0 all 32 bits are returned.
    if ((n & (0u - n)) == n) {  // a power of two, or 0
        const u32 v = Next();
        return n ? v & (n - 1) : v;
    }
    if (n < 32) {
        // For n = 3, bucket = 0x55555555, so the quotient is 0..3 and 3 is redrawn, which gives
        // each result an equal share.
        const u32 bucket = 0xFFFFFFFFu / n;
        for (;;) {
            const u32 r = Next() / bucket;
            if (r < n) return r;
        }
    }
    return Next() % n;
}

void RandomGenerator::SetBaseState(u32 x, u32 y) {
    std::lock_guard<std::mutex> guard(g_baseLock);
    g_base.x = x;
    g_base.y = y;
    g_base.seeded = true;
}

u32 RandomGenerator::GetInstanceCount() { return g_instances.load(std::memory_order_relaxed); }

void SetNoiseRandomSeed(i32 seed) { g_noiseSeed.store(seed, std::memory_order_relaxed); }

i32 GetNoiseRandomSeed() { return g_noiseSeed.load(std::memory_order_relaxed); }

f32 IntegerNoise(i32 seed) {
    u32 a = static_cast<u32>(seed);
    a ^= a << 13;
    // v is at most 2^31 - 1, so the result lies in (-1, 1]: v = 0 gives 1.
    const u32 v = (a * (a * a * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    return 1.0f - static_cast<f32>(v) * (1.0f / 1073741824.0f);
}

f32 NoiseRandomFloat() {
    const i32 seed = static_cast<i32>(static_cast<u32>(g_noiseSeed.load(std::memory_order_relaxed)) + 1u);
    g_noiseSeed.store(seed, std::memory_order_relaxed);
    return IntegerNoise(seed);
}

}  // namespace orm
