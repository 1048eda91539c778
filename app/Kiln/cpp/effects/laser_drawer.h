// Laser beams between an origin and a target: two destruct modes (a line bent
// by fractal noise, rings running along the beam, a pulsing target) and a
// construct mode (discs flowing out of the origin, rings running outward,
// particles drifting to the target, a pulsing square). Everything goes through
// the immediate-mode batcher in the current projection's coordinates.
#pragma once
#include "engine/common/handle.h"

namespace kiln {

class FractalNoise;

class LaserDrawer : public common::StrongHandledObject<LaserDrawer> {
public:
    static constexpr int kParticleCount = 16;
    static constexpr int kModeCount = 3;

    struct Particle {
        f32 position[4] = {0, 0, 0, 0};
        f32 age = 2.0f;  // hidden until first emitted
    };

    LaserDrawer() = default;

    void Update(f32 dt, f32 intensity, i32 mode);
    void Draw();
    // Levels and values to 0; every particle hidden (age 2).
    void Stop();
    void SetPos(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2);

    f32 m_scale = 1.0f;
    f32 m_constructParticleThreshold = 0.0f;
    i32 m_destructNoiseIntensityType = 0;
    f32 m_destructNoiseHeightLow = 0.0f;
    f32 m_destructNoiseHeightHigh = 15.0f;
    f32 m_ringsThreshold = 0.0f;
    i32 m_lineIntensityType = 0;

    i32 GetMode() const { return m_mode; }
    f32 GetValue(int mode) const { return m_value[mode]; }
    f32 GetLevel(int mode) const { return m_level[mode]; }
    f32 GetTime() const { return m_time; }
    const Particle& GetParticle(int i) const { return m_particles[i]; }

    // The noise objects of the two destruct modes, shared by all drawers.
    static FractalNoise& DestructNoise(int mode);

private:
    void DrawDestruct(int mode);
    void DrawConstruct();
    void DrawRings(int mode, const f32 u[2], f32 limit, i32 points);

    i32 m_mode = 0;
    f32 m_value[kModeCount] = {0, 0, 0};
    f32 m_level[kModeCount] = {0, 0, 0};
    f32 m_pos[3][4] = {};
    f32 m_time = 0.0f;
    Particle m_particles[kParticleCount];
    i32 m_particleCursor = 0;
    f32 m_emitTimer = 0.0f;
    i32 m_noiseCounter = 0;
};

}  // namespace kiln
