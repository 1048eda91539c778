/*
 * Runs a pool of 2-D particles for scripts. Reserve sizes the particle, vertex and free-slot
 * arrays. Emit and EmitChargeParticles take slots through AllocateSlot and fill them with
 * InitParticle, which spreads the emitter's property fields by draws from NextUnit. Update, or
 * UpdateChargeParticles, advances every slot below m_usedSlots through Integrate. Draw writes one
 * quad per living particle and, in the same pass, rebuilds the free list from the dead ones, so a
 * slot freed by age can be reused only after a Draw.
 */
#include "app/Kiln/cpp/particles/particle_emitter.h"

#include <algorithm>
#include <cmath>

#include "app/Kiln/cpp/effects/effect_noise.h"
#include "engine/gfx/gfx_device_context.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_display/render_state_enums.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"

namespace kiln {
namespace {

constexpr f32 kPi = 3.1415927f;

// Spreads of a unit draw u.
f32 Centred(f32 base, f32 variance, f32 u) { return base + (u - 0.5f) * variance; }
// Scales base by a factor running from 1 - variance at u = 0 up to 1 at u = 1; base 150, variance
// 0.1 and u = 0.5 give 150 * 0.95 = 142.5.
f32 Fraction(f32 base, f32 variance, f32 u) { return base * (u * variance + (1.0f - variance)); }
// Offsets base by up to pi times variance either way; u = 0.25 with variance 1 turns base 0 into
// -pi/2.
f32 AngleSpread(f32 base, f32 variance, f32 u) { return base + (u * 2.0f * kPi - kPi) * variance; }

// A null table gives a default gmVariable, which the converters below read as zero.
gmVariable Field(gmMachine* machine, gmTableObject* table, const char* name) {
    return table ? table->GetByName(machine, name) : gmVariable();
}

// Ints are widened, a vector counts as its x component, and any other type gives 0.
f32 NumberOf(const gmVariable& v) {
    if (v.m_type == GM_FLOAT) return v.m_float;
    if (v.m_type == GM_INT) return static_cast<f32>(v.m_int);
    if (v.m_type == GM_VEC3) {
        f32 x, y, z;
        v.GetVector(x, y, z);
        return x;
    }
    return 0.0f;
}

// A vector gives its components; a number v gives v in each; anything else 0.
math::v4 VectorOf(const gmVariable& v) {
    math::v4 r;
    v.AsVector3(r.x, r.y, r.z);
    return r;
}
// Zeroing z keeps a script vector's z out of positions, areas, acceleration and scale.
math::v4 PairOf(const gmVariable& v) {
    math::v4 r = VectorOf(v);
    r.z = 0.0f;
    return r;
}

// Only all three below 0 turns black, only all three above 1 white.
void LimitColour(math::v4& c) {
    // A mixed colour such as (-0.2, 0.5, 1.3) is left unchanged, so single channels may stay
    // outside 0..1.
    if (c.x < 0.0f && c.y < 0.0f && c.z < 0.0f)
        c.x = c.y = c.z = 0.0f;
    else if (c.x > 1.0f && c.y > 1.0f && c.z > 1.0f)
        c.x = c.y = c.z = 1.0f;
}

}  // namespace

// Draws come from NextEffectNoiseUnit with this emitter's own m_noiseCounter, so emitters given
// the same calls in the same order produce the same particles.
f32 ParticleEmitter::NextUnit() { return NextEffectNoiseUnit(m_noiseCounter); }

void ParticleEmitter::Init(gmMachine*, gmTableObject*) {}

void ParticleEmitter::Reserve(i32 capacity) {
    // The clamp maps -5 to 0 and 100000 to 65536, whose slots 0..65535 fit the u16 free-slot
    // entries; resetting m_usedSlots discards particles already emitted.
    const size_t n = static_cast<size_t>(std::clamp(capacity, 0, kMaxCapacity));
    m_usedSlots = 0;
    m_particles.resize(n);
    m_vertices.resize(4 * n, ParticleVertex{});
    // Vertex 4k + c gets corner c here once, so Draw never rewrites corners.
    static constexpr f32 kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (size_t i = 0; i < m_vertices.size(); ++i) {
        m_vertices[i].corner[0] = kCorners[i & 3][0];
        m_vertices[i].corner[1] = kCorners[i & 3][1];
    }
    m_freeSlots.reserve(n);
    m_charge.Set(common::CapacityBytes(m_particles, m_vertices, m_freeSlots));
}

// Reuses the most recently freed slot first, then the next never-used index, and gives kNoSlot
// once both run out. m_usedSlots is a high-water mark that nothing here lowers.
i32 ParticleEmitter::AllocateSlot() {
    if (!m_freeSlots.empty()) {
        const i32 slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        return slot;
    }
    if (m_usedSlots < GetCapacity()) return m_usedSlots++;
    return kNoSlot;
}

void ParticleEmitter::Emit(i32 count, gmMachine* machine, gmTableObject* table) {
    const math::v4 position = PairOf(Field(machine, table, "pos"));
    const math::v4 area = PairOf(Field(machine, table, "dimen"));
    for (i32 i = 0; i < count; ++i) {
        const i32 slot = AllocateSlot();
        // Once no slot is left none comes free before the next Draw.
        if (slot == kNoSlot) break;
        InitParticle(slot, position.x, position.y, area.x, area.y);
    }
}

// The slot must come from AllocateSlot. Each call takes 17 draws in a fixed order (position 2,
// speed, direction, colours 3 + 3, alpha 2, life, rotation, rotation velocity, scale 2), so
// reordering them changes every later particle.
void ParticleEmitter::InitParticle(i32 slot, f32 x, f32 y, f32 width, f32 height) {
    Particle& p = m_particles[static_cast<size_t>(slot)];
    // Draws taken together: the first component uses the last one.
    f32 d1 = NextUnit(), d2 = NextUnit();
    // d2 goes to x and d1 to y, each spread over the rectangle centred on (x, y): width 10 and d2
    // = 0.9 put the particle 4 units right of centre.
    p.position.x = x + (d2 - 0.5f) * width;
    p.position.y = y + (d1 - 0.5f) * height;

    const f32 speed = Fraction(m_speed, m_speedVariance, NextUnit());
    const f32 direction = AngleSpread(m_angle, m_angleVariance, NextUnit());
    p.velocity.x = std::cos(direction) * speed;
    p.velocity.y = std::sin(direction) * speed;

    // Draws are taken blue, green, red, so the first of the three spreads blue.
    auto spreadColour = [this](const math::v4& base, const math::v4& variance) {
        const f32 b = NextUnit(), g = NextUnit(), r = NextUnit();
        math::v4 c{Centred(base.x, variance.x, r), Centred(base.y, variance.y, g), Centred(base.z, variance.z, b),
                   0.0f};
        LimitColour(c);
        return c;
    };
    p.colourStart = spreadColour(m_colourStart, m_colourStartVariance);
    p.colourEnd = spreadColour(m_colourEnd, m_colourEndVariance);

    p.alphaStart = Fraction(m_alphaStart, m_alphaStartVariance, NextUnit());
    p.alphaEnd = Fraction(m_alphaEnd, m_alphaEndVariance, NextUnit());
    p.age = 0.0f;
    p.life = Fraction(m_lifeSpan, m_lifeSpanVariance, NextUnit());
    p.rotation = AngleSpread(m_rotationStart, m_rotationStartVariance, NextUnit());
    p.rotationVelocity = AngleSpread(m_rotationVelocity, m_rotationVelocityVariance, NextUnit());

    // The same factor as Fraction, shared by both axes so a particle keeps the aspect of
    // m_scaleStart or m_scaleEnd.
    f32 k = NextUnit() * m_scaleStartVariance + (1.0f - m_scaleStartVariance);
    p.scaleStart = {m_scaleStart.x * k, m_scaleStart.y * k, 0.0f, 0.0f};
    k = NextUnit() * m_scaleEndVariance + (1.0f - m_scaleEndVariance);
    p.scaleEnd = {m_scaleEnd.x * k, m_scaleEnd.y * k, 0.0f, 0.0f};
}

// Damping multiplies velocity once per call, whatever dt is; velocity changes before position, so
// the new velocity moves the particle in this same step.
void ParticleEmitter::Integrate(Particle& p, f32 dt) const {
    p.age += dt;
    p.velocity.x = p.velocity.x * m_speedDamping + m_acceleration.x * dt;
    p.velocity.y = p.velocity.y * m_speedDamping + m_acceleration.y * dt;
    p.rotationVelocity = m_rotationAcceleration * dt + p.rotationVelocity * m_rotationDamping;
    p.position.x += p.velocity.x * dt;
    p.position.y += p.velocity.y * dt;
    p.rotation += p.rotationVelocity * dt;
}

// Dead slots below the high-water mark are advanced too; their age only grows, so they stay dead.
void ParticleEmitter::Update(f32 dt, gmMachine*, gmTableObject*) {
    for (i32 i = 0; i < m_usedSlots; ++i) Integrate(m_particles[static_cast<size_t>(i)], dt);
}

void ParticleEmitter::Draw() {
    m_renderedCount = 0;
    // Rebuilt rather than appended, so each dead slot appears once however many Draws pass.
    m_freeSlots.clear();
    for (i32 i = 0; i < m_usedSlots; ++i) {
        const Particle& p = m_particles[static_cast<size_t>(i)];
        // A life of 0 or less is dead at once, which keeps the division below off zero.
        if (p.age >= p.life) {
            m_freeSlots.push_back(static_cast<u16>(i));
            continue;
        }
        // Age 0.25 of life 0.5 gives t = 0.5, taking scale 20 halfway to 0, that is 10.
        const f32 t = p.age / p.life;
        const f32 sx = p.scaleStart.x + (p.scaleEnd.x - p.scaleStart.x) * t;
        const f32 sy = p.scaleStart.y + (p.scaleEnd.y - p.scaleStart.y) * t;
        const f32 r = p.colourStart.x + (p.colourEnd.x - p.colourStart.x) * t;
        const f32 g = p.colourStart.y + (p.colourEnd.y - p.colourStart.y) * t;
        const f32 b = p.colourStart.z + (p.colourEnd.z - p.colourStart.z) * t;
        const f32 a = std::clamp(p.alphaStart + (p.alphaEnd - p.alphaStart) * t, 0.0f, 1.0f);
        // Living particles are packed to the front of m_vertices, so a quad's index is the
        // rendered count, not the slot, and the draw sends one contiguous run.
        ParticleVertex* quad = &m_vertices[4 * static_cast<size_t>(m_renderedCount)];
        for (int c = 0; c < 4; ++c) {
            ParticleVertex& v = quad[c];
            v.centre[0] = p.position.x;
            v.centre[1] = p.position.y;
            v.scale[0] = sx;
            v.scale[1] = sy;
            v.rotation = p.rotation;
            v.reserved = 0.0f;
            v.colour[0] = r;
            v.colour[1] = g;
            v.colour[2] = b;
            v.colour[3] = a;
        }
        ++m_renderedCount;
    }
    if (m_renderedCount == 0) return;
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return;
    // The colour factors come from the script's blend fields; the alpha factors stay 1 and 1.
    wrap->BlendFuncSeparate(static_cast<u32>(m_blendSource), static_cast<u32>(m_blendDestination), 1, 1);
    wrap->SetBlendEquation(static_cast<u32>(m_blendEquation));
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(kVertexFormat);
    spec->DrawArrays(*wrap, orm::kPrimQuads, static_cast<u32>(m_renderedCount) * 4u, m_vertices.data());
    // Puts back the factors and equation the emitter's blend fields start with, so later drawing
    // does not inherit a script's blend.
    wrap->BlendFuncSeparate(4, 5, 4, 5);
    wrap->SetBlendEquation(1);
}

void ParticleEmitter::SetPropertiesFromTable(gmMachine* machine, gmTableObject* table) {
    if (!table) return;
    // An absent key reads as 0, so each call overwrites every number, pair and colour property,
    // unlike the blend settings.
    auto number = [&](const char* name) { return NumberOf(Field(machine, table, name)); };
    auto pair = [&](const char* name) { return PairOf(Field(machine, table, name)); };
    auto colour = [&](const char* name) { return VectorOf(Field(machine, table, name)); };
    m_lifeSpan = number("life_span");
    m_lifeSpanVariance = number("life_span_variance");
    m_speed = number("speed");
    m_speedVariance = number("speed_variance");
    m_speedDamping = number("speed_damping_coeff");
    m_angle = number("angle");
    m_angleVariance = number("angle_variance");
    m_rotationStart = number("rot_start");
    m_rotationStartVariance = number("rot_start_variance");
    m_rotationVelocity = number("rot_vel");
    m_rotationVelocityVariance = number("rot_vel_variance");
    m_rotationDamping = number("rot_damping_coeff");
    m_scaleStartVariance = number("scale_start_variance");
    m_scaleEndVariance = number("scale_end_variance");
    m_alphaStart = number("alpha_start");
    m_alphaEnd = number("alpha_end");
    m_alphaStartVariance = number("alpha_start_variance");
    m_alphaEndVariance = number("alpha_end_variance");
    m_acceleration = pair("accel");
    m_scaleStart = pair("scale_start");
    m_scaleEnd = pair("scale_end");
    m_colourStartVariance = colour("color_start_variance");
    m_colourEndVariance = colour("color_end_variance");
    m_colourStart = colour("color_start");
    m_colourEnd = colour("color_end");
    auto name = [&](const char* key, i32 (*lookup)(const char*), i32& out) {
        const gmVariable v = Field(machine, table, key);
        if (const gmStringObject* s = v.GetStringObjectSafe()) out = lookup(s->GetString());
    };
    name("blend_src", plexa2d::StringToEnum, m_blendSource);
    name("blend_dest", plexa2d::StringToEnum, m_blendDestination);
    name("blend_eq", plexa2d::StringToBlendEquation, m_blendEquation);
}

// Start and goal are recorded after InitParticle, so the start is the spread position inside the
// rectangle; the z components read are not used.
void EmitChargeParticles(ParticleEmitter& emitter, gmMachine* machine, gmTableObject* table, i32 count) {
    if (count == 0) return;
    f32 px = 0, py = 0, pz = 0, dx = 0, dy = 0, dz = 0, gx = 0, gy = 0, gz = 0;
    Field(machine, table, "pos").AsVector3(px, py, pz);
    Field(machine, table, "dimen").AsVector3(dx, dy, dz);
    Field(machine, table, "goal").AsVector3(gx, gy, gz);
    for (i32 i = 0; i < count; ++i) {
        const i32 slot = emitter.AllocateSlot();
        if (slot == ParticleEmitter::kNoSlot) break;
        emitter.InitParticle(slot, px, py, dx, dy);
        ParticleEmitter::Particle& p = emitter.GetParticle(slot);
        p.chargeStart[0] = p.position.x;
        p.chargeStart[1] = p.position.y;
        p.chargeGoal[0] = gx;
        p.chargeGoal[1] = gy;
    }
}

void UpdateChargeParticles(ParticleEmitter& emitter, f32 dt) {
    for (i32 i = 0; i < emitter.GetUsedSlots(); ++i) {
        ParticleEmitter::Particle& p = emitter.GetParticle(i);
        emitter.Integrate(p, dt);
        const f32 q = static_cast<f32>(std::pow(static_cast<double>(p.age / p.life), 1.5));
        p.position.x = p.chargeStart[0] + (p.chargeGoal[0] - p.chargeStart[0]) * q;
        p.position.y = p.chargeStart[1] + (p.chargeGoal[1] - p.chargeStart[1]) * q;
    }
}

}  // namespace kiln
