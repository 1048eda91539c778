// Immediate-mode shapes on the null device: the primitive and count that reach
// the device and the vertices each shape hands the render layer.
#include <gtest/gtest.h>

#include <cmath>

#include "app/Kiln/cpp/effects/imm_gfx.h"
#include "tests/game/effects/effects_test_util.h"

namespace {

using kiln::ImmGfxBatcher;

// The batcher's colour as the process first sees it, taken before any test
// draws (shapes drawn before any Color carry it).
const float* const kFirstColour = [] {
    // Runs during static initialisation, before any fixture SetUp sets a colour. The array is
    // static so the pointer stays valid.
    static float colour[4];
    std::memcpy(colour, ImmGfxBatcher::Instance().GetColor(), sizeof colour);
    return colour;
}();

class ImmGfxTest : public effectstest::EffectsFixture {
protected:
    void SetUp() override {
        EffectsFixture::SetUp();
        imm.SetColor(0.25f, 0.5f, 0.75f, 1.0f);
    }
    // Vertex i of the last draw: position x, y, z, w, colour, u, v.
    std::vector<float> Vertices(size_t count) { return LastVertices(ImmGfxBatcher::kVertexFormat, count, 10); }

    ImmGfxBatcher& imm = ImmGfxBatcher::Instance();
};

TEST(ImmGfxBatcherInstance, StartsClearWithRoomReserved) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(kFirstColour[i], 0.0f);
    // The singleton keeps at least kReservedVertices of room.
    EXPECT_GE(ImmGfxBatcher::Instance().ReservedVertexCount(), ImmGfxBatcher::kReservedVertices);
}

// Shape -> the device draw it makes (fans and strips arrive as indexed lists).
TEST_F(ImmGfxTest, ShapesReachTheDeviceWithTheirPrimitiveAndCount) {
    struct Case {
        const char* name;
        std::function<void()> draw;
        std::vector<std::string> draws;
    };
    // Counts are indices. A 32-segment circle gives 32 triangles, which is 96 indices. A rectangle
    // gives two triangles, and a frame gives four rectangles, which is 24. A zero-segment wire
    // circle draws nothing. A huge one is capped at 65536.
    const Case cases[] = {
        {"circle: centre and 33 rim points as a fan", [&] { imm.DrawCircle(0, 0, 1, 32); }, {"DrawIndexed 3 0 96 0"}},
        {"wire circle of 32", [&] { imm.DrawCircleWire(0, 0, 1, 32); }, {"DrawIndexed 1 0 32 0"}},
        {"wire circle of 0", [&] { imm.DrawCircleWire(0, 0, 1, 0); }, {}},
        {"wire circle capped", [&] { imm.DrawCircleWire(0, 0, 1, 50000000); }, {"DrawIndexed 1 0 65536 0"}},
        {"empty polygon", [&] { imm.Flush(); }, {}},
        {"rectangle", [&] { imm.DrawRect(1, 2, 3, 4); }, {"DrawIndexed 3 0 6 0"}},
        {"wire rectangle", [&] { imm.DrawRectWire(1, 2, 3, 4); }, {"DrawIndexed 1 0 4 0"}},
        {"frame", [&] { imm.DrawRectFrame(0, 0, 10, 10, 2); }, {"DrawIndexed 3 0 24 0"}},
        {"screen", [&] { imm.DrawScreenUV(); }, {"DrawIndexed 3 0 6 0"}},
        {"projected circle", [&] {
             const float n[3] = {0, 0, 1};
             imm.DrawCircleProjected(0, 0, n, 1, 9);
         },
         {"DrawIndexed 1 0 9 0"}},
    };
    for (const Case& c : cases) {
        TakeDraws();
        c.draw();
        EXPECT_EQ(TakeDraws(), c.draws) << c.name;
        // Every shape flushes itself, leaving nothing queued.
        EXPECT_EQ(imm.PendingVertexCount(), 0u) << c.name;
    }
}

// Vertex 0 is the centre and vertex 1 the rim point at angle 0, (15, 20). Vertex 9 is rim point 8
// of 32, a quarter turn round, so y = 25. Vertex 33 closes on vertex 1.
TEST_F(ImmGfxTest, CircleVerticesCloseOnTheFirstRimPoint) {
    imm.DrawCircle(10, 20, 5, 32);
    const std::vector<float> v = Vertices(34);
    ASSERT_EQ(v.size(), 340u);
    EXPECT_EQ(v[0], 10.0f);
    EXPECT_EQ(v[1], 20.0f);
    EXPECT_EQ(v[10 + 0], 15.0f);  // angle 0
    EXPECT_EQ(v[10 + 1], 20.0f);
    EXPECT_EQ(v[330 + 0], v[10 + 0]);
    EXPECT_NEAR(v[330 + 1], v[10 + 1], 1e-5f);
    EXPECT_NEAR(v[10 * 9 + 1], 25.0f, 1e-5f);  // a quarter turn
}

TEST_F(ImmGfxTest, RectangleCarriesColourAndTextureCoordinates) {
    imm.DrawRect(1, 2, 3, 4);
    const std::vector<float> v = Vertices(6);
    // The arguments are x, y, width, height: (1, 2, 3, 4) spans x 1–4 and y 2–6. The two triangles
    // share the diagonal from (1, 2) to (4, 6), and u, v run 0–1.
    const float expected[6][4] = {{1, 2, 0, 0}, {4, 2, 1, 0}, {4, 6, 1, 1}, {1, 2, 0, 0}, {4, 6, 1, 1}, {1, 6, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        const float* p = &v[size_t(i) * 10];
        EXPECT_EQ(p[0], expected[i][0]) << i;
        EXPECT_EQ(p[1], expected[i][1]) << i;
        EXPECT_EQ(p[2], 0.0f);
        EXPECT_EQ(p[3], 0.0f);
        EXPECT_EQ(p[4], 0.25f);
        EXPECT_EQ(p[5], 0.5f);
        EXPECT_EQ(p[6], 0.75f);
        EXPECT_EQ(p[7], 1.0f);
        EXPECT_EQ(p[8], expected[i][2]) << i;
        EXPECT_EQ(p[9], expected[i][3]) << i;
    }
}

// A thickness of 8 covers the whole 7 × 8 rectangle, so the frame collapses into one plain
// rectangle with the same six vertices.
TEST_F(ImmGfxTest, AFrameAsThickAsTheRectangleIsTheRectangle) {
    imm.DrawRect(5, 6, 7, 8);
    const std::vector<float> rect = Vertices(6);
    TakeDraws();
    imm.DrawRectFrame(5, 6, 7, 8, 8);
    EXPECT_EQ(TakeDraws(), std::vector<std::string>{"DrawIndexed 3 0 6 0"});
    EXPECT_EQ(Vertices(6), rect);
}

// The queued vertex goes out with the line's flush as vertex 0, keeping its own u, v. The line's
// endpoints follow: v[10] is the second vertex's x, and v[21] is the third's y.
TEST_F(ImmGfxTest, PendingVerticesAreDrawnByTheNextShape) {
    imm.AddVertex(7, 8, 0.5f, 0.25f);
    imm.DrawLine(1, 2, 3, 4);
    EXPECT_EQ(TakeDraws(), std::vector<std::string>{"DrawIndexed 1 0 3 0"});
    const std::vector<float> v = Vertices(3);
    EXPECT_EQ(v[0], 7.0f);
    EXPECT_EQ(v[8], 0.5f);
    EXPECT_EQ(v[9], 0.25f);
    EXPECT_EQ(v[10], 1.0f);
    EXPECT_EQ(v[21], 4.0f);
}

// Frame positions must match the reference exactly. The projected circle with normal (1, 2, 3) and
// radius 5 at (32, 16) is compared within 1e-5.
TEST_F(ImmGfxTest, FrameAndProjectedCircleMatchTheReference) {
    const auto reference = effectstest::ReferenceValues();
    ASSERT_EQ(reference.count("frame"), 1u) << "effects_reference.py gave no output";
    imm.DrawRectFrame(10, 20, 30, 40, 3);
    std::vector<float> v = Vertices(24);
    const std::vector<float>& frame = reference.at("frame");
    ASSERT_EQ(frame.size(), 48u);
    for (size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(v[i * 10], frame[i * 2]) << i;
        EXPECT_EQ(v[i * 10 + 1], frame[i * 2 + 1]) << i;
    }
    const float normal[3] = {1, 2, 3};
    imm.DrawCircleProjected(32, 16, normal, 5, 9);
    v = Vertices(9);
    const std::vector<float>& circle = reference.at("projected");
    ASSERT_EQ(circle.size(), 18u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(v[i * 10], circle[i * 2], 1e-5f) << i;
        EXPECT_NEAR(v[i * 10 + 1], circle[i * 2 + 1], 1e-5f) << i;
    }
    // The first and last points coincide.
    EXPECT_NEAR(v[0], v[80], 1e-5f);
}

}  // namespace
