// The run-time library's pseudo-random generator as the game's data expects
// it, on every machine alike (not the C library's rand, whose sequence differs
// between systems): state = state × 214013 + 2531011 (mod 2^32), each draw
// (state >> 16) AND 0x7FFF, 0 to 32,767. One state per thread; a thread's
// state starts at 1, and the program seeds the main thread's with 0 at start.
#pragma once
#include "engine/core/types.h"

namespace orm {

constexpr i32 kRuntimeRandMax = 0x7FFF;

// A generator of its own (for code that seeds one and draws from it alone).
class RuntimeRandom {
public:
    explicit RuntimeRandom(u32 seed = 1) : m_state(seed) {}
    void Seed(u32 seed) { m_state = seed; }
    i32 Next() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<i32>((m_state >> 16) & 0x7FFFu);
    }

private:
    u32 m_state;
};

// The calling thread's generator (srand and rand).
void SeedRuntimeRandom(u32 seed);
i32 RuntimeRand();

}  // namespace orm
