// Smooth 2-D noise for effects: octaves of Perlin's classic gradient noise on
// 1024-entry tables. The tables are filled on the first sample from a
// generator of the object's own (the Microsoft run-time constants, seeded with
// the object's seed), so the C library's rand is neither used nor reseeded.
#pragma once
#include "engine/core/types.h"

namespace kiln {

class FractalNoise {
public:
    static constexpr i32 kTableSize = 1024;
    static constexpr i32 kTableEntries = kTableSize + kTableSize + 2;

    struct Point {
        f32 x = 0.0f, y = 0.0f;
    };

    FractalNoise(i32 octaves, f32 frequency, f32 amplitude, i32 seed);

    // Sums the octaves at the point. The point is scaled in place: by the
    // frequency first, then by 2 after each octave.
    f32 Sample(Point& point);
    // One octave at (x, y).
    f32 Noise(f32 x, f32 y) const;
    bool TablesFilled() const { return !m_needsTables; }

private:
    void FillTables();

    i32 m_octaves;
    f32 m_frequency;
    f32 m_amplitude;
    i32 m_seed;
    i32 m_permutation[kTableEntries] = {};
    f32 m_gradients3[kTableEntries][3] = {};
    f32 m_gradients2[kTableEntries][2] = {};
    f32 m_gradients1[kTableEntries] = {};
    bool m_needsTables = true;
};

}  // namespace kiln
