// Physics bodies: the moving point of a game object (position, velocity and
// the force gathered since the last step), advanced once a frame through a
// tile interactor's sweep. Three kinds share one interface: the full body
// (gravity, anti-gravity, buoyancy, ground friction, air drag that grows in
// water, carried mass), the minimal body (a force taken as a velocity change
// and nothing else) and the fixed body (never moves).
//
// Velocities are world units per 1/60 s. A step scales them by S (the
// frame-step scale, 60 / maximum frame rate) into displacements and turns
// the swept displacement back into a velocity by F (maximum rate / 60).
//
// Every quantity is single precision, computed in the order the steps give;
// the build keeps that order (no contraction, no fast-math). A total mass
// (mass + carrying mass) that is not above 0 counts as 1 wherever it divides.
#pragma once
#include "app/Kiln/cpp/physics/physics_tile_interactor.h"

class gmMachine;
struct gmVariable;

namespace kiln {

class PhysicsBodyInterface : public common::StrongHandledObject<PhysicsBodyInterface> {
public:
    explicit PhysicsBodyInterface(PhysicsEnvironment* environment) : m_environment(environment) {}
    ~PhysicsBodyInterface() override = default;

    virtual void SetMass(f32 mass) { m_mass = mass; }
    virtual void SetCarryingMass(f32 mass) { m_carryingMass = mass; }
    // One step against the interactor.
    virtual void Solve(common::StrongHandle<PhysicsTileInteractor> interactor) = 0;
    virtual void SetAntiGravityScale(f32) {}
    // Anti-gravity strength; only the full body keeps one.
    virtual void SetAntiGravityStrength(f32) {}

    PhysicsEnvironment* GetEnvironment() const { return m_environment.Get(); }
    const Float4& GetPos() const { return m_pos; }
    void SetPos(f32 x, f32 y) { m_pos = {x, y, 0, 0}; }
    void AddPos(f32 x, f32 y)
    {
        m_pos.x += x;
        m_pos.y += y;
    }
    const Float4& GetVel() const { return m_vel; }
    void SetVel(f32 x, f32 y) { m_vel = {x, y, 0, 0}; }
    void SetVelX(f32 x) { m_vel.x = x; }
    void SetVelY(f32 y) { m_vel.y = y; }
    void AddVel(f32 x, f32 y)
    {
        m_vel.x += x;
        m_vel.y += y;
    }
    void MulVel(f32 x, f32 y)
    {
        m_vel.x *= x;
        m_vel.y *= y;
    }
    // Scales the velocity down to length max when it is longer.
    void MaxVel(f32 max);
    const Float4& GetForce() const { return m_force; }
    void SetForce(f32 x, f32 y) { m_force = {x, y, 0, 0}; }
    void AddForce(f32 x, f32 y)
    {
        m_force.x += x;
        m_force.y += y;
    }
    // force += total mass x a.
    void AddAcc(f32 x, f32 y);
    // force / total mass.
    Float4 GetAcc() const;
    // Mass + carrying mass.
    f32 GetMass() const { return m_mass + m_carryingMass; }
    f32 GetOwnMass() const { return m_mass; }
    f32 GetCarryingMass() const { return m_carryingMass; }
    // Subtracts the next step's gravity (environment, total mass) from the
    // force in advance.
    void OffsetGravity();
    // Velocity and force 0; the position stays.
    void Reset()
    {
        m_vel = {};
        m_force = {};
    }

protected:
    // The total mass as a divisor: 1 when it is not above 0 (or not a number).
    f32 MassDivisor() const;
    // Sweeps the displacement (velocity x scale) and takes the result: the
    // new position, and the swept displacement times backScale as velocity.
    void Move(PhysicsTileInteractor& interactor, f32 scale, f32 backScale);

    common::StrongHandle<PhysicsEnvironment> m_environment;
    Float4 m_pos;
    Float4 m_vel;
    Float4 m_force;
    f32 m_mass = 1.0f;
    f32 m_carryingMass = 0.0f;
};

class PhysicsBody : public PhysicsBodyInterface {
public:
    explicit PhysicsBody(PhysicsEnvironment* environment) : PhysicsBodyInterface(environment) {}

    void Solve(common::StrongHandle<PhysicsTileInteractor> interactor) override;
    // Anti-gravity strength = the environment's gravity strength now x scale.
    void SetAntiGravityScale(f32 scale) override;
    void SetAntiGravityStrength(f32 strength) override { m_antiGravity = strength; }
    f32 GetAntiGravityStrength() const { return m_antiGravity; }

    void SetGroundFriction(f32 x, f32 y) { m_groundFriction = {x, y, 0, 0}; }
    void SetCarryingGroundFriction(f32 x, f32 y) { m_carryingGroundFriction = {x, y, 0, 0}; }
    void SetAirFriction(f32 x, f32 y) { m_airFriction = {x, y, 0, 0}; }
    // Ground friction + carrying ground friction.
    Float4 GetGroundFriction() const;
    const Float4& GetAirFriction() const { return m_airFriction; }
    const Float4& GetVelPrev() const { return m_velPrev; }
    f32 GetWater() const { return m_water; }
    f32 GetWaterPrev() const { return m_waterPrev; }
    void SetWaterPhysicsEnable(bool on) { m_waterPhysics = on; }
    bool IsWaterPhysicsEnabled() const { return m_waterPhysics; }

private:
    Float4 m_velPrev;
    Float4 m_groundFriction{1, 1, 0, 0};
    Float4 m_carryingGroundFriction;
    Float4 m_airFriction{1, 1, 0, 0};
    f32 m_water = 0;
    f32 m_waterPrev = 0;
    f32 m_antiGravity = 0;
    bool m_waterPhysics = true;
};

class PhysicsBodyMinimal : public PhysicsBodyInterface {
public:
    explicit PhysicsBodyMinimal(PhysicsEnvironment* environment) : PhysicsBodyInterface(environment) {}

    void SetMass(f32) override {}
    void SetCarryingMass(f32) override {}
    void Solve(common::StrongHandle<PhysicsTileInteractor> interactor) override;
    // The same step without frame-rate scaling.
    void Solve60FPS(common::StrongHandle<PhysicsTileInteractor> interactor);
};

class PhysicsBodyFixed : public PhysicsBodyInterface {
public:
    explicit PhysicsBodyFixed(PhysicsEnvironment* environment) : PhysicsBodyInterface(environment) {}

    void SetMass(f32) override {}
    void SetCarryingMass(f32) override {}
    // Velocity and force 0; the body stays and the interactor is not used.
    void Solve(common::StrongHandle<PhysicsTileInteractor> interactor) override;
};

// The body of a script value holding a PhysicsBody, PhysicsBodyMinimal or
// PhysicsBodyFixed on this machine, else null.
PhysicsBodyInterface* GetPhysicsBodyFromVariable(const gmMachine* machine, const gmVariable& value);

}  // namespace kiln
