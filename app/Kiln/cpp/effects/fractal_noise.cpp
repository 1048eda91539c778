/*
 * Produces smooth 2-D gradient noise summed over octaves. Sample scales the caller's point, then
 * for each octave fills the tables from the seed if they are still empty and adds one Noise lookup
 * at half the previous weight while the point doubles. Noise reads the tables without filling
 * them, so calling it directly on a fresh object gives 0 from the zeroed tables.
 */
#include "app/Kiln/cpp/effects/fractal_noise.h"

#include <cmath>
#include <utility>

#include "engine/core/float_to_int.h"
#include "engine/core/runtime_random.h"

namespace kiln {
namespace {

// Scales a vector to unit length; a zero vector stays zero.
template <int N>
void Normalise(f32 (&v)[N]) {
    f32 sum = 0.0f;
    for (int i = 0; i < N; ++i) sum += v[i] * v[i];
    const f32 length = std::sqrt(sum);
    if (length == 0.0f) return;
    for (int i = 0; i < N; ++i) v[i] = v[i] / length;
}

// Smoothstep weight, 0 and 1 at the ends with zero slope there, so neighbouring cells join without
// creases; SCurve(0.25) = 0.15625.
f32 SCurve(f32 t) { return t * t * (3.0f - 2.0f * t); }
f32 Lerp(f32 s, f32 a, f32 b) { return a + s * (b - a); }

}  // namespace

FractalNoise::FractalNoise(i32 octaves, f32 frequency, f32 amplitude, i32 seed)
    : m_octaves(octaves), m_frequency(frequency), m_amplitude(amplitude), m_seed(seed) {}

void FractalNoise::FillTables() {
    orm::RuntimeRandom random(static_cast<u32>(m_seed));
    auto g = [&random] { return static_cast<f32>((random.Next() % (kTableSize + kTableSize)) - kTableSize) / kTableSize; };
    for (i32 i = 0; i < kTableSize; ++i) {
        m_permutation[i] = i;
        m_gradients1[i] = g();
        for (f32& c : m_gradients2[i]) c = g();
        Normalise(m_gradients2[i]);
        for (f32& c : m_gradients3[i]) c = g();
        Normalise(m_gradients3[i]);
    }
    // Shuffles the identity permutation from the top down, swapping each slot with a random one,
    // so equal seeds give equal noise.
    for (i32 i = kTableSize - 1; i > 0; --i) {
        const i32 j = random.Next() % kTableSize;
        std::swap(m_permutation[i], m_permutation[j]);
    }
    // Copies the first kTableSize + 2 entries above the table so Noise can index m_permutation[i +
    // by0] without masking again: the largest index, 1023 + 1023 = 2046, stays below the 2050
    // entries.
    for (i32 i = 0; i < kTableSize + 2; ++i) {
        m_permutation[kTableSize + i] = m_permutation[i];
        m_gradients1[kTableSize + i] = m_gradients1[i];
        for (int k = 0; k < 2; ++k) m_gradients2[kTableSize + i][k] = m_gradients2[i][k];
        for (int k = 0; k < 3; ++k) m_gradients3[kTableSize + i][k] = m_gradients3[i][k];
    }
    m_needsTables = false;
}

f32 FractalNoise::Noise(f32 x, f32 y) const {
    constexpr i32 kMask = kTableSize - 1;
    constexpr f32 kShift = 4096.0f;
    // The shift keeps coordinates above -4096 positive, so truncation acts as floor. For x = 0.25:
    // tx = 4096.25, ix = 4096, bx0 = 0, bx1 = 1, rx0 = 0.25, rx1 = -0.75.
    const f32 tx = x + kShift, ty = y + kShift;
    const i32 ix = orm::TruncateToInt(tx), iy = orm::TruncateToInt(ty);
    const i32 bx0 = ix & kMask, bx1 = (bx0 + 1) & kMask;
    const i32 by0 = iy & kMask, by1 = (by0 + 1) & kMask;
    const f32 rx0 = tx - static_cast<f32>(ix), rx1 = rx0 - 1.0f;
    const f32 ry0 = ty - static_cast<f32>(iy), ry1 = ry0 - 1.0f;
    const i32 i = m_permutation[bx0], j = m_permutation[bx1];
    const i32 b00 = m_permutation[i + by0], b10 = m_permutation[j + by0];
    const i32 b01 = m_permutation[i + by1], b11 = m_permutation[j + by1];
    const f32 sx = SCurve(rx0), sy = SCurve(ry0);
    auto at = [this](i32 b, f32 rx, f32 ry) { return rx * m_gradients2[b][0] + ry * m_gradients2[b][1]; };
    const f32 a = Lerp(sx, at(b00, rx0, ry0), at(b10, rx1, ry0));
    const f32 b = Lerp(sx, at(b01, rx0, ry1), at(b11, rx1, ry1));
    return Lerp(sy, a, b);
}

f32 FractalNoise::Sample(Point& point) {
    point.x *= m_frequency;
    point.y *= m_frequency;
    f32 sum = 0.0f;
    f32 weight = m_amplitude;
    // With amplitude 1 and three octaves the weights are 1, 0.5 and 0.25. With no octaves the
    // result is 0 and the tables stay empty, yet the point is still scaled by the frequency.
    for (i32 octave = 0; octave < m_octaves; ++octave) {
        if (m_needsTables) FillTables();
        sum += Noise(point.x, point.y) * weight;
        point.x *= 2.0f;
        point.y *= 2.0f;
        weight *= 0.5f;
    }
    return sum;
}

}  // namespace kiln
