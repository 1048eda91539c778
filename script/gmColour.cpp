// Colour channels, their arithmetic, and the colour constructors and members.
#include "script/gmColorType.h"

#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmValueTypeArgs.h"
#include "script/gmVector4.h"

#include <cmath>

namespace {

// floor in double precision of a single-precision value, clamped to a channel.
u16 ClampFloor(f32 v)
{
    // Flooring in f64 keeps the f32 value exact. NaN and anything at or below zero give 0, and
    // values at or above 65535 saturate, so the i32 cast only sees 1 to 65534.
    const f64 f = std::floor(f64(v));
    if (std::isnan(f) || f <= 0.0) return 0;
    if (f >= 65535.0) return 65535;
    return u16(i32(f));
}

}  // namespace

u16 gmColorType::ChannelFromFloat(f32 x)
{
    // Written as !(x > 0) so that NaN falls into the zero case along with negatives and zero.
    if (!(x > 0.0f)) return 0;
    if (x >= 1.0f) return 65535;
    // Adding 0.5 before the floor rounds to nearest: x = 0.5 gives 32767.5 + 0.5, so 32768. Since
    // x is below 1 here, the result floors to at most 65535.
    const f32 scaled = x * 65535.0f + 0.5f;
    return u16(i32(std::floor(f64(scaled))));
}

f32 gmColorType::ChannelToFloat(u16 c)
{
    f32 k;
    // The constant is built from its bit pattern, copied into a float with memcpy rather than
    // through a pointer cast.
    const u32 bits = 0x37800080u;
    std::memcpy(&k, &bits, 4);
    return f32(c) * k;
}

gmColorType gmColorType::FromFloats(f32 r, f32 g, f32 b, f32 a)
{
    gmColorType c;
    c.r = ChannelFromFloat(r);
    c.g = ChannelFromFloat(g);
    c.b = ChannelFromFloat(b);
    c.a = ChannelFromFloat(a);
    return c;
}

gmColorType gmColorType::Multiply(const gmColorType& p, const gmColorType& q)
{
    gmColorType r;
    // The product is shifted right 16, which divides by 65536 rather than 65535, so 65535 × 65535
    // gives 65534: full times full is one step under full.
    for (int i = 0; i < 4; ++i) r[i] = u16((u32(p[i]) * u32(q[i])) >> 16);
    return r;
}

gmColorType gmColorType::Scale(const gmColorType& p, f32 x)
{
    gmColorType r;
    // Rounds to nearest and saturates through ClampFloor: 65535 with x = 0.5 gives 32767.5 + 0.5,
    // which floors to 32768. A negative or NaN x gives 0.
    for (int i = 0; i < 4; ++i) r[i] = ClampFloor(f32(p[i]) * x + 0.5f);
    return r;
}

gmColorType gmColorType::Add(const gmColorType& p, const gmColorType& q)
{
    gmColorType r;
    for (int i = 0; i < 4; ++i) {
        // Summed in 32 bits, so 65535 + 65535 = 131070 cannot wrap before the clamp.
        const u32 s = u32(p[i]) + q[i];
        r[i] = u16(s >= 65535 ? 65535 : s);
    }
    return r;
}

gmColorType gmColorType::Subtract(const gmColorType& p, const gmColorType& q)
{
    gmColorType r;
    for (int i = 0; i < 4; ++i) r[i] = p[i] > q[i] ? u16(p[i] - q[i]) : 0;
    return r;
}

gmColorType gmColorType::Divide(const gmColorType& p, const gmColorType& q)
{
    gmColorType r;
    for (int i = 0; i < 4; ++i) {
        // The dividend is shifted up 16 bits in 64-bit arithmetic. Equal non-zero channels give
        // 65536, clamped to 65535, and 32768 / 65535 gives 32768.
        const u64 d = q[i] ? (u64(p[i]) << 16) / q[i] : 65535u;
        r[i] = u16(d > 65535 ? 65535 : d);
    }
    return r;
}

gmColorType gmColorType::DivideByScalar(const gmColorType& p, f32 x)
{
    gmColorType r;
    for (int i = 0; i < 4; ++i) {
        // The zero test comes first, so no division by 0.0 happens; otherwise rounding and
        // clamping match Scale, and a negative x gives 0.
        if (x == 0.0f) r[i] = p[i] ? 65535 : 0;
        else r[i] = ClampFloor(f32(p[i]) / x + 0.5f);
    }
    return r;
}

gmColorType gmColorOf(const gmVariable& v)
{
    gmColorType c;
    if (v.m_type == GM_COLOR)
        for (int i = 0; i < 4; ++i) c[i] = v.ColorChannel(i);
    return c;
}

gmVariable gmColorValue(const gmColorType& c)
{
    gmVariable v;
    v.SetColor(c.r, c.g, c.b, c.a);
    return v;
}

// gmThread's colour push is defined here by way of gmColorValue; gmPushColorType only forwards to
// it.
void gmThread::PushColorType(const gmColorType& colour) { Push(gmColorValue(colour)); }

void gmPushColorType(gmThread* thread, const gmColorType& c) { thread->PushColorType(c); }

namespace {

// "colortype" takes floats; ints are converted, other values give 0.
f32 FloatArg(const gmThread* t, int i)
{
    f32 f;
    // A parameter that cannot be read as a number counts as 0.0, which ChannelFromFloat turns into
    // channel 0.
    return gmargs::ReadNumber(gmargs::Param(t, i), f) ? f : 0.0f;
}

int ColorType(gmThread* t)
{
    // With no arguments, all four channels stay 0. One argument gives a grey that is used for
    // alpha too. From two arguments up, r, g and b come from the first three, and alpha is full
    // unless a fourth is given. Arguments past the fourth are never read.
    const int n = t->GetNumParams();
    gmColorType c;
    if (n == 1) {
        const u16 ch = gmColorType::ChannelFromFloat(FloatArg(t, 0));
        c.r = c.g = c.b = c.a = ch;
    } else if (n >= 2) {
        c = gmColorType::FromFloats(FloatArg(t, 0), FloatArg(t, 1), FloatArg(t, 2), n >= 4 ? FloatArg(t, 3) : 1.0f);
    }
    gmPushColorType(t, c);
    return GM_OK;
}

// "colortype_255" takes numbers 0 to 255 (ints; floats are taken by value),
// or one vector4 of channel fractions.
f32 Arg255(const gmThread* t, int i)
{
    const gmVariable v = gmargs::Param(t, i);
    f32 f = 0.0f;
    // Only float and int parameters carry a value. Dividing by 255 maps 255 to 1.0 and 128 to
    // about 0.502, which ChannelFromFloat rounds to 32896.
    if (v.m_type == GM_FLOAT) f = v.m_float;
    else if (v.m_type == GM_INT) f = f32(v.m_int);
    return f / 255.0f;
}

int ColorType255(gmThread* t)
{
    const int n = t->GetNumParams();
    gmColorType c;
    if (n == 1) {
        f32 v4[4];
        // A single vector4 argument is tried first, and its components are taken as 0-1 fractions,
        // not scaled by 255.
        if (gmGetVector4(*t->Param(0), v4)) {
            c = gmColorType::FromFloats(v4[0], v4[1], v4[2], v4[3]);
        } else {
            const u16 ch = gmColorType::ChannelFromFloat(Arg255(t, 0));
            c.r = c.g = c.b = c.a = ch;
        }
    } else if (n >= 2) {
        // The default alpha is already the fraction 1.0, since it does not pass through Arg255's
        // division.
        c = gmColorType::FromFloats(Arg255(t, 0), Arg255(t, 1), Arg255(t, 2), n >= 4 ? Arg255(t, 3) : 1.0f);
    }
    gmPushColorType(t, c);
    return GM_OK;
}

template <int C>
int Channel(gmThread* t)
{
    // C picks the channel through operator[], 0 r through 3 a, and the 0-65535 value is read back
    // as a 0-1 float.
    t->PushFloat(gmColorType::ChannelToFloat(gmColorOf(t->GetThis())[C]));
    return GM_OK;
}

int ToV4(gmThread* t)
{
    const gmColorType c = gmColorOf(t->GetThis());
    // Makes a new vector4 object and pushes it as a GM_VEC4 object value. v3 below pushes a plain
    // vector value instead and drops alpha.
    gmUserObject* o = NewVector4ObjectOnThread(t, gmColorType::ChannelToFloat(c.r), gmColorType::ChannelToFloat(c.g),
                                               gmColorType::ChannelToFloat(c.b), gmColorType::ChannelToFloat(c.a));
    t->Push(gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(o)));
    return GM_OK;
}

int ToV3(gmThread* t)
{
    const gmColorType c = gmColorOf(t->GetThis());
    t->Push(gmVariable::Vector(gmColorType::ChannelToFloat(c.r), gmColorType::ChannelToFloat(c.g),
                               gmColorType::ChannelToFloat(c.b)));
    return GM_OK;
}

const gmFunctionEntry kColorType[] = {{"colortype", ColorType, nullptr}};
const gmFunctionEntry kColorType255[] = {{"colortype_255", ColorType255, nullptr}};
// RegisterColorTypes passes this table's length as the literal 6.
const gmFunctionEntry kMembers[] = {
    {"r", Channel<0>, nullptr}, {"g", Channel<1>, nullptr}, {"b", Channel<2>, nullptr},
    {"a", Channel<3>, nullptr}, {"v4", ToV4, nullptr},      {"v3", ToV3, nullptr},
};


// --- the reference (script/gmDoc.h) -------------------------------------------------------
// A channel is stored as 0 to 65535 and read back as a float from 0 to 1.

GM_DOC_TYPE_PAGE("colortype", "drawing",
                 "A colour held as a value: four channels r, g, b, a of 16 bits each, read as floats from 0 "
                 "(none) to 1 (full). Copies are independent; the channel arithmetic saturates at 0 and 1.",
                 "Made by `colortype( r, g, b, a )` (0-1) or `colortype_255( r, g, b, a )` (0-255) and by "
                 "arithmetic on colours; a value, never released.",
                 "language.md");

// Each GM_DOC_TYPE or GM_DOC_TABLE defines a static gmDocSet that links itself into the
// program-wide list when it is constructed.
const gmDocRow kColourDocs[] = {
    {"r", "", "float -- 0-1", "The red channel."},
    {"g", "", "float -- 0-1", "The green channel."},
    {"b", "", "float -- 0-1", "The blue channel."},
    {"a", "", "float -- 0-1", "The alpha channel (1 opaque)."},
    {"v4", "", "vector4 -- (r, g, b, a), 0-1", "A new vector4 of the four channels."},
    {"v3", "", "vector -- (r, g, b), 0-1", "A vector of the red, green and blue channels; alpha is dropped."},
};
GM_DOC_TYPE("colortype", kColourDocs);

const gmDocRow kColourOperatorDocs[] = {
    {"add", "", "colortype",
     "`a + b`: channelwise sum, at most 1; a number b (0-1) stands for a grey of that value in all four channels."},
    {"sub", "", "colortype",
     "`a - b`: channelwise difference, at least 0; a number b (0-1) stands for a grey of that value in all four "
     "channels."},
    {"mul", "", "colortype",
     "`a * b`: channelwise product of two colours (white times white is just under 1), or each channel times a "
     "number, clamped to 0-1; b of another kind leaves a unchanged."},
    {"div", "", "colortype",
     "`a / b`: channelwise quotient of two colours, or each channel divided by a number, clamped to 0-1 (a channel "
     "divided by 0 is 1 unless it is 0); b of another kind leaves a unchanged."},
    {"eq", "", "int -- 1 or 0", "`a == b`: 1 when all four channels are equal."},
    {"neq", "", "int -- 1 or 0", "`a != b`: 1 when any channel differs."},
    {"getind", "", "float -- 0-1", "`c[i]`: channel i (0 r, 1 g, 2 b, 3 a) as a float."},
};
// A second row set with the same owner, "colortype"; both sets stay in the list.
GM_DOC_TYPE("colortype", kColourOperatorDocs);

// Filed as a "globals" table, so gmDocArgumentName with a null type name finds these rows and
// names argument 0 of colortype "r".
const gmDocRow kColourConstructorDocs[] = {
    {"colortype",
     "r: float or int = 0 -- 0-1; g: float or int = (none) -- 0-1; b: float or int = 0 -- 0-1; "
     "a: float or int = 1 -- 0-1; ...: any (ignored)",
     "colortype",
     "Makes a colour from channels 0 to 1 (below 0 gives 0, above 1 gives 1): none gives (0, 0, 0, 0), one value "
     "the same grey in all four channels, three an opaque colour. A value of another kind counts as 0."},
    {"colortype_255",
     "r: int or float or vector4 = 0 -- 0-255, or one vector4 of 0-1 channels; g: int or float = (none) -- "
     "0-255; b: int or float = 0 -- 0-255; a: int or float = 255 -- 0-255; ...: any (ignored)",
     "colortype",
     "Makes a colour from channels 0 to 255: none gives (0, 0, 0, 0), one number the same value in all four "
     "channels, one vector4 its (x, y, z, w) as 0-1 channels, three an opaque colour. A value of another kind "
     "counts as 0."},
};
GM_DOC_TABLE("globals", kColourConstructorDocs);

}  // namespace

void RegisterColorTypes(gmMachine* machine)
{
    machine->AddFunctionTable(kColorType, 1);
    machine->AddFunctionTable(kColorType255, 1);
    machine->AddTypeFunctions(GM_COLOR, kMembers, 6);
}
