// A small rigid body for steered things: position, heading angle, linear
// and angular velocity, mass and inertia, and a width x length outline whose
// area scales quadratic drag on both motions. Forces come in world
// coordinates and are kept in the model's own frame until the next Solve.
// It does not touch the tile world.
//
// Rotations take sine and cosine in double of the float angle and skip the
// turn at an angle of exactly 0. A mass or inertia that is not above 0
// counts as 1.
#pragma once
#include "app/Kiln/cpp/tiles/tile_world_base.h"

namespace kiln {

class SteeringModel : public common::StrongHandledObject<SteeringModel> {
public:
    // The quadratic drag constant.
    static constexpr f32 kDrag = 0.00118845f;

    SteeringModel() = default;

    void SetPos(f32 x, f32 y) { m_pos = {x, y, 0, 0}; }
    void SetVel(f32 x, f32 y) { m_vel = {x, y, 0, 0}; }
    void SetPosDragCoeff(f32 c) { m_posDrag = c; }
    void SetMass(f32 m) { m_mass = m; }
    void SetAngle(f32 a) { m_angle = a; }
    void SetAngularVel(f32 w) { m_angularVel = w; }
    void SetAngleDragCoeff(f32 c) { m_angleDrag = c; }
    void SetInertia(f32 i) { m_inertia = i; }
    void SetWidth(f32 w) { m_width = w; }
    void SetLength(f32 l) { m_length = l; }
    const Float4& GetPos() const { return m_pos; }
    const Float4& GetVel() const { return m_vel; }
    f32 GetAngle() const { return m_angle; }
    f32 GetAngularVel() const { return m_angularVel; }
    f32 GetWidth() const { return m_width; }
    f32 GetLength() const { return m_length; }
    const Float4& GetLocalForce() const { return m_localForce; }

    // Velocity, angular velocity and local force 0; position and angle stay.
    void Reset();
    // local force += the world force turned into the model's frame.
    void AddWorldForceToLocal(f32 x, f32 y);
    // The local force turned into world coordinates.
    Float4 GetWorldForce() const;
    // One semi-implicit step: velocities change by dt, position and angle
    // advance by (frame-step scale x dt) with the new velocities.
    void Solve(f32 dt);

private:
    Float4 m_pos;
    Float4 m_vel;
    f32 m_posDrag = 0;
    f32 m_mass = 1;
    f32 m_angle = 0;
    f32 m_angularVel = 0;
    f32 m_angleDrag = 0;
    f32 m_inertia = 1;
    Float4 m_localForce;
    f32 m_width = 1;
    f32 m_length = 1;
};

}  // namespace kiln
