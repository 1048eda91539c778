// The ambient particles behind the world: 256 twinkling dust dots drifting
// toward smaller y and 128 soft fog puffs, scattered over an area somewhat
// larger than the screen around the camera and wrapping around it, with a
// little parallax. Each draw is one flush of the immediate-mode batcher in the
// render state the script set beforehand.
#pragma once
#include "engine/common/handle.h"

namespace kiln {

class EffectsBackgroundDust : public common::StrongHandledObject<EffectsBackgroundDust> {
public:
    static constexpr int kDotCount = 256;
    static constexpr int kFogCount = 128;

    struct Record {
        f32 base[4] = {0, 0, 0, 0};
        f32 size = 0, parallax = 0, speed = 0, blink = 0;
        f32 colour[4] = {0, 0, 0, 0};
    };

    // Fills the tables from the noise counter, which starts at `seed` (the game
    // passes the calendar time in seconds).
    EffectsBackgroundDust(f32 width, f32 height, i32 seed);

    // Advances the clock by one frame of the maximum frame rate.
    void Update();
    void AddTime(f32 seconds) { m_time += seconds; }
    f32 GetTime() const { return m_time; }
    void DrawDots(f32 cameraX, f32 cameraY);
    void DrawFog(f32 cameraX, f32 cameraY);

    const Record& GetDot(int i) const { return m_dots[i]; }
    const Record& GetFog(int i) const { return m_fog[i]; }

private:
    void Fill(Record& r, bool fog);

    f32 m_time = 0.0f;
    f32 m_area[4] = {0, 0, 0, 0};
    i32 m_seed;
    Record m_dots[kDotCount];
    Record m_fog[kFogCount];
};

}  // namespace kiln
