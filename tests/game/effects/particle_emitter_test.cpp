// The particle emitter on the null device: slots, the seventeen draws of a new
// particle against a transcription of the rules, the table of properties, the
// blend it draws with, and the charge effect.
#include <gtest/gtest.h>

#include <cmath>

#include "app/Kiln/cpp/particles/particle_emitter.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "tests/game/effects/effects_test_util.h"

namespace {

using kiln::ParticleEmitter;

// The base fixture supplies `TakeDraws`, `LastVertices`, `wrap` and `Log`. Each test gets its own
// `machine`, because gtest builds a new fixture per test.
class ParticleEmitterTest : public effectstest::EffectsFixture {
protected:
    // The table is made by this test's `machine`.
    gmTableObject* Table() { return machine.NewTable(); }
    void Set(gmTableObject* t, const char* name, gmVariable v) { t->SetByName(&machine, name, v); }
    void SetString(gmTableObject* t, const char* name, const char* text) {
        Set(t, name, gmVariable::String(machine.NewString(text)));
    }

    gmMachine machine;
};

TEST_F(ParticleEmitterTest, SlotsAreHandedOutOnceThenReusedAfterADraw) {
    ParticleEmitter e;
    e.Reserve(512);
    // An emitter with nothing alive issues no draw call.
    e.Draw();
    EXPECT_EQ(e.GetRenderedCount(), 0);
    EXPECT_TRUE(TakeDraws().empty());

    // Asks for 600 particles but only the 512 reserved slots are filled.
    e.Emit(600, &machine, nullptr);
    EXPECT_EQ(e.GetUsedSlots(), 512);
    e.Draw();
    EXPECT_EQ(e.GetRenderedCount(), 512);
    // 512 quads of two triangles.
    EXPECT_EQ(TakeDraws(), std::vector<std::string>{"DrawIndexed 3 0 3072 0"});

    // All die; before a Draw no slot is free, after it the highest comes first.
    e.Update(10.0f, nullptr, nullptr);
    // Dead particles' slots are not free until a `Draw` has run.
    EXPECT_EQ(e.AllocateSlot(), ParticleEmitter::kNoSlot);
    e.Draw();
    EXPECT_EQ(e.GetRenderedCount(), 0);
    // After the `Draw` the highest free slot is handed out first: 511, then 510.
    EXPECT_EQ(e.AllocateSlot(), 511);
    EXPECT_EQ(e.AllocateSlot(), 510);

    // A burst far beyond the pool stops at the first refused slot.
    e.Emit(2147483647, &machine, nullptr);
    // The burst took the remaining 510 slots, so none is left.
    EXPECT_EQ(e.AllocateSlot(), ParticleEmitter::kNoSlot);
}

TEST_F(ParticleEmitterTest, CapacityIsHeldToSixteenBitSlots) {
    // Pairs of requested and expected capacity: above 65536 is held to 65536, and a negative or
    // zero request gives 0.
    const std::pair<int, int> cases[] = {{64, 64}, {65536, 65536}, {100000, 65536}, {-5, 0}, {0, 0}};
    for (const auto& [asked, got] : cases) {
        ParticleEmitter e;
        e.Reserve(asked);
        EXPECT_EQ(e.GetCapacity(), got) << asked;
        e.Emit(1, &machine, nullptr);
        // With capacity 0, `Emit` takes no slot.
        EXPECT_EQ(e.GetUsedSlots(), got ? 1 : 0) << asked;
    }
}

TEST_F(ParticleEmitterTest, LifeSpanZeroIsDeadAtTheNextDraw) {
    ParticleEmitter e;
    e.Reserve(8);
    // Public members can be set directly, with no property table.
    e.m_lifeSpan = 0.0f;
    e.Emit(3, &machine, nullptr);
    e.Draw();
    EXPECT_EQ(e.GetRenderedCount(), 0);
}

TEST_F(ParticleEmitterTest, ColourLimitsApplyOnlyWhenAllThreeComponentsAgree) {
    struct Case {
        math::v4 colour, expected;
    };
    // The clamp acts only when all three components are below 0 (giving 0) or all are above 1
    // (giving 1). In the first and last cases a mixed sign or range leaves the colour as given.
    const Case cases[] = {
        {{-0.5f, -0.25f, 0.5f, 0}, {-0.5f, -0.25f, 0.5f, 0}},
        {{-0.5f, -0.25f, -0.1f, 0}, {0, 0, 0, 0}},
        {{2.0f, 1.5f, 1.1f, 0}, {1, 1, 1, 0}},
        {{2.0f, 1.5f, 0.5f, 0}, {2.0f, 1.5f, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        ParticleEmitter e;
        e.Reserve(1);
        e.m_colourStart = c.colour;
        e.Emit(1, &machine, nullptr);
        // The only emitted particle sits in slot 0.
        const math::v4& got = e.GetParticle(0).colourStart;
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.z, c.expected.z);
    }
}

TEST_F(ParticleEmitterTest, PropertiesFromATableStoreEveryKey) {
    ParticleEmitter e;
    e.Reserve(4);
    gmTableObject* t = Table();
    // This table has only blend keys. Every other property asserted below reads as 0, and the
    // strings map to 1, 1 and 2.
    SetString(t, "blend_src", "ONE");
    SetString(t, "blend_dest", "ONE");
    SetString(t, "blend_eq", "FUNC_SUBTRACT");
    e.SetPropertiesFromTable(&machine, t);
    EXPECT_EQ(e.m_speed, 0.0f);
    EXPECT_EQ(e.m_lifeSpan, 0.0f);
    EXPECT_EQ(e.m_scaleStart.x, 0.0f);
    EXPECT_EQ(e.m_scaleStart.y, 0.0f);
    EXPECT_EQ(e.m_alphaStart, 0.0f);
    EXPECT_EQ(e.m_speedDamping, 0.0f);
    EXPECT_EQ(e.m_blendSource, 1);
    EXPECT_EQ(e.m_blendDestination, 1);
    EXPECT_EQ(e.m_blendEquation, 2);

    // Numbers, vectors and colours as the keys take them; the blend keys
    // absent or not strings keep what was set.
    t = Table();
    Set(t, "speed", gmVariable::Int(3));
    // A vector `life_span` gives its x (2.5). A plain `accel` number fills both x and y. An
    // integer `color_end` gives 1.0 in y.
    Set(t, "life_span", gmVariable::Vector(2.5f, 9, 9));
    Set(t, "accel", gmVariable::Float(4));
    Set(t, "scale_start", gmVariable::Vector(5, 6, 7));
    Set(t, "color_start", gmVariable::Vector(0.1f, 0.2f, 0.3f));
    Set(t, "color_end", gmVariable::Int(1));
    // An integer is not a string, so `m_blendSource` keeps 1. `m_blendEquation` is absent from
    // this table and keeps 2.
    Set(t, "blend_src", gmVariable::Int(5));
    e.SetPropertiesFromTable(&machine, t);
    EXPECT_EQ(e.m_speed, 3.0f);
    EXPECT_EQ(e.m_lifeSpan, 2.5f);
    EXPECT_EQ(e.m_acceleration.x, 4.0f);
    EXPECT_EQ(e.m_acceleration.y, 4.0f);
    EXPECT_EQ(e.m_scaleStart.y, 6.0f);
    EXPECT_EQ(e.m_colourStart.z, 0.3f);
    EXPECT_EQ(e.m_colourEnd.y, 1.0f);
    EXPECT_EQ(e.m_blendSource, 1);
    EXPECT_EQ(e.m_blendEquation, 2);

    // No table changes nothing.
    e.SetPropertiesFromTable(&machine, nullptr);
    EXPECT_EQ(e.m_speed, 3.0f);
}

TEST_F(ParticleEmitterTest, DrawUsesItsBlendAndRestoresTheDefault) {
    ParticleEmitter e;
    e.Reserve(4);
    gmTableObject* t = Table();
    Set(t, "life_span", gmVariable::Float(1));
    SetString(t, "blend_src", "ONE");
    SetString(t, "blend_dest", "ONE");
    e.SetPropertiesFromTable(&machine, t);
    e.Emit(2, &machine, nullptr);
    // Blending is switched on before `Draw`. The values below are what the device holds once
    // `Draw` returns, not the emitter's ONE and ONE.
    wrap->Enable(tyx::kCapBlend);
    e.Draw();
    EXPECT_EQ(e.GetRenderedCount(), 2);
    // 2 particles of 6 indices each give 12.
    EXPECT_EQ(TakeDraws(), std::vector<std::string>{"DrawIndexed 3 0 12 0"});
    const orm::BlendTargetDesc_s& b = wrap->GetBlendDesc();
    EXPECT_EQ(b.srcColour, 4u);
    EXPECT_EQ(b.dstColour, 5u);
    EXPECT_EQ(b.srcAlpha, 4u);
    EXPECT_EQ(b.dstAlpha, 5u);
    EXPECT_EQ(b.colourOp, 1u);
    EXPECT_EQ(b.alphaOp, 1u);
}

// new emitter, SetEmitterProperties, two Emits, three Updates, Draw: the same
// sequence as effects_reference.py.
TEST_F(ParticleEmitterTest, AFixedSequenceMatchesTheReference) {
    const auto reference = effectstest::ReferenceValues();
    // A missing key means the reference script produced no output.
    ASSERT_EQ(reference.count("particles"), 1u) << "effects_reference.py gave no output";
    const std::vector<float>& expected = reference.at("particles");

    ParticleEmitter e;
    e.Reserve(16);
    gmTableObject* t = Table();
    const std::pair<const char*, float> numbers[] = {
        {"life_span", 1.5f},         {"life_span_variance", 0.25f}, {"speed", 80.0f},
        {"speed_variance", 0.5f},    {"speed_damping_coeff", 0.97f}, {"angle", 1.2f},
        {"angle_variance", 0.6f},    {"rot_start", 0.3f},          {"rot_start_variance", 0.2f},
        {"rot_vel", 2.0f},           {"rot_vel_variance", 0.4f},   {"rot_damping_coeff", 0.9f},
        {"scale_start_variance", 0.3f}, {"scale_end_variance", 0.2f}, {"alpha_start", 0.9f},
        {"alpha_end", 0.1f},         {"alpha_start_variance", 0.1f}, {"alpha_end_variance", 0.05f},
    };
    // Every number is stored as a float, as the reference script uses them.
    for (const auto& [name, value] : numbers) Set(t, name, gmVariable::Float(value));
    Set(t, "accel", gmVariable::Vector(0, -98, 0));
    Set(t, "scale_start", gmVariable::Vector(12, 8, 0));
    Set(t, "scale_end", gmVariable::Vector(2, 3, 0));
    Set(t, "color_start_variance", gmVariable::Vector(0.2f, 0.4f, 0.6f));
    Set(t, "color_end_variance", gmVariable::Vector(0.1f, 0.1f, 0.1f));
    Set(t, "color_start", gmVariable::Vector(1, 0.5f, 0.25f));
    Set(t, "color_end", gmVariable::Vector(0.2f, 0.3f, 0.9f));
    e.SetPropertiesFromTable(&machine, t);

    gmTableObject* first = Table();
    Set(first, "pos", gmVariable::Vector(100, 50, 0));
    Set(first, "dimen", gmVariable::Vector(20, 10, 0));
    // The first burst of 3 uses a vector `pos` and `dimen`. The second burst of 2 gets an integer
    // `pos` and no `dimen`.
    e.Emit(3, &machine, first);
    gmTableObject* second = Table();
    Set(second, "pos", gmVariable::Int(5));
    e.Emit(2, &machine, second);
    for (int i = 0; i < 3; ++i) e.Update(1.0f / 60.0f, nullptr, nullptr);
    e.Draw();

    ASSERT_EQ(e.GetRenderedCount(), 5);
    // 5 particles × 4 corners × 12 floats = 240.
    ASSERT_EQ(expected.size(), 5u * 4 * 12);
    // 20 vertices (5 quads) of 12 floats, taken from the last upload in `kVertexFormat`.
    const std::vector<float> got = LastVertices(ParticleEmitter::kVertexFormat, 20, 12);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-5 * std::max(1.0f, std::fabs(expected[i]))) << "float " << i;
}

TEST_F(ParticleEmitterTest, ChargeParticlesArriveAtTheGoalWhenTheirLifeEnds) {
    ParticleEmitter e;
    e.Reserve(4);
    e.m_lifeSpan = 2.0f;
    e.m_lifeSpanVariance = 0.0f;
    gmTableObject* t = Table();
    Set(t, "pos", gmVariable::Vector(10, 20, 0));
    Set(t, "goal", gmVariable::Vector(110, -80, 0));
    // A count of 0 or a negative count emits nothing.
    kiln::EmitChargeParticles(e, &machine, t, 0);
    EXPECT_EQ(e.GetUsedSlots(), 0);
    kiln::EmitChargeParticles(e, &machine, t, -3);
    EXPECT_EQ(e.GetUsedSlots(), 0);
    kiln::EmitChargeParticles(e, &machine, t, 1);
    ASSERT_EQ(e.GetUsedSlots(), 1);
    // After 1 s of a 2 s life the fraction is 0.5, and 0.5^1.5 = 0.35355. So x = 10 + 35.355 and y
    // = 20 − 35.355.
    kiln::UpdateChargeParticles(e, 1.0f);
    // 0.5 to the power 1.5 of the way.
    EXPECT_NEAR(e.GetParticle(0).position.x, 10 + 100 * 0.35355339f, 1e-4f);
    EXPECT_NEAR(e.GetParticle(0).position.y, 20 - 100 * 0.35355339f, 1e-4f);
    // At the end of its life the particle is exactly on the goal.
    kiln::UpdateChargeParticles(e, 1.0f);
    EXPECT_FLOAT_EQ(e.GetParticle(0).position.x, 110.0f);
    EXPECT_FLOAT_EQ(e.GetParticle(0).position.y, -80.0f);
    // A null table reads as zeros.
    kiln::EmitChargeParticles(e, &machine, nullptr, 1);
    // A second slot is taken even though no table was given.
    EXPECT_EQ(e.GetUsedSlots(), 2);
}

}  // namespace
