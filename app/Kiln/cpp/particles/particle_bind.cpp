/*
 * Exposes ParticleEmitterBasic to scripts as a K class and adds the two charge-effect functions to
 * the Particles table. Every method except Emit unwraps its receiver through Self and calls one
 * emitter method. The property methods are templates over pointers to ParticleEmitter members, and
 * macros expand each property name into a Set and a Get record, so the record table holds one line
 * per property. Emit and the charge functions check their counts with ArgCount, while floats,
 * vectors and tables go through the unchecked helpers. Reference rows for the generated
 * documentation close the file.
 */
#include "app/Kiln/cpp/particles/particle_bind.h"

#include "app/Kiln/cpp/particles/particle_emitter.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmThread.h"

namespace {

using kiln::ParticleEmitter;
using kiln::ParticleEmitterBasic;

// Arguments are taken without a type check: a float argument is a float or an
// int's value, a vector argument its first payload words. The counts of the
// emissions, which size their loops, are checked.
gmVariable Arg(gmThread* thread, int i) { return i < thread->GetNumParams() ? *thread->Param(i) : gmVariable(); }
f32 FloatArg(gmThread* thread, int i) { return varrow_misc::ArgFloat(thread, i); }
// w starts at zero and only the first components words are requested, so the rest stay 0 and the
// fourth component is always 0; with components 2, a script vector (3, 4, 9) is stored as (3, 4,
// 0, 0).
math::v4 VectorArg(gmThread* thread, int i, int components) {
    f32 w[3] = {0, 0, 0};
    varrow_misc::ArgVectorWords(thread, i, w, components);
    return {w[0], w[1], w[2], 0.0f};
}
// Goes through Arg, so an index past the last parameter reads a default gmVariable instead of a
// parameter slot that was never passed.
gmTableObject* TableArg(gmThread* thread, int i) { return Arg(thread, i).GetTableObjectSafe(); }

// The receiver, checked; logs and gives null for anything but a live emitter.
ParticleEmitterBasic* Self(gmThread* thread, const gmBindSite& site) {
    gmBindArgs args(thread, site);
    return args.Self<ParticleEmitterBasic>();
}
// Declares self through Self and returns GM_EXCEPTION when it is null; the signature string goes
// into the bind site.
#define SELF_OR_FAIL(signature)                                               \
    ParticleEmitterBasic* self = Self(thread, GM_BIND_SITE(signature));      \
    if (!self) return GM_EXCEPTION

int gmNewParticleEmitterBasic(gmThread* thread)
{
    // A missing first parameter reads as a default variable, so NewParticleEmitterBasic() and
    // NewParticleEmitterBasic(100.0) both get 512 and only an int sets the capacity. Reserve runs
    // before the push, so the pool exists when the script first sees the emitter.
    const gmVariable first = Arg(thread, 0);
    const i32 capacity = first.m_type == GM_INT ? first.m_int : 512;
    common::StrongHandle<ParticleEmitterBasic> emitter(new ParticleEmitterBasic());
    emitter->Reserve(capacity);
    StrongWrapper<ParticleEmitterBasic>::Push(thread, emitter.Get());
    return GM_OK;
}

int gmParticleEmitterBasicInit(gmThread* thread)
{
    SELF_OR_FAIL("Init( [table] )");
    self->Init(thread->GetMachine(), TableArg(thread, 0));
    return GM_OK;
}

int gmParticleEmitterBasicEmit(gmThread* thread)
{
    // The same static site is given to both gmBindArgs and ArgCount, so both report under the Emit
    // signature; being static it outlives every call.
    static constexpr gmBindSite kSite = GM_BIND_SITE("Emit( count, [table] )");
    ParticleEmitterBasic* self = gmBindArgs(thread, &kSite, thread->Param(0), thread->GetNumParams())
                                     .Self<ParticleEmitterBasic>();
    i32 count;
    if (!self || !varrow_misc::ArgCount(thread, &kSite, 0, "count", count)) return GM_EXCEPTION;
    // The table is read only when exactly two parameters were passed, so Emit(10) and Emit(10, t,
    // x) both emit without a table.
    gmTableObject* table = thread->GetNumParams() == 2 ? TableArg(thread, 1) : nullptr;
    self->Emit(count, thread->GetMachine(), table);
    return GM_OK;
}

int gmParticleEmitterBasicUpdate(gmThread* thread)
{
    SELF_OR_FAIL("Update( dt )");
    // dt goes through FloatArg, so an int such as 1 counts as 1.0; this binding always passes
    // nullptr as Update's third argument.
    self->Update(FloatArg(thread, 0), thread->GetMachine(), nullptr);
    return GM_OK;
}

int gmParticleEmitterBasicDraw(gmThread* thread)
{
    SELF_OR_FAIL("Draw()");
    self->Draw();
    return GM_OK;
}

int gmParticleEmitterBasicSetEmitterProperties(gmThread* thread)
{
    SELF_OR_FAIL("SetEmitterProperties( table )");
    self->SetPropertiesFromTable(thread->GetMachine(), TableArg(thread, 0));
    return GM_OK;
}

int gmParticleEmitterBasicGetNumParticlesRendered(gmThread* thread)
{
    SELF_OR_FAIL("GetNumParticlesRendered()");
    thread->PushInt(self->GetRenderedCount());
    return GM_OK;
}

int gmParticleEmitterBasicGetNumParticlesAllocated(gmThread* thread)
{
    SELF_OR_FAIL("GetNumParticlesAllocated()");
    thread->PushInt(self->GetCapacity());
    return GM_OK;
}

int gmParticleEmitterBasicGetNumParticles(gmThread* thread)
{
    SELF_OR_FAIL("GetNumParticles()");
    thread->PushInt(self->GetUsedSlots());
    return GM_OK;
}

// Property setters and getters.
template <f32 ParticleEmitter::*Member>
int SetFloat(gmThread* thread)
{
    SELF_OR_FAIL("Set( value )");
    // self is a ParticleEmitterBasic, and the pointer to a ParticleEmitter member reaches the
    // field through its base; each instantiation binds one field, so SetSpeed writes m_speed, with
    // no range check on the value.
    self->*Member = FloatArg(thread, 0);
    return GM_OK;
}
template <f32 ParticleEmitter::*Member>
int GetFloat(gmThread* thread)
{
    SELF_OR_FAIL("Get()");
    thread->PushFloat(self->*Member);
    return GM_OK;
}
// Vectors keep x and y, colours red, green and blue; the rest becomes 0.
template <math::v4 ParticleEmitter::*Member, int Components>
int SetVector(gmThread* thread)
{
    SELF_OR_FAIL("Set( vector )");
    self->*Member = VectorArg(thread, 0, Components);
    return GM_OK;
}
template <math::v4 ParticleEmitter::*Member, int Components>
int GetVector(gmThread* thread)
{
    SELF_OR_FAIL("Get()");
    const math::v4& v = self->*Member;
    // Two-component properties push z as 0 and w is never pushed, so GetColorStart on a stored (1,
    // 0.5, 0.25, 0) gives (1, 0.5, 0.25) and GetAccel gives (x, y, 0).
    thread->PushVector3(v.x, v.y, Components == 3 ? v.z : 0.0f);
    return GM_OK;
}

// Builds one method record by hand: name is pasted onto "gmParticleEmitterBasic" for the record's
// function label, so "Init" gives "gmParticleEmitterBasicInit", and __FILE__ and __LINE__ mark
// where the entry is written. The variadic tail lets a template argument list with a comma, such
// as SetVector<&ParticleEmitter::m_scaleStart, 2>, pass as one argument.
#define EMITTER_METHOD(name, ...)                                                                                \
    gmBindingRecord {                                                                                            \
        &__VA_ARGS__, GM_BIND_METHOD, name, 0, GM_BIND_FUNCTION, "gmParticleEmitterBasic" name, __FILE__, __LINE__ \
    }
// Expands to two records, e.g. FLOAT_PROPERTY("Speed", m_speed) gives SetSpeed and GetSpeed, both
// bound to m_speed.
#define FLOAT_PROPERTY(name, member)                                            \
    EMITTER_METHOD("Set" name, SetFloat<&ParticleEmitter::member>),             \
        EMITTER_METHOD("Get" name, GetFloat<&ParticleEmitter::member>)
// components is 2 for accelerations and scales and 3 for colours; it goes to both the setter and
// the getter so the two agree on which components count.
#define VECTOR_PROPERTY(name, member, components)                                        \
    EMITTER_METHOD("Set" name, SetVector<&ParticleEmitter::member, components>),         \
        EMITTER_METHOD("Get" name, GetVector<&ParticleEmitter::member, components>)

const gmBindingRecord kEmitterRecords[] = {
    EMITTER_METHOD("Init", gmParticleEmitterBasicInit),
    EMITTER_METHOD("Emit", gmParticleEmitterBasicEmit),
    EMITTER_METHOD("Update", gmParticleEmitterBasicUpdate),
    EMITTER_METHOD("Draw", gmParticleEmitterBasicDraw),
    EMITTER_METHOD("SetEmitterProperties", gmParticleEmitterBasicSetEmitterProperties),
    EMITTER_METHOD("GetNumParticlesRendered", gmParticleEmitterBasicGetNumParticlesRendered),
    EMITTER_METHOD("GetNumParticlesAllocated", gmParticleEmitterBasicGetNumParticlesAllocated),
    EMITTER_METHOD("GetNumParticles", gmParticleEmitterBasicGetNumParticles),
    FLOAT_PROPERTY("Speed", m_speed),
    FLOAT_PROPERTY("SpeedVariance", m_speedVariance),
    FLOAT_PROPERTY("SpeedDampingCoeff", m_speedDamping),
    FLOAT_PROPERTY("Angle", m_angle),
    FLOAT_PROPERTY("AngleVariance", m_angleVariance),
    FLOAT_PROPERTY("LifeSpan", m_lifeSpan),
    FLOAT_PROPERTY("LifeSpanVariance", m_lifeSpanVariance),
    FLOAT_PROPERTY("RotStart", m_rotationStart),
    FLOAT_PROPERTY("RotStartVariance", m_rotationStartVariance),
    FLOAT_PROPERTY("RotVel", m_rotationVelocity),
    FLOAT_PROPERTY("RotVelVariance", m_rotationVelocityVariance),
    FLOAT_PROPERTY("RotAccel", m_rotationAcceleration),
    FLOAT_PROPERTY("RotDampingCoeff", m_rotationDamping),
    FLOAT_PROPERTY("ScaleStartVariance", m_scaleStartVariance),
    FLOAT_PROPERTY("ScaleEndVariance", m_scaleEndVariance),
    FLOAT_PROPERTY("AlphaStart", m_alphaStart),
    FLOAT_PROPERTY("AlphaEnd", m_alphaEnd),
    FLOAT_PROPERTY("AlphaStartVariance", m_alphaStartVariance),
    FLOAT_PROPERTY("AlphaEndVariance", m_alphaEndVariance),
    VECTOR_PROPERTY("Accel", m_acceleration, 2),
    VECTOR_PROPERTY("ScaleStart", m_scaleStart, 2),
    VECTOR_PROPERTY("ScaleEnd", m_scaleEnd, 2),
    VECTOR_PROPERTY("ColorStart", m_colourStart, 3),
    VECTOR_PROPERTY("ColorEnd", m_colourEnd, 3),
    VECTOR_PROPERTY("ColorStartVariance", m_colourStartVariance, 3),
    VECTOR_PROPERTY("ColorEndVariance", m_colourEndVariance, 3),
};

// The record count comes from the array's size, so adding a record above needs no change here.
const gmBindingClass kEmitterClass{"ParticleEmitterBasic", "K", kEmitterRecords,
                                   int(sizeof kEmitterRecords / sizeof kEmitterRecords[0])};

// The emitter argument of the library functions, checked.
ParticleEmitterBasic* EmitterArg(gmThread* thread, const gmBindSite& site)
{
    // Only argument 0 is checked; the caller reads the other parameters with the unchecked
    // helpers.
    gmBindArgs args(thread, site);
    ParticleEmitterBasic* emitter = nullptr;
    return args.Object(0, "emitter", emitter) ? emitter : nullptr;
}

int gmParticlesEmitCharge(gmThread* thread)
{
    static constexpr gmBindSite kSite = GM_BIND_SITE("ParticlesEmitCharge( emitter, table, count )");
    ParticleEmitterBasic* emitter = nullptr;
    i32 count;
    // Argument 0 must be an emitter and argument 2 a count; argument 1, the table, is not checked
    // and goes through TableArg.
    if (!gmBindArgs(thread, &kSite, thread->Param(0), thread->GetNumParams()).Object(0, "emitter", emitter) ||
        !varrow_misc::ArgCount(thread, &kSite, 2, "count", count))
        return GM_EXCEPTION;
    // The strong handle holds a reference to the emitter until this function returns, so during
    // EmitChargeParticles the emitter is not held only by the script argument.
    common::StrongHandle<ParticleEmitterBasic> hold(emitter);
    kiln::EmitChargeParticles(*emitter, thread->GetMachine(), TableArg(thread, 1), count);
    return GM_OK;
}

int gmParticlesUpdateCharge(gmThread* thread)
{
    ParticleEmitterBasic* emitter = EmitterArg(thread, GM_BIND_SITE("ParticlesUpdateCharge( emitter, dt )"));
    if (!emitter) return GM_EXCEPTION;
    common::StrongHandle<ParticleEmitterBasic> hold(emitter);
    // dt at index 1 is read unchecked, as in Update.
    kiln::UpdateChargeParticles(*emitter, FloatArg(thread, 1));
    return GM_OK;
}

const gmFunctionEntry kParticlesFunctions[] = {
    {"ParticlesEmitCharge", gmParticlesEmitCharge, nullptr},
    {"ParticlesUpdateCharge", gmParticlesUpdateCharge, nullptr},
};

}  // namespace

void gmRegisterParticleEmitterLib(gmMachine* machine)
{
    // Only the class is registered here; the charge functions come from gmRegisterParticlesLib, so
    // both must be called for scripts to see everything in this file.
    StrongWrapper<ParticleEmitterBasic>::Register(machine, kEmitterClass, &gmNewParticleEmitterBasic);
}

void gmRegisterParticlesLib(gmMachine* machine)
{
    // Each entry gets its own AddFunctionTable call with count 1, all into the same Particles
    // table.
    for (const gmFunctionEntry& entry : kParticlesFunctions) machine->AddFunctionTable(&entry, 1, "Particles");
}

// --- reference rows -------------------------------------------------------------------------------

#include "script/gmDoc.h"

GM_DOC_TYPE_PAGE("ParticleEmitterBasic", "drawing",
                 "A fixed pool of 2D particles: `Emit` bursts them into a rectangle, `Update` moves them once a "
                 "frame and `Draw` draws every live one as a quad through the vertex and fragment programs bound "
                 "now (the game ships `lib/varrow_display/cg/particle.vpo` and `.fpo` for its vertices). Each "
                 "particle takes its start values from the emitter's properties spread by their variances, and "
                 "over its life goes from the start to the end scale, colour and alpha. Positions are in the "
                 "units of the view it is drawn in, times in seconds, angles in radians, colours 0-1. Arguments "
                 "are taken without a type check: a float argument is a float or an int, which counts as its value.",
                 "Made by `K.NewParticleEmitterBasic( capacity )`; it goes when the last value holding it is "
                 "collected.",
                 "geometry-and-effects.md");

// Each use gives a Set and a Get row pasted from name, what and unit, e.g. "Speed" gives SetSpeed
// with "value: float -- units a second".
#define FLOAT_PROPERTY_DOCS(name, what, unit)                                                                 \
    {"Set" name, "value: float -- " unit, "nothing", "Sets the " what "."},                                   \
        {"Get" name, "", "float -- " unit, "The " what "."}
#define VECTOR_PROPERTY_DOCS(name, what, unit)                                                                \
    {"Set" name, "value: vector -- " unit, "nothing", "Sets the " what "."},                                  \
        {"Get" name, "", "vector -- " unit, "The " what "."}

// A variance that cuts the value by up to its fraction.
#define VARIANCE_CUT "0-1, cuts the value by up to that fraction"

// Rows follow the order of kEmitterRecords, methods first and then the properties, so each record
// can be matched to its row here.
const gmDocRow kEmitterDocs[] = {
    {"Init", "table: table or null = null -- settings, not read", "nothing", "Does nothing; kept for scripts that call it."},
    {"Emit",
     "count: int -- particles to start; table: table = null -- \"pos\" centre and \"dimen\" (width, height) of the area, vectors or "
     "numbers",
     "nothing",
     "Starts count particles spread over the area (without a table, all at (0, 0)); when the pool has no free "
     "slot the rest are dropped. Slots of dead particles are free again after a `Draw`. A count that is not an "
     "int is an error and the call fails."},
    {"Update", "dt: float -- seconds", "nothing", "Ages, moves and turns every particle by the time step."},
    {"Draw", "", "nothing",
     "Draws the live particles in one call through the programs and texture bound now, with the emitter's blend "
     "factors and equation (whether blending is on stays the render state's), sets the factors back to source "
     "alpha / one minus source alpha and the equation to add, and frees the slots of dead ones. Its vertices "
     "hold each particle's centre, corner, scale, rotation and colour: a program that reads only a position, "
     "as the default ones do, draws nothing visible; `particle.vpo` builds the quads."},
    {"SetEmitterProperties",
     "table: table -- keys life_span, speed, angle, rot_start, rot_vel, accel, scale_start, color_start, "
     "alpha_start, ..._variance, ..._end, speed_damping_coeff, rot_damping_coeff, blend_src, blend_dest, blend_eq",
     "nothing",
     "Sets every property from the table; a key left out sets 0. The blend keys are names such as \"SRC_ALPHA\" "
     "and \"FUNC_ADD\"."},
    {"GetNumParticlesRendered", "", "int", "The number of particles the last `Draw` drew."},
    {"GetNumParticlesAllocated", "", "int", "The pool's capacity."},
    {"GetNumParticles", "", "int", "The number of slots used so far, live or dead."},
    FLOAT_PROPERTY_DOCS("Speed", "start speed", "units a second"),
    FLOAT_PROPERTY_DOCS("SpeedVariance", "spread of the start speed", VARIANCE_CUT),
    FLOAT_PROPERTY_DOCS("SpeedDampingCoeff", "factor the velocity is multiplied by each update", "1 keeps it"),
    FLOAT_PROPERTY_DOCS("Angle", "direction particles start in", "radians"),
    FLOAT_PROPERTY_DOCS("AngleVariance", "spread of the start direction", "times pi either way"),
    FLOAT_PROPERTY_DOCS("LifeSpan", "life of a particle", "seconds"),
    FLOAT_PROPERTY_DOCS("LifeSpanVariance", "spread of the life", VARIANCE_CUT),
    FLOAT_PROPERTY_DOCS("RotStart", "start rotation", "radians"),
    FLOAT_PROPERTY_DOCS("RotStartVariance", "spread of the start rotation", "times pi either way"),
    FLOAT_PROPERTY_DOCS("RotVel", "start turning speed", "radians a second"),
    FLOAT_PROPERTY_DOCS("RotVelVariance", "spread of the turning speed", "times pi either way"),
    FLOAT_PROPERTY_DOCS("RotAccel", "turning acceleration", "radians a second squared"),
    FLOAT_PROPERTY_DOCS("RotDampingCoeff", "factor the turning speed is multiplied by each update", "1 keeps it"),
    FLOAT_PROPERTY_DOCS("ScaleStartVariance", "spread of the start scale", VARIANCE_CUT),
    FLOAT_PROPERTY_DOCS("ScaleEndVariance", "spread of the end scale", VARIANCE_CUT),
    FLOAT_PROPERTY_DOCS("AlphaStart", "start alpha", "0-1"),
    FLOAT_PROPERTY_DOCS("AlphaEnd", "end alpha", "0-1"),
    FLOAT_PROPERTY_DOCS("AlphaStartVariance", "spread of the start alpha", VARIANCE_CUT),
    FLOAT_PROPERTY_DOCS("AlphaEndVariance", "spread of the end alpha", VARIANCE_CUT),
    VECTOR_PROPERTY_DOCS("Accel", "acceleration", "(x, y) units a second squared"),
    VECTOR_PROPERTY_DOCS("ScaleStart", "start scale", "(x, y), the quad's width and height in units"),
    VECTOR_PROPERTY_DOCS("ScaleEnd", "end scale", "(x, y), the quad's width and height in units"),
    VECTOR_PROPERTY_DOCS("ColorStart", "start colour", "(red, green, blue) 0-1"),
    VECTOR_PROPERTY_DOCS("ColorEnd", "end colour", "(red, green, blue) 0-1"),
    VECTOR_PROPERTY_DOCS("ColorStartVariance", "spread of each start colour component",
                         "(red, green, blue), half of it either way"),
    VECTOR_PROPERTY_DOCS("ColorEndVariance", "spread of each end colour component",
                         "(red, green, blue), half of it either way"),
};
#undef FLOAT_PROPERTY_DOCS
#undef VARIANCE_CUT
#undef VECTOR_PROPERTY_DOCS
GM_DOC_TYPE("ParticleEmitterBasic", kEmitterDocs);

const gmDocRow kEmitterConstructorDocs[] = {
    {"NewParticleEmitterBasic", "capacity: int = 512 -- particles", "ParticleEmitterBasic",
     "A new emitter with a pool of that many particles (512 when the argument is no int) and the default "
     "properties."},
};
// The constructor row sits in K, where Register places the constructor, and its default of 512
// must match the one in gmNewParticleEmitterBasic.
GM_DOC_TABLE("K", kEmitterConstructorDocs);

GM_DOC_TABLE_PAGE("Particles", "drawing",
                  "The charge effect: particles that fly from where they are born to a goal point, arriving as "
                  "their life ends.",
                  "geometry-and-effects.md");
// Rows for the two functions in kParticlesFunctions, whose argument order (emitter, table, count)
// and (emitter, dt) matches the indexes their bindings read.
const gmDocRow kParticlesDocs[] = {
    {"ParticlesEmitCharge",
     "emitter: ParticleEmitterBasic -- the emitter whose pool is used; table: table -- \"pos\" centre, \"dimen\" area "
     "size, \"goal\" point; count: int -- particles to start",
     "nothing",
     "Starts count particles in the area as `Emit` does, each heading for the goal. A first argument of "
     "another kind, or a count that is not an int, is an error and the call fails."},
    {"ParticlesUpdateCharge", "emitter: ParticleEmitterBasic -- the emitter whose charge particles move; dt: float -- seconds", "nothing",
     "Ages the charge particles by the time step and moves each along its path towards its goal. A first "
     "argument of another kind is an error and the call fails."},
};
GM_DOC_TABLE("Particles", kParticlesDocs);
