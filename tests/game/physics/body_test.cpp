// Physics bodies and the steering model. The full body's steps are compared
// with body_reference.py, a single-precision evaluation of the same step
// written apart from the engine; the rest is worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <string>

#include "app/Kiln/cpp/physics/physics_body.h"
#include "app/Kiln/cpp/physics/steering_model.h"
#include "engine/framework/app_services.h"
#include "tests/game/physics/tile_fixture.h"

namespace {

using namespace kiln;
using physics_test::BuildTileFixture;

// Runs the test at a maximum frame rate and puts 60 back.
struct FrameRate {
    explicit FrameRate(int fps) { framework::SetMaxFPS(fps); }
    ~FrameRate() { framework::SetMaxFPS(60); }
};

struct Rig {
    explicit Rig(const std::vector<std::string>* picture = nullptr)
        : env(new PhysicsEnvironment()), it(new PhysicsTileInteractor(env.Get())), body(new PhysicsBody(env.Get()))
    {
        if (picture) {
            fixture = BuildTileFixture(*picture);
            env->SetTileWorld(fixture.world.Get());
        }
        it->SetSize(12, 24);
        body->SetPos(100, 200);
    }
    physics_test::TileFixture fixture;
    common::StrongHandle<PhysicsEnvironment> env;
    common::StrongHandle<PhysicsTileInteractor> it;
    common::StrongHandle<PhysicsBody> body;
};

f32 FromBits(const char* hex)
{
    const u32 b = u32(std::strtoul(hex, nullptr, 16));
    f32 f;
    std::memcpy(&f, &b, 4);
    return f;
}

struct Step {
    f32 x, y, vx, vy, water;
};

std::map<std::string, std::vector<Step>> ReferenceSteps()
{
    std::map<std::string, std::vector<Step>> out;
    FILE* p = popen("python3 " TEST_SOURCE_DIR "/tests/game/physics/body_reference.py", "r");
    if (!p) return out;
    char line[256];
    while (fgets(line, sizeof(line), p)) {
        char name[32], x[16], y[16], vx[16], vy[16], w[16];
        int k = 0;
        if (std::sscanf(line, "%31s %d %15s %15s %15s %15s %15s", name, &k, x, y, vx, vy, w) != 7) continue;
        out[name].push_back({FromBits(x), FromBits(y), FromBits(vx), FromBits(vy), FromBits(w)});
    }
    pclose(p);
    return out;
}

void ExpectSteps(const char* name, const std::vector<Step>& expected, Rig& r, const std::function<void()>& before = {})
{
    SCOPED_TRACE(name);
    ASSERT_FALSE(expected.empty());
    for (size_t k = 0; k < expected.size(); ++k) {
        if (before) before();
        r.body->Solve(r.it);
        const Step& e = expected[k];
        EXPECT_NEAR(r.body->GetPos().x, e.x, 1e-6) << "step " << k;
        EXPECT_NEAR(r.body->GetPos().y, e.y, 1e-6) << "step " << k;
        EXPECT_NEAR(r.body->GetVel().x, e.vx, 1e-6) << "step " << k;
        EXPECT_NEAR(r.body->GetVel().y, e.vy, 1e-6) << "step " << k;
        EXPECT_NEAR(r.body->GetWater(), e.water, 1e-6) << "step " << k;
    }
}

TEST(PhysicsBody, FullStepMatchesTheSinglePrecisionReference)
{
    auto ref = ReferenceSteps();
    {
        Rig r;
        ExpectSteps("fall at 60", ref["fall60"], r);
        // Gravity 0.3 a step less a little drag.
        EXPECT_LT(r.body->GetVel().y, -2.9f);
        EXPECT_GT(r.body->GetVel().y, -3.0f);
    }
    {
        FrameRate rate(30);
        Rig r;
        ExpectSteps("fall at 30", ref["fall30"], r);
    }
    {
        const std::vector<std::string> ground = {"........", "........", "........", "########"};
        Rig r(&ground);
        r.body->SetPos(100, 76.01f);
        r.body->SetVel(4, 0);
        ExpectSteps("grounded slide", ref["slide"], r);
        EXPECT_TRUE(r.it->IsCollidedGround());
    }
    const std::vector<std::string> pool(8, std::string(8, 'w'));
    {
        Rig r(&pool);
        ExpectSteps("under water", ref["water"], r);
    }
    {
        Rig r(&pool);
        r.body->SetWaterPhysicsEnable(false);
        ExpectSteps("water physics off", ref["waterOff"], r);
    }
    {
        Rig r;
        r.body->SetAntiGravityScale(1);
        EXPECT_EQ(r.body->GetAntiGravityStrength(), 0.3f);
        r.body->SetVel(1, 2);
        ExpectSteps("anti-gravity", ref["anti"], r);
    }
    {
        Rig r;
        r.body->OffsetGravity();
        ExpectSteps("offset gravity", ref["offset"], r);
    }
}

TEST(PhysicsBody, GravityOffsetAndGroundedFriction)
{
    Rig r;
    r.body->OffsetGravity();
    r.body->Solve(r.it);
    EXPECT_EQ(r.body->GetVel().y, 0.0f);
    EXPECT_EQ(r.body->GetPos().y, 200.0f);
    r.body->Solve(r.it);
    EXPECT_LT(r.body->GetVel().y, -0.29f);

    // On the ground a step keeps 0.7 of vx before drag: with the air friction
    // off, exactly 0.7.
    const std::vector<std::string> ground = {"........", "........", "########"};
    Rig g(&ground);
    g.body->SetAirFriction(0, 0);
    g.body->SetPos(100, 76.01f);
    g.body->Solve(g.it);  // lands: the contact counts from the next step
    ASSERT_TRUE(g.it->IsCollidedGround());
    g.body->SetVel(10, 0);
    g.body->Solve(g.it);
    EXPECT_FLOAT_EQ(g.body->GetVel().x, 7.0f);
    EXPECT_EQ(g.body->GetVel().y, 0.0f);  // the landing zeroes vy
    EXPECT_EQ(g.body->GetVelPrev().x, 10.0f);
}

TEST(PhysicsBody, WallsLandingAndKeptHorizontalVelocity)
{
    // A wall at x 96..128 beside the body.
    const std::vector<std::string> world = {"........", "..#.....", "########"};
    for (bool keep : {false, true}) {
        Rig r(&world);
        r.body->SetAirFriction(0, 0);
        r.it->SetResolveVelocityX(!keep);
        r.body->SetPos(88, 76.01f);
        r.body->SetVel(5, 0);
        r.body->Solve(r.it);
        EXPECT_TRUE((r.it->GetCollidedFlags() & PhysicsTileInteractor::kCollidedWallR));
        EXPECT_FLOAT_EQ(r.body->GetPos().x, 96.0f - 6.0f - 0.01f);
        EXPECT_EQ(r.body->GetVel().x, keep ? 5.0f : 0.0f) << keep;
    }
}

TEST(PhysicsBody, MinimalAndFixedBodies)
{
    // A minimal body pushed by (0, -0.3) each step falls like a drag-free
    // full body at 60 frames a second.
    {
        Rig r;
        r.body->SetAirFriction(0, 0);
        common::StrongHandle<PhysicsBodyMinimal> minimal(new PhysicsBodyMinimal(r.env.Get()));
        common::StrongHandle<PhysicsTileInteractor> it2(new PhysicsTileInteractor(r.env.Get()));
        minimal->SetPos(100, 200);
        for (int k = 0; k < 10; ++k) {
            minimal->AddForce(0, -0.3f);
            minimal->Solve(it2);
            r.body->Solve(r.it);
            EXPECT_EQ(minimal->GetPos().y, r.body->GetPos().y) << k;
            EXPECT_EQ(minimal->GetVel().y, r.body->GetVel().y) << k;
        }
    }
    // At 30 it gains 0.3 a step, the full body 0.6.
    {
        FrameRate rate(30);
        Rig r;
        r.body->SetAirFriction(0, 0);
        common::StrongHandle<PhysicsBodyMinimal> minimal(new PhysicsBodyMinimal(r.env.Get()));
        minimal->SetPos(100, 200);
        minimal->AddForce(0, -0.3f);
        minimal->Solve(r.it);
        EXPECT_FLOAT_EQ(minimal->GetVel().y, -0.3f);
        EXPECT_FLOAT_EQ(minimal->GetPos().y, 199.4f);
        r.body->Solve(r.it);
        EXPECT_FLOAT_EQ(r.body->GetVel().y, -0.6f);
        // Solve60FPS ignores the frame rate.
        minimal->AddForce(0, -0.3f);
        minimal->Solve60FPS(r.it);
        EXPECT_FLOAT_EQ(minimal->GetVel().y, -0.6f);
        EXPECT_FLOAT_EQ(minimal->GetPos().y, 198.8f);
    }
    // Minimal and fixed bodies keep mass 1 and no carried mass.
    Rig r;
    common::StrongHandle<PhysicsBodyFixed> fixed(new PhysicsBodyFixed(r.env.Get()));
    fixed->SetPos(5, 6);
    fixed->SetVel(3, 4);
    fixed->AddForce(1, 1);
    fixed->SetMass(7);
    fixed->SetCarryingMass(2);
    fixed->Solve(r.it);
    EXPECT_EQ(fixed->GetPos().x, 5);
    EXPECT_EQ(fixed->GetPos().y, 6);
    EXPECT_EQ(fixed->GetVel().x, 0);
    EXPECT_EQ(fixed->GetVel().y, 0);
    EXPECT_EQ(fixed->GetForce().x, 0);
    EXPECT_EQ(fixed->GetMass(), 1);
}

TEST(PhysicsBody, ForcesVelocityLimitAndMass)
{
    Rig r;
    PhysicsBody& b = *r.body;
    b.SetMass(2);
    b.SetCarryingMass(2);
    EXPECT_EQ(b.GetMass(), 4);
    b.AddAcc(1, -2);
    EXPECT_EQ(b.GetForce().x, 4);
    EXPECT_EQ(b.GetAcc().x, 1);
    EXPECT_EQ(b.GetAcc().y, -2);
    b.SetVel(3, 4);
    b.MaxVel(10);
    EXPECT_EQ(b.GetVel().x, 3);
    b.MaxVel(2.5f);
    EXPECT_FLOAT_EQ(b.GetVel().x, 1.5f);
    EXPECT_FLOAT_EQ(b.GetVel().y, 2.0f);
    b.SetVel(0, 0);
    b.MaxVel(0);
    EXPECT_EQ(b.GetVel().x, 0);
    b.SetGroundFriction(1, 0.5f);
    b.SetCarryingGroundFriction(0.25f, 0.25f);
    EXPECT_EQ(b.GetGroundFriction().x, 1.25f);
    EXPECT_EQ(b.GetGroundFriction().y, 0.75f);
    b.Reset();
    EXPECT_EQ(b.GetForce().x, 0);
    EXPECT_EQ(b.GetPos().x, 100);

    // A total mass that is not above 0 divides by 1: positions stay finite.
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    for (f32 mass : {0.0f, -1.0f, nan}) {
        Rig z;
        z.body->SetMass(mass);
        z.body->AddForce(1, 1);
        EXPECT_EQ(z.body->GetAcc().x, 1) << mass;
        for (int k = 0; k < 3; ++k) z.body->Solve(z.it);
        EXPECT_TRUE(std::isfinite(z.body->GetPos().x)) << mass;
        EXPECT_TRUE(std::isfinite(z.body->GetPos().y)) << mass;
    }
}

TEST(SteeringModel, StepsWorkedOutByHand)
{
    // No drag, angle 0: a force f changes the velocity by f / mass x dt and
    // moves the model by the new velocity x S x dt in the same step.
    {
        SteeringModel s;
        s.SetMass(2);
        s.AddWorldForceToLocal(4, 0);
        s.Solve(0.5f);
        EXPECT_EQ(s.GetVel().x, 1.0f);
        EXPECT_EQ(s.GetPos().x, 0.5f);
        EXPECT_EQ(s.GetAngle(), 0.0f);  // straight ahead never turns it
        EXPECT_EQ(s.GetLocalForce().x, 0.0f);
    }
    {
        FrameRate rate(30);
        SteeringModel s;
        s.AddWorldForceToLocal(4, 0);
        s.Solve(0.5f);
        EXPECT_EQ(s.GetVel().x, 2.0f);
        EXPECT_EQ(s.GetPos().x, 2.0f);
    }
    // A sideways local force of 1 with length 2 and inertia 1 adds dt to the
    // angular velocity; the angle moves by S x dt x that.
    {
        SteeringModel s;
        s.SetLength(2);
        s.AddWorldForceToLocal(0, 1);
        s.Solve(0.25f);
        EXPECT_EQ(s.GetAngularVel(), 0.25f);
        EXPECT_EQ(s.GetAngle(), 0.0625f);
    }
    // At pi/2 a world force (0, 1) is (1, 0) in the model's frame.
    {
        SteeringModel s;
        s.SetAngle(std::numbers::pi_v<f32> / 2);
        s.AddWorldForceToLocal(0, 1);
        EXPECT_NEAR(s.GetLocalForce().x, 1.0f, 1e-6f);
        EXPECT_NEAR(s.GetLocalForce().y, 0.0f, 1e-6f);
        EXPECT_NEAR(s.GetWorldForce().x, 0.0f, 1e-6f);
        EXPECT_NEAR(s.GetWorldForce().y, 1.0f, 1e-6f);
    }
    // At rest (speed and turn at most 1e-6): no drag at all.
    {
        SteeringModel s;
        s.SetPosDragCoeff(100);
        s.SetAngleDragCoeff(100);
        s.SetVel(1e-7f, 0);
        s.SetAngularVel(1e-6f);
        s.Solve(1);
        EXPECT_EQ(s.GetVel().x, 1e-7f);
        EXPECT_EQ(s.GetAngularVel(), 1e-6f);
    }
    // Quadratic drag against the motion: speed 10, area 2, coefficient 1:
    // force -(10 x k x 10 x 2) along x.
    {
        SteeringModel s;
        s.SetWidth(2);
        s.SetPosDragCoeff(1);
        s.SetVel(10, 0);
        s.Solve(1);
        const f32 h = 10.0f * SteeringModel::kDrag * 10.0f * 2.0f;
        EXPECT_EQ(s.GetVel().x, 10.0f + -h);
        EXPECT_EQ(s.GetVel().y, 0.0f);
    }
    // Angular drag opposes the turn.
    {
        SteeringModel s;
        s.SetAngleDragCoeff(1);
        s.SetAngularVel(-2);
        s.Solve(1);
        EXPECT_EQ(s.GetAngularVel(), -2.0f + 2.0f * SteeringModel::kDrag * 2.0f);
    }
    // Reset keeps position and heading.
    {
        SteeringModel s;
        s.SetPos(3, 4);
        s.SetAngle(1);
        s.SetVel(5, 5);
        s.SetAngularVel(2);
        s.AddWorldForceToLocal(1, 1);
        s.Reset();
        EXPECT_EQ(s.GetPos().x, 3);
        EXPECT_EQ(s.GetAngle(), 1);
        EXPECT_EQ(s.GetVel().x, 0);
        EXPECT_EQ(s.GetAngularVel(), 0);
        EXPECT_EQ(s.GetWorldForce().x, 0);
    }
    // A mass or inertia of 0 (or NaN) divides by 1.
    for (f32 bad : {0.0f, std::numeric_limits<f32>::quiet_NaN()}) {
        SteeringModel s;
        s.SetMass(bad);
        s.SetInertia(bad);
        s.AddWorldForceToLocal(1, 1);
        s.Solve(1);
        EXPECT_EQ(s.GetVel().x, 1.0f);
        EXPECT_EQ(s.GetAngularVel(), 0.5f);
    }
}

}  // namespace
