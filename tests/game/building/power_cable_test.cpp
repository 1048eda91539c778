// The power-cable drawer: id recycling and growth, the drawing order, and the
// strips each cable is drawn as (samples every 16 length units, the exact end
// last, a single point for an empty spline) on the null device.
#include "app/Kiln/cpp/building/power_cable_drawer.h"
#include "tests/game/effects/effects_test_util.h"

namespace {

using kiln::PowerCableDrawer;
using varrow_misc::CatmullSpline;

common::StrongHandle<CatmullSpline> Spline(std::initializer_list<math::v4> nodes) {
    common::StrongHandle<CatmullSpline> s(new CatmullSpline());
    for (const math::v4& n : nodes) s->AddNode(n);
    s->Init();
    return s;
}

TEST(PowerCables, IdsAreRecycledAndSlotsGrowBy32) {
    common::StrongHandle<PowerCableDrawer> d(new PowerCableDrawer());
    common::StrongHandle<CatmullSpline> s = Spline({{0, 0, 0, 0}, {40, 0, 0, 0}});
    EXPECT_EQ(d->AddCable(s.Get()), 0);
    EXPECT_EQ(d->AddCable(s.Get()), 1);
    EXPECT_EQ(d->AddCable(s.Get()), 2);
    d->RemoveCable(1);
    EXPECT_EQ(d->AddCable(s.Get()), 1);
    // Removing twice, an empty slot and ids outside the slots change nothing.
    d->RemoveCable(2);
    for (i32 id : {2, 7, -1, 512, 1 << 30}) d->RemoveCable(id);
    EXPECT_EQ(d->GetCableOrder(), (std::vector<i32>{0, 1}));
    EXPECT_EQ(d->AddCable(s.Get()), 2);
    EXPECT_EQ(d->AddCable(s.Get()), 3);
    EXPECT_EQ(d->AddCable(nullptr), -1);
    for (i32 i = 4; i < 512; ++i) ASSERT_EQ(d->AddCable(s.Get()), i);
    EXPECT_EQ(d->GetSlotCount(), 512);
    EXPECT_EQ(d->AddCable(s.Get()), 512);
    EXPECT_EQ(d->GetSlotCount(), 544);
    d->Release();
    EXPECT_EQ(d->GetSlotCount(), 0);
    EXPECT_TRUE(d->GetCableOrder().empty());
    EXPECT_EQ(d->AddCable(s.Get()), 0);
    EXPECT_EQ(d->GetSlotCount(), 32);
}

TEST(PowerCables, OldestFirstAndReAddingMovesACableLast) {
    common::StrongHandle<PowerCableDrawer> d(new PowerCableDrawer());
    common::StrongHandle<CatmullSpline> s = Spline({{0, 0, 0, 0}, {40, 0, 0, 0}});
    for (int i = 0; i < 4; ++i) d->AddCable(s.Get());
    d->RemoveCable(1);
    EXPECT_EQ(d->GetCableOrder(), (std::vector<i32>{0, 2, 3}));
    EXPECT_EQ(d->AddCable(s.Get()), 1);
    EXPECT_EQ(d->GetCableOrder(), (std::vector<i32>{0, 2, 3, 1}));
    d->RemoveCable(0);
    d->RemoveCable(1);
    EXPECT_EQ(d->GetCableOrder(), (std::vector<i32>{2, 3}));
    // A growth moves the slots; the order stays.
    for (int i = 0; i < 600; ++i) d->AddCable(s.Get());
    const std::vector<i32> order = d->GetCableOrder();
    ASSERT_EQ(order.size(), 602u);
    EXPECT_EQ(order[0], 2);
    EXPECT_EQ(order[1], 3);
    EXPECT_EQ(order[2], 1);
    EXPECT_EQ(order[3], 0);
    EXPECT_EQ(order.back(), 601);
}

TEST(PowerCables, StripsSampleEvery16UnitsWithTheExactEnd) {
    // A sagging cable: the samples are the spline's positions at d / L.
    common::StrongHandle<CatmullSpline> sag = Spline({{0, 0, 0, 0}, {20, -6, 0, 0}, {40, 0, 0, 0}});
    const f32 length = sag->totalLength;
    ASSERT_GT(length, 40.0f);
    ASSERT_LT(length, 48.0f);
    std::vector<f32> points;
    PowerCableDrawer::SamplePoints(sag.Get(), points);
    const f32 times[] = {0.0f, 16.0f / length, 32.0f / length, 1.0f};
    ASSERT_EQ(points.size(), 16u);
    for (int i = 0; i < 4; ++i) {
        const math::v3 p = sag->PositionAtTime(times[i]);
        EXPECT_EQ(points[size_t(4 * i)], p.x) << i;
        EXPECT_EQ(points[size_t(4 * i + 1)], p.y) << i;
        EXPECT_EQ(points[size_t(4 * i + 2)], 0.0f);
        EXPECT_EQ(points[size_t(4 * i + 3)], 1.0f);
    }
    // Exactly 40 long: samples at 0, 16, 32 and 40.
    common::StrongHandle<CatmullSpline> straight(new CatmullSpline());
    straight->AddNode(math::v4{0, 0, 0, 0});
    straight->AddNode(math::v4{40, 0, 0, 0});
    straight->Init();
    straight->totalLength = 40.0f;
    PowerCableDrawer::SamplePoints(straight.Get(), points);
    ASSERT_EQ(points.size(), 16u);
    const f32 at[] = {0.0f, 0.4f, 0.8f, 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(points[size_t(4 * i)], straight->PositionAtTime(at[i]).x) << i;
    // No length: the single point (0, 0), wherever the nodes are.
    for (const common::StrongHandle<CatmullSpline>& empty : {Spline({}), Spline({{5, 7, 0, 0}})}) {
        PowerCableDrawer::SamplePoints(empty.Get(), points);
        EXPECT_EQ(points, (std::vector<f32>{0, 0, 0, 1}));
    }
    // A length the step cannot walk ends after a bounded number of samples.
    straight->totalLength = 3.0e9f;
    PowerCableDrawer::SamplePoints(straight.Get(), points);
    EXPECT_EQ(points.size(), 4u * (PowerCableDrawer::kMaxSamples + 1));
}

class PowerCableDraws : public effectstest::EffectsFixture {};

TEST_F(PowerCableDraws, EveryCableIsOneBlackLineStripInListOrder) {
    common::StrongHandle<PowerCableDrawer> d(new PowerCableDrawer());
    d->DrawCables();
    EXPECT_EQ(CountOf("Draw"), 0u);
    common::StrongHandle<CatmullSpline> longer = Spline({{0, 0, 0, 0}, {100, 0, 0, 0}});
    common::StrongHandle<CatmullSpline> shorter = Spline({{0, 0, 0, 0}, {20, 5, 0, 0}});
    d->AddCable(longer.Get());
    d->AddCable(shorter.Get());
    Log().clear();
    d->DrawCables();
    EXPECT_EQ(CountOf("Draw"), 2u);
    const f32* colour = wrap->GetColor();
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(colour[3], 1.0f);
    // The last strip drawn is the newer cable's.
    std::vector<f32> expected;
    PowerCableDrawer::SamplePoints(shorter.Get(), expected);
    EXPECT_EQ(LastVertices(2, expected.size() / 4, 4), expected);
}

}  // namespace
