/*
 * Advances physics bodies one frame at a time. The full body's Solve first turns gravity,
 * anti-gravity and the gathered force into velocity, then damps it by ground, water and air
 * factors. The shared Move then sweeps velocity × S through a tile interactor, takes the swept
 * position, turns the swept displacement back into velocity by F and clears the force. Force must
 * therefore be gathered (AddForce, AddAcc, OffsetGravity) between one Solve and the next.
 */
#include "app/Kiln/cpp/physics/physics_body.h"

#include <algorithm>
#include <cmath>

#include "engine/framework/app_services.h"
#include "script/gmBind.h"

namespace kiln {

f32 PhysicsBodyInterface::MassDivisor() const
{
    const f32 m = GetMass();
    // A NaN mass fails the comparison as well, so it also divides as 1.
    return m > 0.0f ? m : 1.0f;
}

void PhysicsBodyInterface::MaxVel(f32 max)
{
    const f32 lengthSq = m_vel.x * m_vel.x + m_vel.y * m_vel.y;
    // Written as a negated comparison so a NaN length also leaves the velocity alone.
    if (!(lengthSq > max * max)) return;
    const f32 scale = max / std::sqrt(lengthSq);
    m_vel.x *= scale;
    m_vel.y *= scale;
}

void PhysicsBodyInterface::AddAcc(f32 x, f32 y)
{
    const f32 m = GetMass();
    m_force.x += m * x;
    m_force.y += m * y;
}

Float4 PhysicsBodyInterface::GetAcc() const
{
    const f32 m = MassDivisor();
    return {m_force.x / m, m_force.y / m, 0, 0};
}

void PhysicsBodyInterface::Move(PhysicsTileInteractor& interactor, f32 scale, f32 backScale)
{
    // r refers to the interactor's own result, which the next Sweep on that interactor overwrites.
    const PhysicsTileInteractor::SweepResult& r = interactor.Sweep(m_pos, {m_vel.x * scale, m_vel.y * scale, 0, 0});
    m_pos = r.position;
    m_vel = {r.displacement.x * backScale, r.displacement.y * backScale, 0, 0};
    // Clearing here makes each step use only the force gathered since the previous one.
    m_force = {};
}

// --- the full body ------------------------------------------------------------------------

void PhysicsBody::SetAntiGravityScale(f32 scale)
{
    // Gravity strength is sampled now; a later SetGravityStrength does not change the stored
    // value.
    m_antiGravity = (m_environment ? m_environment->GetGravityStrength() : 0.0f) * scale;
}

Float4 PhysicsBody::GetGroundFriction() const
{
    return {m_groundFriction.x + m_carryingGroundFriction.x, m_groundFriction.y + m_carryingGroundFriction.y, 0, 0};
}

void PhysicsBodyInterface::OffsetGravity()
{
    if (!m_environment) return;
    const f32 g = m_environment->GetGravityStrength();
    const Float4& n = m_environment->GetGravityNormal();
    const f32 s = framework::GetFrameStepScale();
    const f32 m = GetMass();
    // Solve adds force / mass, which here is -s·g·n, so for a total mass above 0 it cancels the
    // s·g·n gravity term exactly.
    m_force.x -= g * n.x * s * m;
    m_force.y -= g * n.y * s * m;
}

void PhysicsBody::Solve(common::StrongHandle<PhysicsTileInteractor> interactor)
{
    if (!interactor || !m_environment) return;
    PhysicsTileInteractor& it = *interactor;
    const f32 s = framework::GetFrameStepScale();
    const f32 frameRate = framework::GetFrameRateFactor();
    const f32 m = MassDivisor();
    const Float4& n = m_environment->GetGravityNormal();
    const f32 g = m_environment->GetGravityStrength();
    const f32 a = m_antiGravity;

    // The velocity before this step's changes, for GetVelPrev.
    m_velPrev = m_vel;
    m_vel.x += s * g * n.x + m_force.x / m - s * a * n.x;
    m_vel.y += s * g * n.y + m_force.y / m - s * a * n.y;

    f32 kx = m, ky = m;
    if (it.IsCollidedGround()) {
        // The gravity component pressing into the ground, times mass: normal (0,-1), g 0.3 and m 1
        // give 0.3, so kx = 1 - 1 × 0.3 = 0.7 and vx is multiplied by 0.7.
        const f32 load = -(n.y * g) * m;
        kx = m - (m_groundFriction.x + m_carryingGroundFriction.x) * load;
    }

    const f32 w = it.CalcWater(m_pos);
    // Doubles the level and caps it at 1: w 0.25 gives 0.5, any w from 0.5 up gives 1.
    const f32 water = 2.0f * std::min(w, 0.5f);
    m_waterPrev = m_water;
    m_water = water;
    const f32 immersion = m_waterPhysics ? water : 0.0f;

    // Pushes along +y rather than against the gravity normal, and is scaled by immersion, so it is
    // 0 out of water.
    m_vel.y += g / 0.3f * 0.28f * immersion * s;

    // Grows with speed squared: v (4,0) out of water gives 16 × 0.5 × 0.0001 = 0.0008, and a box
    // 32 wide takes it off kx unscaled.
    const f32 drag = (m_vel.x * m_vel.x + m_vel.y * m_vel.y) * (350.0f * immersion + 0.5f) * 0.0001f;
    kx -= m_airFriction.x * drag * (it.GetSize().x / 32.0f);
    ky -= m_airFriction.y * drag * (it.GetSize().y / 32.0f);

    // Clamped at 0 so heavy drag or friction stops the body instead of reversing it.
    f32 fx = std::max(kx, 0.0f) / m, fy = std::max(ky, 0.0f) / m;
    // When S exceeds 1 the body steps less often; squaring applies the per-1/60 s factor twice,
    // e.g. 0.9 becomes 0.81 at S = 2.
    if (s > 1.0f) {
        fx = fx * fx;
        fy = fy * fy;
    }
    m_vel.x *= fx;
    m_vel.y *= fy;

    Move(it, s, frameRate);
}

// --- the minimal and fixed bodies -------------------------------------------------------------

void PhysicsBodyMinimal::Solve(common::StrongHandle<PhysicsTileInteractor> interactor)
{
    if (!interactor) return;
    // The force is taken as a velocity change directly: no mass division and no S scaling.
    m_vel.x += m_force.x;
    m_vel.y += m_force.y;
    Move(*interactor, framework::GetFrameStepScale(), framework::GetFrameRateFactor());
}

void PhysicsBodyMinimal::Solve60FPS(common::StrongHandle<PhysicsTileInteractor> interactor)
{
    if (!interactor) return;
    m_vel.x += m_force.x;
    m_vel.y += m_force.y;
    // Scale and back-scale of 1 make the displacement equal the velocity whatever the frame rate.
    Move(*interactor, 1.0f, 1.0f);
}

void PhysicsBodyFixed::Solve(common::StrongHandle<PhysicsTileInteractor>)
{
    m_vel = {};
    m_force = {};
}

// --- script values ---------------------------------------------------------------------------

PhysicsBodyInterface* GetPhysicsBodyFromVariable(const gmMachine* machine, const gmVariable& value)
{
    // Each body type is tried in turn; the first match on this machine is returned.
    if (PhysicsBody* b = StrongWrapper<PhysicsBody>::FromVariable(machine, value)) return b;
    if (PhysicsBodyMinimal* b = StrongWrapper<PhysicsBodyMinimal>::FromVariable(machine, value)) return b;
    return StrongWrapper<PhysicsBodyFixed>::FromVariable(machine, value);
}

}  // namespace kiln
