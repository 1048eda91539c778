/*
 * Installs the math library: global numeric functions, the int64 constructor, and the methods of
 * int, int64 and float values, together with their reference rows. Each handler reads its
 * arguments through the gmlib helpers or ParamType and computes mostly in f32, with trig, exp, log
 * and pow going through double. It then pushes one result and returns GM_OK, or returns
 * GM_EXCEPTION, sometimes after logging a message. Handlers with int input and int output choose
 * the result kind from the argument types through PushNumber. The six trig names share one
 * handler, which finds its C function in the table entry's user data, and the random functions
 * draw from the shared generator in gmRandom.
 */
#include "script/lib/gmMathLib.h"

#include "script/gmDoc.h"
#include "script/gmRandom.h"
#include "script/lib/gmLibHelpers.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using gmlib::FloatOrIntError;
using gmlib::FloatOrIntParam;
using gmlib::HasParam;
using gmlib::SaturateToInt;

namespace {

// The small threshold of the safe divisions and comparisons (1e-6).
const f32 kEpsilon = [] {
    // memcpy copies the bit pattern into an f32 so the constant is an exact float, without punning
    // through a pointer cast.
    const u32 bits = 0x358637BDu;
    f32 f;
    std::memcpy(&f, &bits, 4);
    return f;
}();

// A missing argument reports GM_NULL, so switches on the type fall to their default case and fail
// the call.
i32 ParamType(gmThread* t, int i) { return HasParam(t, i) ? t->Param(i)->m_type : GM_NULL; }

// Functions of double precision applied to the float value, rounded to float.
f32 Apply(f64 (*fn)(f64), f32 x) { return f32(fn(f64(x))); }

// Pushes a float result, or its int truncation for int-in, int-out rows.
int PushNumber(gmThread* t, f32 v, bool asInt)
{
    // Example: sqrt(10) with an int gives 3.162..., truncated to 3. A NaN result becomes 0, and a
    // result outside the int range becomes the nearest end of it, through SaturateToInt.
    if (asInt) t->PushInt(SaturateToInt(v));
    else t->PushFloat(v);
    return GM_OK;
}

// --- single-argument functions --------------------------------------------------

int gmfAbs(gmThread* t)
{
    switch (ParamType(t, 0)) {
        // Negation is done in u32 so no signed overflow occurs: -5 becomes 0u - 0xFFFFFFFB = 5,
        // and the smallest int maps back to itself.
        case GM_INT: t->PushInt(i32(t->Param(0)->m_int < 0 ? 0u - u32(t->Param(0)->m_int) : u32(t->Param(0)->m_int))); return GM_OK;
        case GM_FLOAT: t->PushFloat(std::fabs(t->Param(0)->m_float)); return GM_OK;
        default: return GM_EXCEPTION;
    }
}

int gmfSgn(gmThread* t)
{
    switch (ParamType(t, 0)) {
        case GM_INT: {
            const i32 v = t->Param(0)->m_int;
            t->PushInt(v > 0 ? 1 : (v < 0 ? -1 : 0));
            return GM_OK;
        }
        case GM_FLOAT: {
            const f32 v = t->Param(0)->m_float;
            // A NaN is neither above nor equal to 0 and so gives -1.0.
            t->PushFloat(v > 0.0f ? 1.0f : (v == 0.0f ? 0.0f : -1.0f));
            return GM_OK;
        }
        default: t->LogFormat("sgn( value ) passed non-int or float"); return GM_EXCEPTION;
    }
}

int gmfSqrt(gmThread* t)
{
    f32 x;
    if (!FloatOrIntParam(t, 0, x)) return GM_EXCEPTION;
    // A negative x gives NaN from sqrt, and for an int argument that NaN becomes 0 through
    // SaturateToInt.
    return PushNumber(t, Apply(std::sqrt, x), ParamType(t, 0) == GM_INT);
}

int gmfSqr(gmThread* t)
{
    switch (ParamType(t, 0)) {
        case GM_INT: {
            const u32 v = u32(t->Param(0)->m_int);
            // Squaring in u32 wraps modulo 2^32 instead of overflowing a signed int: 70000 squared
            // is 4900000000, stored as 605032704.
            t->PushInt(i32(v * v));
            return GM_OK;
        }
        case GM_FLOAT: t->PushFloat(t->Param(0)->m_float * t->Param(0)->m_float); return GM_OK;
        default: return GM_EXCEPTION;
    }
}

int gmfPower(gmThread* t)
{
    f32 a, b;
    if (!FloatOrIntParam(t, 0, a) || !FloatOrIntParam(t, 1, b)) return GM_EXCEPTION;
    const f32 r = f32(std::pow(f64(a), f64(b)));
    // The result is an int only when both arguments are ints: power(2, 3) gives 8, power(2, -1)
    // gives 0.5 truncated to 0, and power(2.0, 3) gives 8.0.
    return PushNumber(t, r, ParamType(t, 0) == GM_INT && ParamType(t, 1) == GM_INT);
}

// floor and round also work on vectors, component by component.
int RoundingFunction(gmThread* t, f32 (*fn)(f32))
{
    switch (ParamType(t, 0)) {
        // An int is already whole and is returned unchanged.
        case GM_INT: t->PushInt(t->Param(0)->m_int); return GM_OK;
        case GM_FLOAT: t->PushFloat(fn(t->Param(0)->m_float)); return GM_OK;
        // Vectors are rounded component by component; this case serves floor and round, and ceil
        // has no such case.
        case GM_VEC3: {
            f32 x, y, z;
            t->Param(0)->GetVector(x, y, z);
            t->Push(gmVariable::Vector(fn(x), fn(y), fn(z)));
            return GM_OK;
        }
        default: return GM_EXCEPTION;
    }
}
f32 Floor(f32 x) { return std::floor(x); }
// Halves go toward +infinity: 2.5 gives 3 and -2.5 gives -2.
f32 RoundHalfUp(f32 x) { return std::floor(x + 0.5f); }
int gmfFloor(gmThread* t) { return RoundingFunction(t, Floor); }
int gmfRound(gmThread* t) { return RoundingFunction(t, RoundHalfUp); }

int gmfCeil(gmThread* t)
{
    switch (ParamType(t, 0)) {
        case GM_INT: t->PushInt(t->Param(0)->m_int); return GM_OK;
        case GM_FLOAT: t->PushFloat(std::ceil(t->Param(0)->m_float)); return GM_OK;
        default: return GM_EXCEPTION;
    }
}

int gmfFrac(gmThread* t)
{
    f32 x;
    if (!FloatOrIntParam(t, 0, x)) return GM_EXCEPTION;
    // Uses floor rather than truncation, so negatives also land in 0..1: -1.25 gives -1.25 - (-2)
    // = 0.75.
    t->PushFloat(x - std::floor(x));
    return GM_OK;
}

int gmfFmod(gmThread* t)
{
    f32 a;
    if (!FloatOrIntParam(t, 0, a)) return GM_EXCEPTION;
    // Only a float divisor is used; an int or missing one means 1.0. So fmod(7.5, 2) gives 0.5,
    // while fmod(7.5, 2.0) gives 1.5.
    const f32 b = ParamType(t, 1) == GM_FLOAT ? t->Param(1)->m_float : 1.0f;
    // The result takes the sign of a: fmod(-7.5, 2.0) gives -1.5.
    t->PushFloat(std::fmod(a, b));
    return GM_OK;
}

int gmfDegToRad(gmThread* t)
{
    f32 x;
    if (!FloatOrIntParam(t, 0, x)) return FloatOrIntError(t, 0, "floatValue");
    t->PushFloat(x * 0.017453292f);
    return GM_OK;
}

int gmfRadToDeg(gmThread* t)
{
    f32 x;
    if (!FloatOrIntParam(t, 0, x)) return FloatOrIntError(t, 0, "floatValue");
    t->PushFloat(x * 57.295776f);
    return GM_OK;
}

// cos, sin, tan, acos, asin, atan: the function is the entry's user data.
int gmfTrig(gmThread* t)
{
    f32 x;
    if (!FloatOrIntParam(t, 0, x)) return FloatOrIntError(t, 0, "floatValue");
    // The entry's user data was set by UserData(&Cos) and its siblings in kMathFunctions, so it is
    // cast back to that same f64(f64) signature.
    auto fn = reinterpret_cast<f64 (*)(f64)>(t->GetFunctionObject()->GetUserData());
    t->PushFloat(Apply(fn, x));
    return GM_OK;
}

int gmfAtan2(gmThread* t)
{
    f32 y, x;
    // The y argument comes first, as in std::atan2, so atan2(1, 0) gives pi/2.
    if (!FloatOrIntParam(t, 0, y)) return FloatOrIntError(t, 0, "floatValueY");
    if (!FloatOrIntParam(t, 1, x)) return FloatOrIntError(t, 1, "floatValueX");
    t->PushFloat(f32(std::atan2(f64(y), f64(x))));
    return GM_OK;
}

int gmfExp(gmThread* t)
{
    f32 x;
    // Exactly one argument is allowed; a second one fails the call rather than being ignored.
    if (t->GetNumParams() != 1 || !FloatOrIntParam(t, 0, x)) return GM_EXCEPTION;
    t->PushFloat(Apply(std::exp, x));
    return GM_OK;
}

int gmfLog(gmThread* t)
{
    if (t->GetNumParams() == 1) {
        f32 x;
        if (!FloatOrIntParam(t, 0, x)) return GM_EXCEPTION;
        return PushNumber(t, Apply(std::log, x), ParamType(t, 0) == GM_INT);
    }
    if (t->GetNumParams() == 2) {
        f32 base, x;
        if (!FloatOrIntParam(t, 0, base) || !FloatOrIntParam(t, 1, x)) return GM_EXCEPTION;
        // The two-argument form divides base-10 logarithms: log(10, 100) gives 2 / 1 = 2, as an
        // int because both arguments are ints.
        const f32 r = Apply(std::log10, x) / Apply(std::log10, base);
        return PushNumber(t, r, ParamType(t, 0) == GM_INT && ParamType(t, 1) == GM_INT);
    }
    return GM_EXCEPTION;
}

// --- two and three arguments ---------------------------------------------------

int MinMax(gmThread* t, bool isMax)
{
    // Two ints stay ints. Any float in the pair makes both compare as floats and gives a float, so
    // max(1, 2.5) gives 2.5.
    if (ParamType(t, 0) == GM_INT && ParamType(t, 1) == GM_INT) {
        const i32 a = t->Param(0)->m_int, b = t->Param(1)->m_int;
        t->PushInt(isMax ? (a > b ? a : b) : (a < b ? a : b));
        return GM_OK;
    }
    f32 a, b;
    if (!FloatOrIntParam(t, 0, a) || !FloatOrIntParam(t, 1, b)) return GM_EXCEPTION;
    t->PushFloat(isMax ? (a > b ? a : b) : (a < b ? a : b));
    return GM_OK;
}
int gmfMin(gmThread* t) { return MinMax(t, false); }
int gmfMax(gmThread* t) { return MinMax(t, true); }

int gmfClamp(gmThread* t)
{
    // All three arguments are checked before any is read, which is why the reads below ignore
    // FloatOrIntParam's result.
    for (int i = 0; i < 3; ++i) {
        const i32 type = ParamType(t, i);
        if (type == GM_NULL) {
            t->LogFormat("clamp passed non-int or float");
            return GM_EXCEPTION;
        }
        if (type != GM_INT && type != GM_FLOAT) {
            t->LogFormat("clamp passed unhandled parameter types");
            return GM_EXCEPTION;
        }
    }
    if (ParamType(t, 0) == GM_INT && ParamType(t, 1) == GM_INT && ParamType(t, 2) == GM_INT) {
        const i32 lo = t->Param(0)->m_int, x = t->Param(1)->m_int, hi = t->Param(2)->m_int;
        // With ints, x below lo is checked first: clamp(0, 7, 5) gives 5, and the crossed clamp(5,
        // 3, 1) gives 5.
        t->PushInt(x < lo ? lo : (hi < x ? hi : x));
        return GM_OK;
    }
    f32 lo = 0.0f, x = 0.0f, hi = 0.0f;
    FloatOrIntParam(t, 0, lo);
    FloatOrIntParam(t, 1, x);
    FloatOrIntParam(t, 2, hi);
    // The float path also tests lo first, so crossed bounds give lo; a NaN x fails both
    // comparisons and gives hi.
    t->PushFloat(lo > x ? lo : (x < hi ? x : hi));
    return GM_OK;
}

int gmfSaturate(gmThread* t)
{
    f32 x;
    if (!FloatOrIntParam(t, 0, x)) {
        t->LogFormat("saturate() passed non-float");
        return GM_EXCEPTION;
    }
    // A NaN fails both comparisons and passes through unchanged.
    t->PushFloat(x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x));
    return GM_OK;
}

// --- random numbers ------------------------------------------------------------

// An int argument read leniently: ints as they are, floats truncated, other
// values 0.
i32 LenientInt(gmThread* t, int i)
{
    switch (ParamType(t, i)) {
        case GM_INT: return t->Param(i)->m_int;
        case GM_FLOAT: return SaturateToInt(t->Param(i)->m_float);
        default: return 0;
    }
}

int gmfRandInt(gmThread* t)
{
    i32 a = 0, b;
    // With one argument it is the upper end and the lower end is 0. With two or more, the first
    // two are used and the rest are ignored.
    if (t->GetNumParams() >= 2) {
        a = LenientInt(t, 0);
        b = LenientInt(t, 1);
    } else {
        b = LenientInt(t, 0);
    }
    t->PushInt(gmRandomRange(a, b));
    return GM_OK;
}

f32 RandFloat(f32 lo, f32 hi)
{
    // Keeps the low 30 bits (0 to 2^30 - 1), scales them by 2^-30 to a fraction below 1, then maps
    // that onto lo..hi. With lo 2 and hi 4, a draw of 2^29 gives 3.
    const i32 r = gmRandomInt() & 0x3FFFFFFF;
    return lo + f32(r) * (1.0f / 1073741824.0f) * (hi - lo);
}

int gmfRandFloat(gmThread* t)
{
    f32 lo = 0.0f, hi;
    if (t->GetNumParams() >= 2) {
        if (!FloatOrIntParam(t, 0, lo)) return FloatOrIntError(t, 0, "min");
        if (!FloatOrIntParam(t, 1, hi)) return FloatOrIntError(t, 1, "max");
    } else if (!FloatOrIntParam(t, 0, hi)) {
        return FloatOrIntError(t, 0, "max");
    }
    t->PushFloat(RandFloat(lo, hi));
    return GM_OK;
}

int gmfRandSign(gmThread* t)
{
    // Maps an even draw to -1 and an odd positive draw to 1.
    t->PushFloat(f32(2 * (gmRandomInt() % 2) - 1));
    return GM_OK;
}

int gmfRandDir2d(gmThread* t)
{
    // Draws an angle over a full turn; its cos and sin give a unit vector in the xy plane with z
    // 0.
    const f32 a = RandFloat(0.0f, 6.2831855f);
    t->Push(gmVariable::Vector(Apply(std::cos, a), Apply(std::sin, a), 0.0f));
    return GM_OK;
}

int gmfRandSeed(gmThread* t)
{
    // The seed is read leniently, so randseed(3.9) seeds with 3 and a string seeds with 0.
    gmRandomSeed(u32(LenientInt(t, 0)));
    return GM_OK;
}

// --- interpolation and safe arithmetic ---------------------------------------

int gmfSmoothStep(gmThread* t)
{
    f32 lo, hi, x;
    if (!FloatOrIntParam(t, 0, lo)) return FloatOrIntError(t, 0, "min");
    if (!FloatOrIntParam(t, 1, hi)) return FloatOrIntError(t, 1, "max");
    if (!FloatOrIntParam(t, 2, x)) return FloatOrIntError(t, 2, "x");
    f32 r;
    // Equal bounds never reach the division, because any x is then either <= lo or >= hi. Example:
    // lo 0, hi 2 and x 1 give s = 0.5 and (3 - 1) * 0.25 = 0.5.
    if (x <= lo) r = 0.0f;
    else if (x >= hi) r = 1.0f;
    else {
        const f32 s = (x - lo) / (hi - lo);
        r = (3.0f - 2.0f * s) * s * s;
    }
    t->PushFloat(r);
    return GM_OK;
}

int gmfSign(gmThread* t)
{
    f32 x;
    if (!FloatOrIntParam(t, 0, x)) return FloatOrIntError(t, 0, "x");
    t->PushFloat(x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f));
    return GM_OK;
}

int gmfCopySign(gmThread* t)
{
    f32 s, m;
    if (!FloatOrIntParam(t, 0, s)) return FloatOrIntError(t, 0, "sign");
    if (!FloatOrIntParam(t, 1, m)) return FloatOrIntError(t, 1, "magnitude");
    const f32 a = std::fabs(m);
    // Only a sign strictly below 0 negates the result, so a sign of -0.0 gives a positive result.
    t->PushFloat(s < 0.0f ? -a : a);
    return GM_OK;
}

int gmfInvSafeZero(gmThread* t)
{
    f32 x;
    if (!FloatOrIntParam(t, 0, x)) return FloatOrIntError(t, 0, "x");
    // Values nearer zero than kEpsilon give 0.0 instead of a huge or infinite quotient.
    t->PushFloat(std::fabs(x) < kEpsilon ? 0.0f : 1.0f / x);
    return GM_OK;
}

int gmfSafeDiv(gmThread* t)
{
    f32 a, b;
    if (!FloatOrIntParam(t, 0, a)) return FloatOrIntError(t, 0, "a");
    if (!FloatOrIntParam(t, 1, b)) return FloatOrIntError(t, 1, "b");
    t->PushFloat(std::fabs(b) < kEpsilon ? 0.0f : a / b);
    return GM_OK;
}

// --- int64 ------------------------------------------------------------------------

int gmfInt64(gmThread* t)
{
    // The low half takes the first argument's raw word whatever its kind, and the high half counts
    // only for an int. Example: int64(5, 1) gives 2^32 + 5 = 4294967301, and int64(-1) gives
    // 4294967295 because lo is zero-extended.
    const u32 lo = HasParam(t, 0) ? t->Param(0)->m_word0 : 0u;
    const u32 hi = ParamType(t, 1) == GM_INT ? u32(t->Param(1)->m_int) : 0u;
    t->Push(gmVariable::Int64(i64((u64(hi) << 32) | lo)));
    return GM_OK;
}

// --- methods of the number types ----------------------------------------------

int gmfIntLo(gmThread* t)
{
    const gmVariable self = t->GetThis();
    // A float is truncated with saturation. Any other kind uses its raw low word, which is the
    // value of an int and the low 32 bits of an int64.
    if (self.m_type == GM_FLOAT) t->PushInt(SaturateToInt(self.m_float));
    else t->PushInt(i32(self.m_word0));
    return GM_OK;
}

int gmfIntHi(gmThread* t)
{
    const gmVariable self = t->GetThis();
    // The shift is done in u64, so a negative int64 yields its raw high word: -1 gives -1.
    t->PushInt(self.m_type == GM_INT64 ? i32(u64(self.m_int64) >> 32) : 0);
    return GM_OK;
}

int gmfEqual(gmThread* t)
{
    const gmVariable self = t->GetThis();
    f32 a;
    switch (self.m_type) {
        case GM_INT: a = f32(self.m_int); break;
        case GM_FLOAT: a = self.m_float; break;
        // An int64 receiver is compared at float precision, so large values are rounded to the
        // nearest float first.
        case GM_INT64: a = f32(self.m_int64); break;
        default: return GM_EXCEPTION;
    }
    f32 b;
    if (!FloatOrIntParam(t, 0, b)) return FloatOrIntError(t, 0, "second");
    // Only a float tolerance counts; an int tolerance falls back to kEpsilon. The test is strict,
    // so 1.Equal(1.5, 0.5) gives 0.
    const f32 tolerance = ParamType(t, 1) == GM_FLOAT ? t->Param(1)->m_float : kEpsilon;
    t->PushInt(std::fabs(a - b) < tolerance ? 1 : 0);
    return GM_OK;
}

int gmfIsNan(gmThread* t)
{
    const gmVariable self = t->GetThis();
    if (self.m_type != GM_FLOAT) return GM_EXCEPTION;
    t->PushInt(std::isnan(self.m_float) ? 1 : 0);
    return GM_OK;
}

int gmfFloatSafeDiv(gmThread* t)
{
    const gmVariable self = t->GetThis();
    if (self.m_type != GM_FLOAT) return GM_EXCEPTION;
    f32 d;
    if (!FloatOrIntParam(t, 0, d)) return FloatOrIntError(t, 0, "rhs");
    // A divisor near zero pushes the int 0 rather than a float, so the result's kind depends on
    // the divisor.
    if (std::fabs(d) < kEpsilon) t->PushInt(0);
    else t->PushFloat(self.m_float / d);
    return GM_OK;
}

// The int64 constructor, registered as its own one-entry table.
const gmFunctionEntry kInt64Constructor[] = {{"int64", gmfInt64, nullptr}};

// Stores a function pointer as an entry's user data, for gmfTrig to cast back.
template <typename Fn>
const void* UserData(Fn fn)
{
    return reinterpret_cast<const void*>(fn);
}

// Non-overloaded wrappers give each std function a single address with the exact f64(f64) type
// that gmfTrig casts to.
f64 Cos(f64 x) { return std::cos(x); }
f64 Sin(f64 x) { return std::sin(x); }
f64 Tan(f64 x) { return std::tan(x); }
f64 Acos(f64 x) { return std::acos(x); }
f64 Asin(f64 x) { return std::asin(x); }
f64 Atan(f64 x) { return std::atan(x); }

// Some handlers are bound under two names: power and pow, degtorad and deg2rad, radtodeg and
// rad2deg.
const gmFunctionEntry kMathFunctions[] = {
    {"abs", gmfAbs, nullptr},
    {"sgn", gmfSgn, nullptr},
    {"sqrt", gmfSqrt, nullptr},
    {"sqr", gmfSqr, nullptr},
    {"power", gmfPower, nullptr},
    {"pow", gmfPower, nullptr},
    {"floor", gmfFloor, nullptr},
    {"frac", gmfFrac, nullptr},
    {"ceil", gmfCeil, nullptr},
    {"round", gmfRound, nullptr},
    {"fmod", gmfFmod, nullptr},
    {"degtorad", gmfDegToRad, nullptr},
    {"deg2rad", gmfDegToRad, nullptr},
    {"radtodeg", gmfRadToDeg, nullptr},
    {"rad2deg", gmfRadToDeg, nullptr},
    {"cos", gmfTrig, UserData(&Cos)},
    {"sin", gmfTrig, UserData(&Sin)},
    {"tan", gmfTrig, UserData(&Tan)},
    {"acos", gmfTrig, UserData(&Acos)},
    {"asin", gmfTrig, UserData(&Asin)},
    {"atan", gmfTrig, UserData(&Atan)},
    {"atan2", gmfAtan2, nullptr},
    {"exp", gmfExp, nullptr},
    {"log", gmfLog, nullptr},
    {"min", gmfMin, nullptr},
    {"max", gmfMax, nullptr},
    {"clamp", gmfClamp, nullptr},
    {"saturate", gmfSaturate, nullptr},
    {"randint", gmfRandInt, nullptr},
    {"randfloat", gmfRandFloat, nullptr},
    {"randsign", gmfRandSign, nullptr},
    {"randdir2d", gmfRandDir2d, nullptr},
    {"randseed", gmfRandSeed, nullptr},
    {"smoothstep", gmfSmoothStep, nullptr},
    {"sign", gmfSign, nullptr},
    {"copysign", gmfCopySign, nullptr},
    {"inv_safe_zero", gmfInvSafeZero, nullptr},
    {"safe_div", gmfSafeDiv, nullptr},
};
// Ties the table's length to the expected count, so an added or removed entry has to update both.
static_assert(sizeof(kMathFunctions) / sizeof(kMathFunctions[0]) == 38, "38 math functions");

// Shared by int and int64 receivers; each handler switches on the receiver's type.
const gmFunctionEntry kIntMethods[] = {
    {"String", gmfNumberString, nullptr}, {"Float", gmfNumberFloat, nullptr}, {"Int", gmfNumberInt, nullptr},
    {"IntLo", gmfIntLo, nullptr},         {"IntHi", gmfIntHi, nullptr},       {"Equal", gmfEqual, nullptr},
};
// The six int methods in the same order, plus IsNan and SafeDiv.
const gmFunctionEntry kFloatMethods[] = {
    {"String", gmfNumberString, nullptr}, {"Float", gmfNumberFloat, nullptr}, {"Int", gmfNumberInt, nullptr},
    {"IntLo", gmfIntLo, nullptr},         {"IntHi", gmfIntHi, nullptr},       {"Equal", gmfEqual, nullptr},
    {"IsNan", gmfIsNan, nullptr},         {"SafeDiv", gmfFloatSafeDiv, nullptr},
};

// --- the reference (script/gmDoc.h) -------------------------------------------------------
// Angles are radians. "int in, int out" functions compute in floats and give
// an int (truncated toward zero) when their arguments are ints. A failed call
// ends the calling thread with a script error.

#define DOC_SAME(name, as) {name, "", "see " as, "The same as `" as "`."}
// Builds the row of a one-argument trig function, with the shared argument and failure text.
#define DOC_TRIG(name, what)                                                                                   \
    {name, "floatValue: float or int -- radians", "float",                                                      \
     what " Another kind is an error and the call fails."}
const gmDocRow kMathDocs[] = {
    {"abs", "x: int or float -- the number", "int or float -- of x's kind",
     "The absolute value (an int wraps for the smallest int). Another kind fails the call without a message."},
    {"sgn", "x: int or float -- the number", "int or float -- -1, 0 or 1 of x's kind",
     "The sign of x (a NaN gives -1.0). Another kind logs \"sgn( value ) passed non-int or float\" and fails."},
    {"sqrt", "x: int or float -- the number, not negative", "int or float -- int for an int x (truncated)",
     "The square root. Another kind fails the call without a message."},
    {"sqr", "x: int or float -- the number", "int or float -- of x's kind",
     "x times x (an int wraps). Another kind fails the call without a message."},
    {"power", "a: int or float -- the base; b: int or float -- the exponent", "int or float -- int when both are ints",
     "a to the power b. A missing argument or another kind fails the call without a message."},
    DOC_SAME("pow", "power"),
    {"floor", "x: int or float or vector -- the number or vector", "int or float or vector -- of x's kind",
     "Rounds down (an int stays as it is, a vector componentwise). Another kind fails the call without a message."},
    {"frac", "x: float or int -- the number", "float -- 0 up to 1",
     "x minus floor(x): the fractional part, never negative. Another kind fails the call without a message."},
    {"ceil", "x: int or float -- the number", "int or float -- of x's kind",
     "Rounds up (an int stays as it is). Another kind fails the call without a message."},
    {"round", "x: int or float or vector -- the number or vector", "int or float or vector -- of x's kind",
     "floor(x + 0.5): halves round up (an int stays as it is, a vector componentwise). Another kind fails the call "
     "without a message."},
    {"fmod", "a: float or int -- the number divided; b: float = 1.0 -- only a float counts", "float",
     "The remainder of a divided by b, with the sign of a. Another kind for a fails the call without a message."},
    {"degtorad", "floatValue: float or int -- degrees", "float -- radians",
     "Degrees to radians. Another kind is an error and the call fails."},
    {"deg2rad", "floatValue: float or int -- degrees", "float -- radians", "The same as `degtorad`."},
    {"radtodeg", "floatValue: float or int -- radians", "float -- degrees",
     "Radians to degrees. Another kind is an error and the call fails."},
    {"rad2deg", "floatValue: float or int -- radians", "float -- degrees", "The same as `radtodeg`."},
    DOC_TRIG("cos", "The cosine."),
    DOC_TRIG("sin", "The sine."),
    DOC_TRIG("tan", "The tangent."),
    {"acos", "floatValue: float or int -- -1 to 1", "float -- radians, 0 to pi",
     "The arc cosine (NaN outside -1 to 1). Another kind is an error and the call fails."},
    {"asin", "floatValue: float or int -- -1 to 1", "float -- radians, -pi/2 to pi/2",
     "The arc sine (NaN outside -1 to 1). Another kind is an error and the call fails."},
    {"atan", "floatValue: float or int -- the tangent, any size", "float -- radians, -pi/2 to pi/2",
     "The arc tangent. Another kind is an error and the call fails."},
    {"atan2", "floatValueY: float or int -- the y of the direction; floatValueX: float or int -- the x of the direction", "float -- radians, -pi to pi",
     "The angle of the direction (x, y) from the x axis. Another kind is an error and the call fails."},
    {"exp", "x: float or int -- the exponent", "float", "e to the power x. Another count or kind fails the call without a message."},
    {"log", "base: float or int = e -- given with x only; x: float or int -- the number, above 0", "int or float -- int when all are ints",
     "With one argument the natural logarithm of it; with two, the logarithm of x to the base. Another count or "
     "kind fails the call without a message."},
    {"min", "a: int or float -- a number; b: int or float -- the other number", "int or float -- int when both are ints",
     "The smaller of a and b. A missing argument or another kind fails the call without a message."},
    {"max", "a: int or float -- a number; b: int or float -- the other number", "int or float -- int when both are ints",
     "The greater of a and b. A missing argument or another kind fails the call without a message."},
    {"clamp", "lo: int or float -- the lower bound; x: int or float -- the number; hi: int or float -- the upper bound", "int or float -- int when all are ints",
     "x kept between lo and hi (lo wins when the bounds cross). A missing argument logs \"clamp passed non-int or "
     "float\", another kind \"clamp passed unhandled parameter types\", and the call fails."},
    {"saturate", "x: float or int -- the number", "float -- 0 to 1",
     "x kept between 0 and 1 (a NaN stays NaN). Another kind logs \"saturate() passed non-float\" and fails."},
    {"randint", "a: int = 0 -- given with b only, floats truncated; b: int -- the end, not included", "int",
     "A random int from a up to but not including b (a when a equals b; with b below a, from a up by the "
     "difference). Another kind counts as 0."},
    {"randfloat", "min: float or int = 0.0 -- given with max only; max: float or int -- the upper end of the range", "float",
     "A random float from min up to max. Another kind is an error and the call fails."},
    {"randsign", "", "float -- -1.0 or 1.0", "A random sign."},
    {"randdir2d", "", "vector -- (x, y, 0) of length 1", "A random direction in the plane."},
    {"randseed", "seed: int -- floats truncated", "nothing",
     "Restarts the random numbers of every script from the seed, so that the same seed gives the same numbers. "
     "Another kind counts as 0."},
    {"smoothstep", "min: float or int -- where the curve starts (0); max: float or int -- where it ends (1); x: float or int -- the number placed on it", "float -- 0 to 1",
     "0 up to min, 1 from max, and the smooth curve (3 - 2t) t t between, t = (x - min) / (max - min). Another kind "
     "is an error and the call fails."},
    {"sign", "x: float or int -- the number", "float -- -1.0, 0.0 or 1.0",
     "The sign of x (0.0 for a NaN). Another kind is an error and the call fails."},
    {"copysign", "sign: float or int -- gives the sign; magnitude: float or int -- gives the size", "float",
     "The size of magnitude with the sign of sign (negative only when sign is below 0). Another kind is an error "
     "and the call fails."},
    {"inv_safe_zero", "x: float or int -- the divisor", "float",
     "1 / x; 0.0 when x is nearer 0 than 0.000001. Another kind is an error and the call fails."},
    {"safe_div", "a: float or int -- the number divided; b: float or int -- the divisor", "float",
     "a / b; 0.0 when b is nearer 0 than 0.000001. Another kind is an error and the call fails."},
    {"int64", "lo: int = 0 -- the low 32 bits; hi: int = 0 -- the high 32 bits, only an int counts", "int64",
     "Makes a 64-bit int from two 32-bit halves; int64(n) widens an int that is not negative."},
};
#undef DOC_TRIG
GM_DOC_TABLE("globals", kMathDocs);

const gmDocRow kNumberDocs[] = {
    {"String", "", "string", "The number as text: an int in decimal, a float with six decimals (\"2.500000\")."},
    {"Float", "", "float", "The number as a float."},
    {"Int", "", "int",
     "The number as an int: a float truncated toward zero (saturating), an int64's low 32 bits."},
    {"IntLo", "", "int", "The low 32 bits of an int64; an int as it is; a float truncated toward zero."},
    {"IntHi", "", "int", "The high 32 bits of an int64; 0 for an int or a float."},
    {"Equal", "second: float or int -- the number compared with; tolerance: float = 0.000001 -- only a float counts", "int -- 1 or 0",
     "Whether the number and second differ by less than the tolerance. Another kind for second is an error and "
     "the call fails."},
};
GM_DOC_TYPE("int int64 float", kNumberDocs);

const gmDocRow kFloatDocs[] = {
    {"IsNan", "", "int -- 1 or 0", "Whether the float is not a number (NaN)."},
    {"SafeDiv", "rhs: float or int -- the divisor", "float or int -- int 0 for a divisor near 0",
     "The float divided by rhs; the int 0 when rhs is nearer 0 than 0.000001. Another kind is an error and the call "
     "fails."},
};
GM_DOC_TYPE("float", kFloatDocs);
#undef DOC_SAME

// atoi without the undefined results of out-of-range text: saturates.
i32 TextToInt(const char* text)
{
    // strtoll saturates at the long long range and gives 0 for text without a leading number. The
    // result is then clamped to the int range, so "99999999999" gives INT_MAX.
    const long long v = std::strtoll(text, nullptr, 10);
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : i32(v));
}

}  // namespace

int gmfNumberString(gmThread* t)
{
    const gmVariable self = t->GetThis();
    char buffer[512];
    switch (self.m_type) {
        case GM_INT: std::snprintf(buffer, sizeof(buffer), "%d", self.m_int); break;
        // A float prints with six decimals.
        case GM_FLOAT: std::snprintf(buffer, sizeof(buffer), "%f", f64(self.m_float)); break;
        case GM_INT64: std::snprintf(buffer, sizeof(buffer), "%" PRId64, self.m_int64); break;
        // A string receiver is returned unchanged, without a copy.
        case GM_STRING: t->Push(self); return GM_OK;
        default: return GM_EXCEPTION;
    }
    t->PushNewString(buffer);
    return GM_OK;
}

int gmfNumberFloat(gmThread* t)
{
    const gmVariable self = t->GetThis();
    switch (self.m_type) {
        case GM_INT: t->PushFloat(f32(self.m_int)); return GM_OK;
        case GM_FLOAT: t->PushFloat(self.m_float); return GM_OK;
        // An int64 goes through double before float.
        case GM_INT64: t->PushFloat(f32(f64(self.m_int64))); return GM_OK;
        // atof gives 0 for text that does not start with a number.
        case GM_STRING: t->PushFloat(f32(std::atof(self.m_string->GetString()))); return GM_OK;
        default: return GM_EXCEPTION;
    }
}

int gmfNumberInt(gmThread* t)
{
    const gmVariable self = t->GetThis();
    switch (self.m_type) {
        case GM_INT: t->PushInt(self.m_int); return GM_OK;
        case GM_FLOAT: t->PushInt(SaturateToInt(self.m_float)); return GM_OK;
        // Keeps the low 32 bits, so 2^32 + 7 gives 7.
        case GM_INT64: t->PushInt(i32(u32(u64(self.m_int64)))); return GM_OK;
        case GM_STRING: t->PushInt(TextToInt(self.m_string->GetString())); return GM_OK;
        default: return GM_EXCEPTION;
    }
}

void RegisterMathLibrary(gmMachine* machine)
{
    machine->AddFunctionTable(kInt64Constructor, 1);
    machine->AddFunctionTable(kMathFunctions, int(sizeof(kMathFunctions) / sizeof(kMathFunctions[0])));
    // The counts 6 and 8 passed here are the lengths of kIntMethods and kFloatMethods and must
    // change with those tables.
    machine->AddTypeFunctions(GM_INT, kIntMethods, 6);
    machine->AddTypeFunctions(GM_INT64, kIntMethods, 6);
    machine->AddTypeFunctions(GM_FLOAT, kFloatMethods, 8);
}
