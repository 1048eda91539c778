/*
 * Integrates a 2D body steered by forces: AddWorldForceToLocal accumulates forces in the body
 * frame, and Solve applies quadratic drag against the body-frame velocity and the spin. It then
 * turns the total force to world axes, updates both velocities, moves position and angle, and
 * clears the force. Callers add forces between Solve calls.
 */
#include "app/Kiln/cpp/physics/steering_model.h"

#include <cmath>

#include "engine/framework/app_services.h"

namespace kiln {

namespace {

// R(angle) applied to (x, y); the vector as it is at an angle of exactly 0.
Float4 Rotate(f32 x, f32 y, f32 angle)
{
    if (angle == 0.0f) return {x, y, 0, 0};
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    return {f32(double(x) * c - double(y) * s), f32(double(x) * s + double(y) * c), 0, 0};
}

f32 Divisor(f32 v) { return v > 0.0f ? v : 1.0f; }

}  // namespace

void SteeringModel::Reset()
{
    m_vel = {};
    m_angularVel = 0;
    m_localForce = {};
}

void SteeringModel::AddWorldForceToLocal(f32 x, f32 y)
{
    const Float4 local = Rotate(x, y, -m_angle);
    m_localForce.x += local.x;
    m_localForce.y += local.y;
}

Float4 SteeringModel::GetWorldForce() const { return Rotate(m_localForce.x, m_localForce.y, m_angle); }

void SteeringModel::Solve(f32 dt)
{
    const f32 scale = framework::GetFrameStepScale();
    const f32 area = m_width * m_length;
    const f32 mass = Divisor(m_mass), inertia = Divisor(m_inertia);

    const Float4 v = Rotate(m_vel.x, m_vel.y, -m_angle);
    const f32 speed = std::sqrt(v.x * v.x + v.y * v.y);
    if (speed > 0.000001f) {
        // Drag magnitude is kDrag times speed squared times area, pointing against the velocity;
        // for example, speed 10 and area 2 give h ≈ 0.238 before m_posDrag scales it.
        const f32 h = speed * kDrag * speed * area;
        m_localForce.x += m_posDrag * (-(v.x / speed) * h);
        m_localForce.y += m_posDrag * (-(v.y / speed) * h);
    }
    f32 torqueDrag = 0;
    if (std::fabs(m_angularVel) > 0.000001f) {
        const f32 b = m_angleDrag * (m_angularVel * kDrag * m_angularVel * area);
        // The angular drag always opposes the current spin.
        torqueDrag = m_angularVel > 0.0f ? -b : b;
    }
    const Float4 world = Rotate(m_localForce.x, m_localForce.y, m_angle);
    m_vel.x += world.x / mass * dt;
    m_vel.y += world.y / mass * dt;
    m_angularVel += (m_length * 0.5f * m_localForce.y - m_localForce.x * 0.0f + torqueDrag) / inertia * dt;
    const f32 t = scale * dt;
    m_pos.x += m_vel.x * t;
    m_pos.y += m_vel.y * t;
    // The force is cleared after use, so each step starts from zero force.
    m_localForce = {};
    m_angle += t * m_angularVel;
}

}  // namespace kiln
