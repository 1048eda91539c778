/*
 * Scatters dust and fog records from the noise counter, advances one clock, and draws every record
 * as a quad wrapped into a window around the camera. Each draw sets its primitive, adds four
 * vertices per record and flushes once.
 */
#include "app/Kiln/cpp/effects/background_dust.h"

#include <cmath>

#include "app/Kiln/cpp/effects/effect_noise.h"
#include "app/Kiln/cpp/effects/effect_wrap.h"
#include "app/Kiln/cpp/effects/imm_gfx.h"
#include "engine/framework/app_services.h"

namespace kiln {

EffectsBackgroundDust::EffectsBackgroundDust(f32 width, f32 height, i32 seed) : m_seed(seed) {
    m_area[0] = width;
    m_area[1] = height;
    // Dots are filled before fog and each Fill takes seven draws, so reordering these loops
    // changes the whole layout for a given seed.
    for (Record& r : m_dots) Fill(r, false);
    for (Record& r : m_fog) Fill(r, true);
}

void EffectsBackgroundDust::Fill(Record& r, bool fog) {
    f32 v[7];
    for (f32& x : v) x = NextEffectNoiseUnit(m_seed);
    const f32 a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], f = v[5], g = v[6];
    // All three colour channels follow the same q: q = 0 gives about (0.61, 0.2, 0.33), and q = 1
    // gives 0.8 in each channel.
    const f32 q = a * a;
    const f32 w = m_area[0], h = m_area[1];
    // Both spans are 1.4 times the area, so the bases lie in [-0.7w, 0.7w); w = 100 gives [-70,
    // 70).
    const f32 spanX = 0.7f * w - -0.7f * w, spanY = 0.7f * h - -0.7f * h;
    r.base[0] = -0.7f * w + c * spanX;
    r.base[1] = -0.7f * h + b * spanY;
    if (fog) {
        r.size = 400.0f + 400.0f * d;
        r.parallax = 0.2f * e;
    } else {
        r.size = 1.0f + 3.0f * d;
        r.parallax = 0.05f * e;
    }
    r.speed = 0.2f + 0.8f * f;
    r.blink = 0.1f + 0.9f * g;
    r.colour[0] = 0.6117647f + 0.18823528f * q;
    r.colour[1] = 0.2f + 0.6f * q;
    r.colour[2] = 0.3254902f + 0.4745098f * q;
}

// At a maximum frame rate of 60, each call adds 1/60 second.
void EffectsBackgroundDust::Update() { m_time += 1.0f / static_cast<f32>(framework::GetMaxFPS()); }

void EffectsBackgroundDust::DrawDots(f32 cx, f32 cy) {
    ImmGfxBatcher& imm = ImmGfxBatcher::Instance();
    imm.SetPrimitive(6);
    const f32 w = m_area[0], hgt = m_area[1];
    for (const Record& r : m_dots) {
        // Dots blink five times faster than fog at the same blink value.
        const f32 alpha = 0.5f + 0.5f * static_cast<f32>(std::sin(static_cast<double>(r.blink * m_time * 5.0f)));
        imm.SetColor(r.colour[0], r.colour[1], r.colour[2], alpha);
        // Only x takes parallax from the camera; y drifts by 40 × speed units a second and is
        // wrapped around cy without parallax.
        const f32 x = WrapIntoWindow(r.base[0] - r.parallax * cx, cx - 0.7f * w, 1.4f * w);
        const f32 y = WrapIntoWindow(r.base[1] - m_time * 40.0f * r.speed, cy - 0.7f * hgt, 1.4f * hgt);
        const f32 h = r.size * 0.5f;
        imm.AddVertex4(x - h, y - h, 0, 1, 0, 0);
        imm.AddVertex4(x + h, y - h, 0, 1, 1, 0);
        imm.AddVertex4(x + h, y + h, 0, 1, 1, 1);
        imm.AddVertex4(x - h, y + h, 0, 1, 0, 1);
    }
    imm.Flush();
}

void EffectsBackgroundDust::DrawFog(f32 cx, f32 cy) {
    ImmGfxBatcher& imm = ImmGfxBatcher::Instance();
    imm.SetPrimitive(6);
    const f32 w = m_area[0], hgt = m_area[1];
    for (int i = 0; i < kFogCount; ++i) {
        const Record& r = m_fog[i];
        const f32 alpha = 0.5f + 0.5f * static_cast<f32>(std::sin(static_cast<double>(r.blink * m_time)));
        imm.SetColor(r.colour[0], r.colour[1], r.colour[2], alpha);
        // The fog window is widened by the puff's size on each side.
        const f32 x = WrapIntoWindow(r.base[0] - cx * r.parallax, cx - 0.7f * w - r.size, 1.4f * w + 2.0f * r.size);
        const f32 y =
            WrapIntoWindow(r.base[1] - cy * r.parallax, cy - 0.7f * hgt - r.size, 1.4f * hgt + 2.0f * r.size);
        const f32 index = static_cast<f32>(i);
        // All four vertices share the position; only the last two values differ from corner to
        // corner.
        imm.AddVertex4(x, y, r.size, index, 0, 0);
        imm.AddVertex4(x, y, r.size, index, 1, 0);
        imm.AddVertex4(x, y, r.size, index, 1, 1);
        imm.AddVertex4(x, y, r.size, index, 0, 1);
    }
    imm.Flush();
}

}  // namespace kiln
