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

// Arguments read without a type check: a float is its word's bits, a vector
// its first payload words, an int its word.
f32 FloatBits(gmThread* thread, int i) { return varrow_misc::ArgFloatBits(thread, i); }
i32 IntWord(gmThread* thread, int i) { return varrow_misc::ArgWord(thread, i); }
void VectorWords(gmThread* thread, int i, f32& x, f32& y) { varrow_misc::ArgVectorXY(thread, i, x, y); }

#define SELF_OR_FAIL(Type, signature)                        \
    gmBindArgs args(thread, GM_BIND_SITE(signature));        \
    Type* self = args.Self<Type>();                          \
    if (!self) return GM_EXCEPTION

// --- LaserDrawer ---------------------------------------------------------------

int gmNewLaserDrawer(gmThread* thread)
{
    common::StrongHandle<LaserDrawer> drawer(new LaserDrawer());
    StrongWrapper<LaserDrawer>::Push(thread, drawer.Get());
    return GM_OK;
}

int gmLaserDrawerUpdate(gmThread* thread)
{
    SELF_OR_FAIL(LaserDrawer, "Update( dt, intensity, mode )");
    self->Update(FloatBits(thread, 0), FloatBits(thread, 1), IntWord(thread, 2));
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
    for (int i = 0; i < 3; ++i) VectorWords(thread, i, p[2 * i], p[2 * i + 1]);
    self->SetPos(p[0], p[1], p[2], p[3], p[4], p[5]);
    return GM_OK;
}

int gmLaserDrawerSetScale(gmThread* thread)
{
    SELF_OR_FAIL(LaserDrawer, "SetScale( scale )");
    self->m_scale = FloatBits(thread, 0);
    return GM_OK;
}

int gmLaserDrawerSetConstructParticleThreshold(gmThread* thread)
{
    SELF_OR_FAIL(LaserDrawer, "SetConstructParticleThreshold( val )");
    f32 v;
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
const gmBindingClass kLaserClass{"LaserDrawer", "K", kLaserRecords, int(sizeof kLaserRecords / sizeof kLaserRecords[0])};

// --- EffectsBackgroundDust ------------------------------------------------------

int gmNewEffectsBackgroundDust(gmThread* thread)
{
    f32 w, h;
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
    thread->PushFloat(self->GetTime());
    return GM_OK;
}

int gmEffectsBackgroundDustDrawDots(gmThread* thread)
{
    SELF_OR_FAIL(EffectsBackgroundDust, "DrawDots( camera )");
    f32 x, y;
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
    StrongWrapper<LaserDrawer>::Register(machine, kLaserClass, &gmNewLaserDrawer);
    StrongWrapper<EffectsBackgroundDust>::Register(machine, kDustClass, &gmNewEffectsBackgroundDust);
}
