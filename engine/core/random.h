// RandomGenerator: a 32-bit generator made of two 16-bit multiply-with-carry
// streams (the low half of each state word is the value, the high half the
// carry). Each new generator starts from a program-wide base state, advanced
// once per construction and offset by the instance number, so generators made
// one after the other differ. Also the program-wide integer-noise generator
// that peers seed alike to draw identical sequences.
#pragma once
#include "engine/core/types.h"

namespace orm {

class RandomGenerator {
public:
    RandomGenerator();

    // x = low word, y = high word (or NOT x when that is 0 and x < 2^31).
    void SetSeed(u64 seed);
    // One step of both streams: (x << 16) + (y AND 0xFFFF).
    u32 Next();
    // A value below n (for n = 0, any value); small ranges reject biased values.
    u32 NextBelow(u32 n);

    u32 GetX() const { return m_x; }
    u32 GetY() const { return m_y; }

    // The program-wide base state (marks it seeded) and the instance counter.
    static void SetBaseState(u32 x, u32 y);
    static u32 GetInstanceCount();

private:
    u32 m_x;
    u32 m_y;
};

void SetNoiseRandomSeed(i32 seed);
i32 GetNoiseRandomSeed();
// Advances the program-wide seed and returns its noise value in [-1, 1].
f32 NoiseRandomFloat();
// The noise value of one seed, without touching the program-wide one.
f32 IntegerNoise(i32 seed);

}  // namespace orm

using orm::NoiseRandomFloat;
using orm::RandomGenerator;
using orm::SetNoiseRandomSeed;
