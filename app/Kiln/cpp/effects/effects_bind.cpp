/*
 * Binds LaserDrawer and EffectsBackgroundDust to the script machine. Each method wrapper takes
 * self from the binding arguments, reads its arguments and forwards them to the object or writes a
 * field. The record tables list the methods, and registration ties each class to its constructor.
 * The documentation rows at the end describe the same calls for scripts.
 */
#include "app/Kiln/cpp/effects/effects_bind.h"

#include <ctime>

#include "app/Kiln/cpp/effects/background_dust.h"
#include "app/Kiln/cpp/effects/laser_drawer.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmThread.h"

namespace {

using kiln::EffectsBackgroundDust;
using kiln::LaserDrawer;

// Arguments read without a type check: a float is a float or an int's value,
// a vector its first payload words, an int its word.
f32 FloatArg(gmThread* thread, int i) { return varrow_misc::ArgFloat(thread, i); }
// An int argument is passed on as its raw word with no type check.
i32 IntWord(gmThread* thread, int i) { return varrow_misc::ArgWord(thread, i); }
void VectorWords(gmThread* thread, int i, f32& x, f32& y) { varrow_misc::ArgVectorXY(thread, i, x, y); }

// Declares args and self in the caller; a call on a value that is not of Type fails with a script
// exception before any argument is read.
#define SELF_OR_FAIL(Type, signature)                        \
    gmBindArgs args(thread, GM_BIND_SITE(signature));        \
    Type* self = args.Self<Type>();                          \
    if (!self) return GM_EXCEPTION

// --- LaserDrawer ---------------------------------------------------------------

int gmNewLaserDrawer(gmThread* thread)
{
    // The local handle keeps the new object referenced while it is pushed; after that, the script
    // value holds it.
    common::StrongHandle<LaserDrawer> drawer(new LaserDrawer());
    StrongWrapper<LaserDrawer>::Push(thread, drawer.Get());
    return GM_OK;
}

int gmLaserDrawerUpdate(gmThread* thread)
{
    SELF_OR_FAIL(LaserDrawer, "Update( dt, intensity, mode )");
    // Mode is read as a raw word, so a float argument arrives as its bit pattern.
    self->Update(FloatArg(thread, 0), FloatArg(thread, 1), IntWord(thread, 2));
    return GM_OK;
}

int gmLaserDrawerDraw(gmThread* thread)
{
    SELF_OR_FAIL(LaserDrawer, "Draw()");
    self->Draw();
    return GM_OK;
}

int gmLaserDrawerStop(gmThread* thread)
{
    SELF_OR_FAIL(LaserDrawer, "Stop()");
    self->Stop();
    return GM_OK;
}

int gmLaserDrawerSetPos(gmThread* thread)
{
    SELF_OR_FAIL(LaserDrawer, "SetPos( p0, p1, p2 )");
    f32 p[6];
    // Each vector argument fills one pair of slots: p0 goes to p[0] and p[1], p1 to p[2] and p[3],
    // p2 to p[4] and p[5].
    for (int i = 0; i < 3; ++i) VectorWords(thread, i, p[2 * i], p[2 * i + 1]);
    self->SetPos(p[0], p[1], p[2], p[3], p[4], p[5]);
    return GM_OK;
}

int gmLaserDrawerSetScale(gmThread* thread)
{
    SELF_OR_FAIL(LaserDrawer, "SetScale( scale )");
    // Written with no check; a non-number arrives as whatever ArgFloat reads.
    self->m_scale = FloatArg(thread, 0);
    return GM_OK;
}

int gmLaserDrawerSetConstructParticleThreshold(gmThread* thread)
{
    SELF_OR_FAIL(LaserDrawer, "SetConstructParticleThreshold( val )");
    f32 v;
    // A non-number fails the call and leaves the threshold unchanged.
    if (!args.FloatOrInt(0, "val", v)) return GM_EXCEPTION;
    self->m_constructParticleThreshold = v;
    return GM_OK;
}

int gmLaserDrawerSetDestructPerlinIntensityType(gmThread* thread)
{
    SELF_OR_FAIL(LaserDrawer, "SetDestructPerlinIntensityType( type )");
    self->m_destructNoiseIntensityType = IntWord(thread, 0);
    return GM_OK;
}

int gmLaserDrawerSetDestructPerlinHeight(gmThread* thread)
{
    SELF_OR_FAIL(LaserDrawer, "SetDestructPerlinHeight( _Value0, _Value1 )");
    f32 low, high;
    // Both values are read before either field is written, so a bad second argument leaves both
    // heights as they were.
    if (!args.FloatOrInt(0, "_Value0", low) || !args.FloatOrInt(1, "_Value1", high)) return GM_EXCEPTION;
    self->m_destructNoiseHeightLow = low;
    self->m_destructNoiseHeightHigh = high;
    return GM_OK;
}

int gmLaserDrawerSetPulsatingRingsThreshold(gmThread* thread)
{
    SELF_OR_FAIL(LaserDrawer, "SetPulsatingRingsThreshold( val )");
    f32 v;
    if (!args.FloatOrInt(0, "val", v)) return GM_EXCEPTION;
    self->m_ringsThreshold = v;
    return GM_OK;
}

int gmLaserDrawerSetLineIntensityType(gmThread* thread)
{
    SELF_OR_FAIL(LaserDrawer, "SetLineIntensityType( type )");
    self->m_lineIntensityType = IntWord(thread, 0);
    return GM_OK;
}

// Each record binds the wrapper under the bare method name, so a new method needs the wrapper
// named gmLaserDrawer plus that name.
#define LASER_METHOD(name) \
    gmBindingRecord { &gmLaserDrawer##name, GM_BIND_METHOD, #name, 0, GM_BIND_FUNCTION, "gmLaserDrawer" #name, __FILE__, __LINE__ }

const gmBindingRecord kLaserRecords[] = {
    LASER_METHOD(Update),
    LASER_METHOD(Draw),
    LASER_METHOD(Stop),
    LASER_METHOD(SetPos),
    LASER_METHOD(SetScale),
    LASER_METHOD(SetConstructParticleThreshold),
    LASER_METHOD(SetDestructPerlinIntensityType),
    LASER_METHOD(SetDestructPerlinHeight),
    LASER_METHOD(SetPulsatingRingsThreshold),
    LASER_METHOD(SetLineIntensityType),
};
// The count comes from the array's size, so adding a record needs no other change.
const gmBindingClass kLaserClass{"LaserDrawer", "K", kLaserRecords, int(sizeof kLaserRecords / sizeof kLaserRecords[0])};

// --- EffectsBackgroundDust ------------------------------------------------------

int gmNewEffectsBackgroundDust(gmThread* thread)
{
    f32 w, h;
    // The area is the first vector argument, read without a check.
    VectorWords(thread, 0, w, h);
    // The layout differs from run to run: the noise counter starts at the
    // calendar time in seconds.
    const i32 seed = static_cast<i32>(static_cast<u32>(static_cast<u64>(std::time(nullptr))));
    common::StrongHandle<EffectsBackgroundDust> dust(new EffectsBackgroundDust(w, h, seed));
    StrongWrapper<EffectsBackgroundDust>::Push(thread, dust.Get());
    return GM_OK;
}

int gmEffectsBackgroundDustUpdate(gmThread* thread)
{
    SELF_OR_FAIL(EffectsBackgroundDust, "Update()");
    self->Update();
    return GM_OK;
}

int gmEffectsBackgroundDustGetTime(gmThread* thread)
{
    SELF_OR_FAIL(EffectsBackgroundDust, "GetTime()");
    // The clock is returned as a float in seconds.
    thread->PushFloat(self->GetTime());
    return GM_OK;
}

int gmEffectsBackgroundDustDrawDots(gmThread* thread)
{
    SELF_OR_FAIL(EffectsBackgroundDust, "DrawDots( camera )");
    f32 x, y;
    // Only the camera's x and y are read.
    VectorWords(thread, 0, x, y);
    self->DrawDots(x, y);
    return GM_OK;
}

int gmEffectsBackgroundDustDrawFog(gmThread* thread)
{
    SELF_OR_FAIL(EffectsBackgroundDust, "DrawFog( camera )");
    f32 x, y;
    VectorWords(thread, 0, x, y);
    self->DrawFog(x, y);
    return GM_OK;
}

#define DUST_METHOD(name)                                                                                        \
    gmBindingRecord {                                                                                            \
        &gmEffectsBackgroundDust##name, GM_BIND_METHOD, #name, 0, GM_BIND_FUNCTION, "gmEffectsBackgroundDust" #name, \
            __FILE__, __LINE__                                                                                   \
    }

const gmBindingRecord kDustRecords[] = {
    DUST_METHOD(Update),
    DUST_METHOD(GetTime),
    DUST_METHOD(DrawDots),
    DUST_METHOD(DrawFog),
};
const gmBindingClass kDustClass{"EffectsBackgroundDust", "K", kDustRecords,
                                int(sizeof kDustRecords / sizeof kDustRecords[0])};

}  // namespace

void gmRegisterEffectsLib(gmMachine* machine)
{
    // Ties each class to its record table and its constructor, which the doc table exposes as
    // K.NewLaserDrawer and K.NewEffectsBackgroundDust.
    StrongWrapper<LaserDrawer>::Register(machine, kLaserClass, &gmNewLaserDrawer);
    StrongWrapper<EffectsBackgroundDust>::Register(machine, kDustClass, &gmNewEffectsBackgroundDust);
}

#include "script/gmDoc.h"

GM_DOC_TYPE_PAGE("LaserDrawer", "drawing",
                 "Draws a laser beam from an origin to a target in one of three modes: 0 and 1 destruct (a jagged "
                 "beam bent by noise, rings along it, a pulsing target), 2 construct (discs and particles flowing to "
                 "the target). Positions are in the drawing space the script has bound (usually world units); it "
                 "draws through `ImmGfx` with the render state the script sets.",
                 "Made by `K.NewLaserDrawer()`; it goes when the last value holding it is collected.",
                 "geometry-and-effects.md");
GM_DOC_TYPE_PAGE("EffectsBackgroundDust", "drawing",
                 "The ambient particles behind the world: 256 twinkling dust dots drifting down and 128 soft fog "
                 "puffs, scattered over an area round the camera and wrapping as it moves. Each pass draws through "
                 "`ImmGfx` with the render state the script sets first.",
                 "Made by `K.NewEffectsBackgroundDust( area )` (the layout differs from run to run); it goes when the "
                 "last value holding it is collected.",
                 "geometry-and-effects.md");
// Appended only to the rows whose setters check the argument with FloatOrInt and fail the call
// otherwise.
#define LASER_NUMBER_ERROR " A value that is no number is an error and the call fails."
// These rows name the same methods as kLaserRecords and must be kept in step with them by hand.
const gmDocRow kLaserDocs[] = {
    {"Update",
     "dt: float -- the frame time in seconds; intensity: float -- 1 or more turns the mode on; mode: int -- 0 or 1 "
     "destruct, 2 construct",
     "nothing",
     "Advances the beam one frame in that mode (the other modes fade out). Numbers are read without a type check (an int "
     "counts as its value)."},
    {"Draw", "", "nothing", "Draws the current mode."},
    {"Stop", "", "nothing", "Switches every mode off at once; the particles shrink away."},
    {"SetPos",
     "p0: vector -- the point the beam's direction is taken from; p1: vector -- the beam's start; p2: vector -- the "
     "target",
     "nothing", "Sets the beam's points (x, y, read as they stand)."},
    {"SetScale", "scale: float -- factor, 1 at first (an int counts as its value)", "nothing",
     "Sets the size of rings, discs and the noise bending."},
    {"SetConstructParticleThreshold", "val: float or int -- an intensity", "nothing",
     "Construct particles are emitted only above this intensity." LASER_NUMBER_ERROR},
    {"SetDestructPerlinIntensityType", "type: int -- 0 bend by the smoothed level, 1 by the intensity, other by the low height alone",
     "nothing", "Sets what scales the noise bending of the destruct beam."},
    {"SetDestructPerlinHeight",
     "_Value0: float or int -- the bending height at intensity 0; _Value1: float or int -- at intensity 1 (15 at "
     "first)",
     "nothing", "Sets how far the destruct beam bends." LASER_NUMBER_ERROR},
    {"SetPulsatingRingsThreshold", "val: float or int -- an intensity", "nothing",
     "Rings run along the destruct beam only from this intensity on." LASER_NUMBER_ERROR},
    {"SetLineIntensityType", "type: int -- intensity type, kept only", "nothing", "Stored only: no drawing reads it."},
};
#undef LASER_NUMBER_ERROR
// Attaches the rows to the LaserDrawer page declared above.
GM_DOC_TYPE("LaserDrawer", kLaserDocs);

const gmDocRow kDustDocs[] = {
    {"Update", "", "nothing", "Advances the dust's clock by one frame (1 / the maximum frame rate, in seconds)."},
    {"GetTime", "", "float -- seconds", "The dust's clock."},
    {"DrawDots", "camera: vector -- the camera's position (x, y), world", "nothing",
     "Draws the dust dots round the camera."},
    {"DrawFog", "camera: vector -- the camera's position (x, y), world", "nothing",
     "Draws the fog puffs round the camera."},
};
// Attaches the dust rows to their page.
GM_DOC_TYPE("EffectsBackgroundDust", kDustDocs);

const gmDocRow kEffectsConstructorDocs[] = {
    {"NewLaserDrawer", "", "LaserDrawer", "A new laser drawer, switched off, scale 1."},
    {"NewEffectsBackgroundDust", "area: vector -- width and height of the area the particles fill, world units",
     "EffectsBackgroundDust", "A new dust and fog layer over that area (read as it stands)."},
};
// Documents the two constructors as members of the K table.
GM_DOC_TABLE("K", kEffectsConstructorDocs);
