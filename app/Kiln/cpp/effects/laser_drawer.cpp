/*
 * Draws the laser effect of one LaserDrawer through the ImmGfxBatcher singleton. SetPos stores
 * three points: a direction source, the origin and the target. Update advances the drawer's clock,
 * eases each mode's value and level toward the active mode, and emits and moves the construct
 * particles. Draw then reads that state to draw the guide line and the destruct or construct
 * picture of the current mode. Draw changes no member, so the picture moves only as far as Update
 * has advanced m_time and the particles.
 */
#include "app/Kiln/cpp/effects/laser_drawer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/Kiln/cpp/effects/effect_noise.h"
#include "app/Kiln/cpp/effects/effect_wrap.h"
#include "app/Kiln/cpp/effects/fractal_noise.h"
#include "app/Kiln/cpp/effects/imm_gfx.h"

namespace kiln {
namespace {

constexpr f32 kPi = 3.1415927f;
// Rows 0 to 2 are the colours of modes 0 to 2, indexed by mode; row 3 is white, used as the
// fallback guide colour and as the blend target.
constexpr f32 kColours[4][4] = {{0.8f, 0.25f, 0.3f, 1.0f}, {1.0f, 0.2f, 0.2f, 1.0f}, {0.3f, 1.0f, 1.0f, 1.0f},
                                {1.0f, 1.0f, 1.0f, 1.0f}};
constexpr int kWhite = 3;

f32 Sin(f32 a) { return static_cast<f32>(std::sin(static_cast<double>(a))); }

void SetColour(const f32* c) { ImmGfxBatcher::Instance().SetColor(c[0], c[1], c[2], c[3]); }
void SetColour(const f32* c, f32 alpha) { ImmGfxBatcher::Instance().SetColor(c[0], c[1], c[2], alpha); }
// c + (white - c) * k in all four channels.
void SetColourTowardWhite(const f32* c, f32 k) {
    f32 m[4];
    // For mode 0's red channel 0.8 and k = 0.5: 0.8 + (1 - 0.8) x 0.5 = 0.9; k = 1 gives white and
    // k = 0 the colour itself.
    for (int i = 0; i < 4; ++i) m[i] = c[i] + (kColours[kWhite][i] - c[i]) * k;
    SetColour(m);
}

// The unit vector from a to b; false (and nothing to draw along it) when the
// points coincide or the length is not finite.
bool Direction(const f32* a, const f32* b, f32 u[2], f32* length) {
    const f32 dx = b[0] - a[0], dy = b[1] - a[1];
    const f32 l = std::sqrt(dx * dx + dy * dy);
    if (length) *length = l;
    // The negated test also rejects a NaN length, which no ordered comparison passes. For a = (0,
    // 0) and b = (3, 4), l = 5 and u = (0.6, 0.8).
    if (!(l > 0.0f) || !std::isfinite(l)) return false;
    u[0] = dx / l;
    u[1] = dy / l;
    return true;
}

// Two noise values of the counter: that of c + 2 first, then of c + 1.
void NextPair(i32& counter, f32* first, f32* second) {
    const i32 c = counter;
    // The counter steps by 2 in unsigned arithmetic, so it wraps instead of overflowing a signed
    // int. From 0, this call reads noise at 2 and 1 and leaves the counter at 2; the next call
    // reads 4 and 3, so no index is read twice before the wrap.
    counter = static_cast<i32>(static_cast<u32>(c) + 2u);
    *first = EffectNoiseUnit(static_cast<i32>(static_cast<u32>(c) + 2u));
    *second = EffectNoiseUnit(static_cast<i32>(static_cast<u32>(c) + 1u));
}

}  // namespace

// Function-local statics, built on the first call with the same parameters; any mode other than 0
// gets the second one.
FractalNoise& LaserDrawer::DestructNoise(int mode) {
    static FractalNoise noise0(3, 4.0f, 1.0f, 5);
    static FractalNoise noise1(3, 4.0f, 1.0f, 5);
    return mode == 0 ? noise0 : noise1;
}

// Point 0 gives mode 0 its beam direction, point 1 is the origin and point 2 the target; only x
// and y are taken, and the other two components are zeroed.
void LaserDrawer::SetPos(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2) {
    const f32 p[3][2] = {{x0, y0}, {x1, y1}, {x2, y2}};
    for (int i = 0; i < 3; ++i) {
        m_pos[i][0] = p[i][0];
        m_pos[i][1] = p[i][1];
        m_pos[i][2] = m_pos[i][3] = 0.0f;
    }
}

void LaserDrawer::Stop() {
    for (int k = 0; k < kModeCount; ++k) m_value[k] = m_level[k] = 0.0f;
    // DrawConstruct turns age 2 into t = 3 and a radius of 1.5 x e^-9, about 0.0002, so the
    // particles vanish without leaving the array.
    for (Particle& p : m_particles) p.age = 2.0f;
}

void LaserDrawer::Update(f32 dt, f32 intensity, i32 mode) {
    m_mode = mode;
    m_time += dt;
    // Only an intensity of 1 or more raises the eased level; anything less lets the level fall
    // toward 0, while m_value still follows the intensity.
    const f32 target = intensity >= 1.0f ? 1.0f : 0.0f;
    for (int k = 0; k < kModeCount; ++k) {
        if (k == mode) {
            m_value[k] = intensity;
            // Eases 20% of the gap per call, whatever dt is: from 0 toward 1 the level reads 0.2,
            // 0.36, 0.488.
            m_level[k] += (target - m_level[k]) * 0.2f;
        } else {
            m_value[k] = 0.0f;
            // Inactive modes drop to value 0 at once, but their level decays by only 10% per call.
            m_level[k] += (0.0f - m_level[k]) * 0.1f;
        }
    }
    m_emitTimer -= dt;
    // Emits at most one particle per 0.1 of time, and only in construct mode while its value is
    // above the threshold.
    if (m_emitTimer < 0.0f && mode == 2 && m_value[2] > m_constructParticleThreshold) {
        f32 r, q;
        NextPair(m_noiseCounter, &r, &q);
        Particle& p = m_particles[m_particleCursor];
        p.age = 0.0f;
        const f32* p1 = m_pos[1];
        const f32* p2 = m_pos[2];
        // A particle is born 20% of the way from the origin to the target and scattered by (2r -
        // 1) x 30: a noise value of 0 shifts it by -30 and a value of 1 by +30.
        p.position[0] = p1[0] + (p2[0] - p1[0]) * 0.2f + (2.0f * r - 1.0f) * 30.0f;
        p.position[1] = p1[1] + (p2[1] - p1[1]) * 0.2f + (2.0f * q - 1.0f) * 30.0f;
        m_emitTimer = 0.1f;
        // The particles form a ring buffer, so the 17th emission reuses the slot of the first.
        m_particleCursor = (m_particleCursor + 1) % kParticleCount;
    }
    for (Particle& p : m_particles) {
        // Every particle, hidden or not, moves 8% of its remaining distance toward the target on
        // each call.
        p.position[0] += (m_pos[2][0] - p.position[0]) * 0.08f;
        p.position[1] += (m_pos[2][1] - p.position[1]) * 0.08f;
        p.age += dt;
    }
}

void LaserDrawer::Draw() {
    ImmGfxBatcher& imm = ImmGfxBatcher::Instance();
    // A mode without colour of its own draws the guide line in white.
    const int colour = m_mode >= 0 && m_mode < kModeCount ? m_mode : kWhite;
    SetColour(kColours[colour]);
    imm.DrawLine(m_pos[1][0], m_pos[1][1], m_pos[2][0], m_pos[2][1]);
    // A mode outside 0 to 2 draws only the white guide line.
    if (m_mode == 0 || m_mode == 1) DrawDestruct(m_mode);
    if (m_mode == 2) DrawConstruct();
}

// Rings along the beam (the destruct modes run them back toward the origin,
// the construct mode outward); a ring span of 0 draws none.
void LaserDrawer::DrawRings(int mode, const f32 u[2], f32 limit, i32 points) {
    const f32 value = m_value[mode];
    // The test is negated so that a NaN value also draws no rings.
    if (!(value >= m_ringsThreshold)) return;
    const f32 s = m_scale;
    // a is both the spacing of the four rings and the start of their window. Value 1 at scale 1
    // gives a = 15, ring starts of 15, 30, 45 and 60, and a largest ring radius of 12.
    const f32 a = value * 15.0f * s;
    const f32 ringSize = value * 12.0f * s;
    if (!(a > 0.0f) || !std::isfinite(a)) return;
    f32 axis[3] = {u[0], u[1], 0.2f};
    const f32 axisLength = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // u is a unit vector, so the length is sqrt(1.04), about 1.02, and never 0.
    for (f32& c : axis) c = c / axisLength;
    const f32* p1 = m_pos[1];
    for (int i = 0; i < 4; ++i) {
        const f32 start = static_cast<f32>(i + 1) * a;
        // Construct rings move outward at 30 units per time whatever the scale; destruct rings
        // move inward at 30 x scale.
        const f32 p = WrapIntoWindow(mode == 2 ? start + m_time * 30.0f : start - m_time * 30.0f * s, a, 3.0f * a);
        // f measures p from a in units of 3a. It sets the alpha, and sin(f x pi) brings the radius
        // to 0 at f = 0 and f = 1, with its peak at f = 0.5.
        const f32 f = (p - a) / (3.0f * a);
        SetColour(kColours[mode], f);
        // With a finite limit the ring centres stay on the segment from the origin; mode 0 passes
        // the beam length as that limit.
        const f32 along = std::clamp(p, 0.0f, limit);
        ImmGfxBatcher::Instance().DrawCircleProjected(p1[0] + u[0] * along, p1[1] + u[1] * along, axis,
                                                      Sin(f * kPi) * ringSize, points);
    }
}

void LaserDrawer::DrawDestruct(int mode) {
    ImmGfxBatcher& imm = ImmGfxBatcher::Instance();
    const f32* c = kColours[mode];
    const f32* p1 = m_pos[1];
    const f32* p2 = m_pos[2];
    const f32 s = m_scale;
    f32 u[2] = {0, 0};
    f32 length = 0.0f;
    bool haveDirection;
    f32 limit;
    if (mode == 0) {
        // This call only supplies the origin-to-target length, capped at 1024. The next call
        // replaces the u it writes when that call succeeds; when it fails, nothing is drawn along
        // the beam.
        Direction(p1, p2, u, &length);
        length = std::clamp(length, 0.0f, 1024.0f);
        // The direction comes from pos0, the start from pos1.
        haveDirection = Direction(m_pos[0], p2, u, nullptr);
        limit = length;
    } else {
        haveDirection = Direction(p1, p2, u, &length);
        // Mode 1 rings are not clamped to the beam.
        limit = std::numeric_limits<f32>::max();
    }
    SetColour(c);
    // g is one ninth of the length, so the ten vertices at i x g reach from the origin (i = 0) to
    // the full length (i = 9); a length of 90 puts a vertex every 10 units.
    const f32 g = length * 0.11111111f;
    // Type 0 takes the eased level and type 1 the raw value; any other type takes 0, which keeps
    // the height at its low end.
    const f32 k = m_destructNoiseIntensityType == 0   ? m_level[mode]
                  : m_destructNoiseIntensityType == 1 ? m_value[mode]
                                                      : 0.0f;
    // With low 0, high 15 and k = 0.5, the height is 7.5.
    const f32 height = m_destructNoiseHeightLow + (m_destructNoiseHeightHigh - m_destructNoiseHeightLow) * k;
    if (haveDirection) {
        FractalNoise& noise = DestructNoise(mode);
        imm.SetPrimitive(2);
        for (int i = 0; i < 10; ++i) {
            const f32 d = mode == 0 ? std::clamp(static_cast<f32>(i) * g, 0.0f, length) : static_cast<f32>(i) * g;
            FractalNoise::Point point{m_time, static_cast<f32>(i)};
            const f32 n = noise.Sample(point);
            // The two end vertices get no offset, so the bent line stays pinned to the origin and
            // to the beam end.
            f32 amount = i == 0 || i == 9 ? 0.0f : height;
            if (mode == 0) amount = std::clamp(amount, 0.0f, length);
            // The offset runs along the perpendicular (-u.y, u.x) and is scaled by the noise, the
            // height and the drawer's scale.
            const f32 x = p1[0] + u[0] * d + -u[1] * n * amount * s;
            const f32 y = p1[1] + u[1] * d + u[0] * n * amount * s;
            imm.AddVertex(x, y, 0, 0);
        }
        // The ten vertices are handed over before DrawRings sets its own colours.
        imm.Flush();
        DrawRings(mode, u, limit, 32);
    }

    // The pulsing target.
    const f32 rate = mode == 0 ? 20.0f : 25.0f;
    const f32 low = mode == 0 ? 5.0f : 4.5f;
    // The target ring grows from low at rate units per time; f is its progress over 7.5 and fades
    // its alpha from 1 toward 0.
    const f32 r = WrapIntoWindow(m_time * rate, low, 7.5f);
    const f32 f = (r - low) / 7.5f;
    SetColour(c, 1.0f - f);
    imm.DrawCircleWire(p2[0], p2[1], r, 32);
    SetColour(c);
    // The origin dot has radius 5 in mode 0 and 3 in mode 1.
    imm.DrawCircle(p1[0], p1[1], mode == 0 ? 5.0f : 3.0f, 32);
    // The target disc swings between the mode colour and white, at a quarter of the ring's rate.
    SetColourTowardWhite(c, 0.5f + 0.5f * Sin(m_time * rate * 0.25f));
    imm.DrawCircle(p2[0], p2[1], mode == 0 ? 5.0f : 4.5f, 32);
}

void LaserDrawer::DrawConstruct() {
    ImmGfxBatcher& imm = ImmGfxBatcher::Instance();
    const f32* c = kColours[2];
    const f32* p1 = m_pos[1];
    const f32* p2 = m_pos[2];
    const f32 s = m_scale;
    const f32 value = m_value[2];
    f32 u[2] = {0, 0};
    const bool haveDirection = Direction(p1, p2, u, nullptr);
    SetColour(c);

    // Discs leaving the origin; a span of 0 (a scale under 0.01) draws none.
    const i32 span = orm::TruncateToInt(100.0f * s);
    if (haveDirection && span > 0) {
        // Scale 1 gives a span of 100 and a step of 25.
        const i32 step = span / 4;
        const f32 discSize = value * 4.0f * s;
        for (int i = 0; i < 4; ++i) {
            // The four discs, a step apart, advance at 120 units per time within the span.
            const f32 v = WrapIntoWindow(static_cast<f32>(i * step) + m_time * 120.0f, 0.0f, static_cast<f32>(span));
            const f32 f = v / static_cast<f32>(span);
            // f^2.5 makes each disc start slowly and then speed up: at f = 0.5 a disc sits 17
            // units out on a span of 100, not 50.
            const f32 d = static_cast<f32>(
                orm::TruncateToInt(std::pow(static_cast<double>(f), 2.5) * static_cast<double>(span)));
            // The radius sin(f x pi) x disc size is 0 as a disc leaves the origin and again as it
            // reaches the end of the span.
            imm.DrawCircle(p1[0] + u[0] * d, p1[1] + u[1] * d, Sin(f * kPi) * discSize, 16);
        }
    }
    // Construct rings have no limit and are drawn with 5 points each.
    if (haveDirection) DrawRings(2, u, std::numeric_limits<f32>::max(), 5);

    SetColour(c);
    for (const Particle& p : m_particles) {
        const f32 t = 2.0f * p.age - 1.0f;
        // The radius 1.5 x e^-(2 age - 1)^2 is largest (1.5) at age 0.5 and about 0.55 at ages 0
        // and 1.
        imm.DrawCircle(p.position[0], p.position[1], 1.5f * static_cast<f32>(std::exp(-static_cast<double>(t * t))), 8);
    }

    // The pulsing square target; its ring needs a span above 0.
    const f32 lo = value * 3.5f, hi = value * 9.5f;
    const f32 targetSpan = hi - lo;
    // Value 1 gives lo 3.5, hi 9.5 and a span of 6; value 0 gives no span and so no ring.
    if (targetSpan > 0.0f && std::isfinite(targetSpan)) {
        const f32 r = WrapIntoWindow(m_time * 15.0f, lo, targetSpan);
        const f32 f = (r - lo) / targetSpan;
        const f32* w = kColours[kWhite];
        // The colour runs from white at f = 0 to the mode colour at f = 1, while alpha falls from
        // 1 to 0.
        imm.SetColor(w[0] + (c[0] - w[0]) * f, w[1] + (c[1] - w[1]) * f, w[2] + (c[2] - w[2]) * f, 1.0f - f);
        imm.DrawRectWire(p2[0] - r, p2[1] - r, 2.0f * r, 2.0f * r);
    }
    imm.SetColor(1, 1, 1, 0.2f);
    // The faint white square of half side hi is drawn at any value; at value 0 it has size 0.
    imm.DrawRect(p2[0] - hi, p2[1] - hi, 2.0f * hi, 2.0f * hi);
    SetColour(c);
    imm.DrawCircle(p1[0], p1[1], 3.0f, 16);
    SetColourTowardWhite(c, 0.5f + 0.5f * Sin(m_time * 15.0f * 0.25f));
    // The inner square of half side lo swings toward white at a quarter of the ring's rate.
    imm.DrawRect(p2[0] - lo, p2[1] - lo, 2.0f * lo, 2.0f * lo);
}

}  // namespace kiln
