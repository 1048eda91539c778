// A fixed-capacity pool of 2-D particles. Bursts are emitted into a rectangle,
// advanced once a frame and drawn in one call as quads of vertex format 30;
// every particle draws its start values from the emitter's properties spread by
// variances, and the random draws come from a per-emitter counter, so the same
// calls give the same particles.
#pragma once
#include <vector>

#include "engine/common/handle.h"
#include "engine/common/native_memory.h"
#include "engine/core/v4.h"

class gmMachine;
class gmTableObject;

namespace kiln {

class ParticleEmitter {
public:
    // Vertex format 30: twelve floats.
    struct ParticleVertex {
        f32 centre[2];
        f32 corner[2];
        f32 scale[2];
        f32 rotation;
        f32 reserved;
        f32 colour[4];
    };
    static_assert(sizeof(ParticleVertex) == 48, "vertex format 30 is 48 bytes");

    struct Particle {
        math::v4 position;
        math::v4 velocity;
        f32 rotation = 0.0f;
        f32 rotationVelocity = 0.0f;
        math::v4 scaleStart;
        math::v4 scaleEnd;
        f32 age = 1.0f;
        f32 life = 1.0f;
        math::v4 colourStart;
        math::v4 colourEnd;
        f32 alphaStart = 0.0f;
        f32 alphaEnd = 0.0f;
        f32 chargeStart[2] = {0, 0};
        f32 chargeGoal[2] = {0, 0};
    };

    static constexpr i32 kVertexFormat = 30;
    // Slot indices are 16-bit.
    static constexpr i32 kMaxCapacity = 65536;
    static constexpr i32 kNoSlot = -1;

    ParticleEmitter() = default;
    virtual ~ParticleEmitter() = default;

    virtual void Init(gmMachine* machine, gmTableObject* table);
    // A null table counts as an empty one: position and area (0, 0).
    virtual void Emit(i32 count, gmMachine* machine, gmTableObject* table);
    virtual void Update(f32 dt, gmMachine* machine, gmTableObject* table);

    // Sizes the pool once; the capacity is held to 0..65536. The pool's
    // memory is charged to the native ledger (native_memory.h).
    void Reserve(i32 capacity);
    void Draw();
    // A null table changes nothing; an absent or non-string blend key keeps
    // that blend setting.
    void SetPropertiesFromTable(gmMachine* machine, gmTableObject* table);
    i32 AllocateSlot();
    void InitParticle(i32 slot, f32 x, f32 y, f32 width, f32 height);
    // The five integration steps of one particle.
    void Integrate(Particle& p, f32 dt) const;

    i32 GetCapacity() const { return static_cast<i32>(m_particles.size()); }
    i32 GetUsedSlots() const { return m_usedSlots; }
    i32 GetRenderedCount() const { return m_renderedCount; }
    Particle& GetParticle(i32 slot) { return m_particles[static_cast<size_t>(slot)]; }
    const std::vector<ParticleVertex>& GetVertices() const { return m_vertices; }

    // Properties, read and written directly by the script bindings.
    f32 m_speed = 150.0f;
    f32 m_speedVariance = 0.1f;
    f32 m_speedDamping = 1.0f;
    f32 m_angle = 0.0f;
    f32 m_angleVariance = 1.0f;
    math::v4 m_acceleration;
    f32 m_lifeSpan = 0.5f;
    f32 m_lifeSpanVariance = 0.1f;
    f32 m_rotationStart = 0.0f;
    f32 m_rotationStartVariance = 0.1f;
    f32 m_rotationVelocity = 1.0f;
    f32 m_rotationVelocityVariance = 0.1f;
    f32 m_rotationAcceleration = 0.0f;
    f32 m_rotationDamping = 1.0f;
    math::v4 m_scaleStart{20.0f, 20.0f, 0.0f, 0.0f};
    math::v4 m_scaleEnd;
    f32 m_scaleStartVariance = 0.0f;
    f32 m_scaleEndVariance = 0.0f;
    math::v4 m_colourStart{1.0f, 0.0f, 0.0f, 0.0f};
    math::v4 m_colourEnd{0.0f, 0.0f, 1.0f, 0.0f};
    math::v4 m_colourStartVariance;
    math::v4 m_colourEndVariance;
    f32 m_alphaStart = 1.0f;
    f32 m_alphaEnd = 0.0f;
    f32 m_alphaStartVariance = 0.0f;
    f32 m_alphaEndVariance = 0.0f;
    i32 m_blendSource = 4;
    i32 m_blendDestination = 5;
    i32 m_blendEquation = 1;

private:
    f32 NextUnit();

    i32 m_renderedCount = 0;
    std::vector<u16> m_freeSlots;
    i32 m_usedSlots = 0;
    std::vector<Particle> m_particles;
    std::vector<ParticleVertex> m_vertices;
    i32 m_noiseCounter = 0;
    common::NativeCharge m_charge;  // the particles, vertices and free slots
};

// The emitter as scripts hold it.
class ParticleEmitterBasic : public ParticleEmitter, public common::StrongHandledObject<ParticleEmitterBasic> {
public:
    void Emit(i32 count, gmMachine* machine, gmTableObject* table) override {
        ParticleEmitter::Emit(count, machine, table);
    }
    void Update(f32 dt, gmMachine* machine, gmTableObject* table) override {
        ParticleEmitter::Update(dt, machine, table);
    }
};

// The charge effect: particles emitted as by Emit that travel from where they
// were born to the goal, arriving when their life ends. A null table reads as
// zeros; a negative count emits nothing.
void EmitChargeParticles(ParticleEmitter& emitter, gmMachine* machine, gmTableObject* table, i32 count);
void UpdateChargeParticles(ParticleEmitter& emitter, f32 dt);

}  // namespace kiln
