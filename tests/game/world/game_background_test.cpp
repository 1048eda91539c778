// The game background's quad: texture coordinates from world positions, the
// clipping below and above the texture, and sizes that draw nothing.
#include <gtest/gtest.h>

#include "app/Kiln/cpp/game/game_background.h"

namespace {

using kiln::Float4;
using kiln::GameBackground;

// The texture is 64 x 32 throughout, so s is x over 64 and t is y over 32. The first quad, 128 x
// 64, therefore repeats twice each way. With flag 1, the range -10..20 is clipped to 0..20, which
// gives t1 = 20 / 32 = 0.625.
TEST(GameBackground, QuadFollowsTheWorldAndClips)
{
    struct Case {
        const char* name;
        Float4 p0, p1;
        i32 flags;
        bool drawn;
        // Undrawn cases leave these values at zero. They are never read, because the loop
        // continues before any check.
        f32 y0 = 0, y1 = 0, s0 = 0, s1 = 0, t0 = 0, t1 = 0;
    };
    const Case cases[] = {
        {"repeats twice each way", {0, 0}, {128, 64}, 0, true, 0, 64, 0, 2, 0, 2},
        {"flag 1 clips below", {0, -10}, {128, 20}, 1, true, 0, 20, 0, 2, 0, 0.625f},
        {"flag 1, wholly below", {0, -20}, {128, -10}, 1, false},
        {"flag 2 clips above", {0, 10}, {64, 50}, 2, true, 10, 32, 0, 1, 0.3125f, 1},
        {"flag 2, wholly above", {0, 40}, {64, 50}, 2, false},
        {"flags 3 clip both", {0, -10}, {64, 50}, 3, true, 0, 32, 0, 1, 0, 1},
        {"flags 3: the upper test sees t0 after the lower one", {0, -40}, {64, 10}, 3, true, 0, 10, 0, 1, 0, 0.3125f},
        {"other bits ignored", {0, -10}, {64, 50}, 4, true, -10, 50, 0, 1, -0.3125f, 1.5625f},
    };
    GameBackground bg;
    bg.SetBgTextureSize(64, 32);
    for (const Case& c : cases) {
        GameBackground::Vertex q[4];
        // BuildQuad returns whether anything is drawn, and the vertices are checked only when it
        // returns true.
        ASSERT_EQ(bg.BuildQuad(c.p0, c.p1, c.flags, q), c.drawn) << c.name;
        if (!c.drawn) continue;
        // (x0, y0), (x0, y1), (x1, y1), (x1, y0).
        EXPECT_EQ(q[0].position[1], c.y0) << c.name;
        EXPECT_EQ(q[1].position[1], c.y1) << c.name;
        EXPECT_EQ(q[2].position[0], c.p1.x) << c.name;
        EXPECT_EQ(q[3].position[1], c.y0) << c.name;
        EXPECT_EQ(q[0].texCoord[0], c.s0) << c.name;
        EXPECT_EQ(q[2].texCoord[0], c.s1) << c.name;
        EXPECT_EQ(q[0].texCoord[1], c.t0) << c.name;
        EXPECT_EQ(q[1].texCoord[1], c.t1) << c.name;
        EXPECT_EQ(q[3].texCoord[1], c.t0) << c.name;
        EXPECT_EQ(q[1].position[3], 1.0f) << c.name;
    }
    // The offset moves the picture; a size with a zero component draws
    // nothing.
    bg.SetBgTextureOffset(16, 8);
    GameBackground::Vertex q[4];
    // With offset (16, 8), x 0 samples s = 16 / 64 = 0.25. For flags 3 the clipping band moves
    // from 0..32 to -8..24, so the quad's y -8..40 keeps -8 and is cut at 24.
    ASSERT_TRUE(bg.BuildQuad({0, -8}, {64, 40}, 3, q));
    EXPECT_EQ(q[0].texCoord[0], 0.25f);
    EXPECT_EQ(q[0].position[1], -8.0f);
    EXPECT_EQ(q[1].position[1], 24.0f);
    // Either texture dimension at zero, on its own, makes BuildQuad return false.
    bg.SetBgTextureSize(0, 32);
    EXPECT_FALSE(bg.BuildQuad({0, 0}, {64, 32}, 0, q));
    bg.SetBgTextureSize(64, 0);
    EXPECT_FALSE(bg.BuildQuad({0, 0}, {64, 32}, 0, q));
}

}  // namespace
