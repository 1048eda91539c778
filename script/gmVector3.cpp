// The vector type's members. A vector is a value: members read the receiver
// (a copy) and push a new value; none changes what it was called on.
#include "script/gmVector3.h"

#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmValueTypeArgs.h"
#include "script/gmVector4.h"

#include <cmath>
#include <cstdio>

namespace {

using gmargs::NumberParam;
using gmargs::Sqrt;

// 0.000001 in single precision (bits 0x358637BD).
constexpr f32 kEpsilon = 0.000001f;

// Plain component triple, used between reading the receiver or arguments and pushing a result.
struct V3 {
    f32 x, y, z;
};

// A receiver that is not a vector reads as (0, 0, 0) instead of failing.
V3 Receiver(const gmThread* t)
{
    const gmVariable self = t->GetThis();
    V3 v{0.0f, 0.0f, 0.0f};
    if (self.m_type == GM_VEC3) self.GetVector(v.x, v.y, v.z);
    return v;
}

// A vector argument: its payload read as three floats, whatever its type.
V3 VectorParam(const gmThread* t, int i)
{
    // A missing argument comes back as null, whose zero payload reads as (0, 0, 0). Numbers are
    // not converted: their payload bits are read directly as floats.
    const gmVariable p = gmargs::Param(t, i);
    V3 v;
    p.GetVector(v.x, v.y, v.z);
    return v;
}

// Returns GM_OK so that members can end with `return Push(...)`. PushF does the same for float
// results.
int Push(gmThread* t, const V3& v)
{
    t->Push(gmVariable::Vector(v.x, v.y, v.z));
    return GM_OK;
}
int PushF(gmThread* t, f32 f)
{
    t->PushFloat(f);
    return GM_OK;
}

// --- constructor and Rotate2d ----------------------------------------------------

int Construct(gmThread* t)
{
    // Argument counts choose the shape. vector3() gives (0, 0, 0), vector3(2) gives (2, 2, 2),
    // vector3(1, 2) gives (1, 2, 0) and vector3(1, 2, 3) gives (1, 2, 3). Extra arguments past the
    // third are ignored.
    const int n = t->GetNumParams();
    f32 a = 0.0f, b = 0.0f, c = 0.0f;
    if (n == 0) return Push(t, {0.0f, 0.0f, 0.0f});
    if (!NumberParam(t, 0, "x", a)) return GM_EXCEPTION;
    if (n == 1) return Push(t, {a, a, a});
    if (!NumberParam(t, 1, "y", b)) return GM_EXCEPTION;
    // A third argument that is not a number reads as 0 without an error, unlike x and y.
    if (n >= 3 && !gmargs::ReadNumber(*t->Param(2), c)) c = 0.0f;
    return Push(t, {a, b, c});
}

// Registered on int and float, so the receiver number is the angle in radians and a non-number
// leaves it at 0. The result is the negated cosine and sine: angle 0 gives (-1, -0, 0).
int Rotate2d(gmThread* t)
{
    f32 a = 0.0f;
    gmargs::ReadNumber(t->GetThis(), a);
    return Push(t, {-f32(std::cos(f64(a))), -f32(std::sin(f64(a))), 0.0f});
}

// --- members ---------------------------------------------------------------------------

int X(gmThread* t) { return PushF(t, Receiver(t).x); }
int Y(gmThread* t) { return PushF(t, Receiver(t).y); }
int Z(gmThread* t) { return PushF(t, Receiver(t).z); }
// Keeps x and y and sets z to 0.
int XY(gmThread* t)
{
    const V3 v = Receiver(t);
    return Push(t, {v.x, v.y, 0.0f});
}
int XYZ(gmThread* t) { return Push(t, Receiver(t)); }

// Only a float argument sets w: an int such as 1 is not converted and gives w 0. The new vector4
// object is pushed under GM_VEC4.
int V4(gmThread* t)
{
    const V3 v = Receiver(t);
    const gmVariable p = gmargs::Param(t, 0);
    const f32 w = p.m_type == GM_FLOAT ? p.m_float : 0.0f;
    t->Push(gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(NewVector4ObjectOnThread(t, v.x, v.y, v.z, w))));
    return GM_OK;
}
int V4One(gmThread* t)
{
    const V3 v = Receiver(t);
    t->Push(gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(NewVector4ObjectOnThread(t, v.x, v.y, v.z, 1.0f))));
    return GM_OK;
}

int Len(gmThread* t)
{
    const V3 v = Receiver(t);
    return PushF(t, Sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
}
int Len2d(gmThread* t)
{
    const V3 v = Receiver(t);
    return PushF(t, Sqrt(v.x * v.x + v.y * v.y));
}
// Compares the squared length with kEpsilon, so any (x, y) shorter than about 0.001 gives 0. For
// example (0.0005, 0.0005) has s = 5e-7 and yields 0.
int Len2dSafeZero(gmThread* t)
{
    const V3 v = Receiver(t);
    const f32 s = v.x * v.x + v.y * v.y;
    return PushF(t, s <= kEpsilon ? 0.0f : Sqrt(s));
}
int LenSqr(gmThread* t)
{
    const V3 v = Receiver(t);
    return PushF(t, v.x * v.x + v.y * v.y + v.z * v.z);
}
int LenSqr2d(gmThread* t)
{
    const V3 v = Receiver(t);
    return PushF(t, v.x * v.x + v.y * v.y);
}

// Here the length itself is compared with kEpsilon, not its square. On failure nothing is pushed
// and the thread gets GM_EXCEPTION.
int Unit(gmThread* t)
{
    const V3 v = Receiver(t);
    const f32 l = Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (l <= kEpsilon) {
        t->LogFormat("vector of length zero passed to Vector.unit()");
        return GM_EXCEPTION;
    }
    // Takes the reciprocal once, leaving three multiplies instead of three divides.
    const f32 r = 1.0f / l;
    return Push(t, {v.x * r, v.y * r, v.z * r});
}

// Chooses what a zero-length input does. Fail logs and raises, Null returns GM_OK without pushing
// (documented as null), and Zero pushes a zero result.
enum class Degenerate { Fail, Null, Zero };

// Divides all three components by the length of (x, y) alone. For example (3, 4, 10) becomes (0.6,
// 0.8, 2).
template <Degenerate D>
int Unit2d(gmThread* t)
{
    const V3 v = Receiver(t);
    const f32 l = Sqrt(v.x * v.x + v.y * v.y);
    if (l <= kEpsilon) {
        if constexpr (D == Degenerate::Fail) {
            t->LogFormat("vector of length zero passed to Vector.unit()");
            return GM_EXCEPTION;
        } else if constexpr (D == Degenerate::Null) {
            return GM_OK;
        } else {
            return Push(t, {0.0f, 0.0f, 0.0f});
        }
    }
    const f32 r = 1.0f / l;
    return Push(t, {v.x * r, v.y * r, v.z * r});
}

template <Degenerate D>
int Angle2d(gmThread* t)
{
    // v is a copy that is scaled in place further down.
    V3 v = Receiver(t);
    const int n = t->GetNumParams();
    if (n == 0) {
        // With no argument, the safe variants test for an exact zero (x, y), not for kEpsilon. The
        // Fail variant passes (0, 0) to atan2.
        if constexpr (D != Degenerate::Fail) {
            if (v.x == 0.0f && v.y == 0.0f) return D == Degenerate::Null ? GM_OK : PushF(t, 0.0f);
        }
        return PushF(t, f32(std::atan2(f64(v.y), f64(v.x))));
    }
    if (n > 1) {
        t->LogFormat("expecting 0 or 1 vector param");
        return GM_EXCEPTION;
    }
    // From here on the result is the signed angle from this direction to the argument. Both
    // directions are scaled to unit (x, y) before the dot product.
    V3 w = VectorParam(t, 0);
    const f32 l1 = Sqrt(v.x * v.x + v.y * v.y);
    const f32 l2 = Sqrt(w.x * w.x + w.y * w.y);
    if constexpr (D != Degenerate::Fail) {
        if (l1 < kEpsilon || l2 < kEpsilon) return D == Degenerate::Null ? GM_OK : PushF(t, 0.0f);
    }
    // In the Fail variant a direction shorter than kEpsilon reaches this point and is used
    // unscaled.
    if (!(l1 < kEpsilon)) {
        const f32 r = 1.0f / l1;
        v = {v.x * r, v.y * r, v.z * r};
    }
    if (!(l2 < kEpsilon)) {
        const f32 r = 1.0f / l2;
        w = {w.x * r, w.y * r, w.z * r};
    }
    f32 d = v.x * w.x + v.y * w.y;
    // Rounding can push the dot product of two unit vectors just past ±1, where acos has no real
    // result. Clamping keeps it inside.
    if (d < -1.0f) d = -1.0f;
    if (d > 1.0f) d = 1.0f;
    // The z of the 2D cross product sets the sign. For v = (1, 0) and w = (0, 1), d is 0 and c is
    // 1, giving +π/2. For w = (0, -1) the result is -π/2. Exactly opposite directions give c = 0
    // and so -π.
    const f32 c = w.y * v.x - w.x * v.y;
    const f32 a = f32(std::acos(f64(d)));
    return PushF(t, c > 0.0f ? a : -a);
}

// Quarter turn anticlockwise with z cleared, so (1, 0, 5) becomes (0, 1, 0).
int Perp2d(gmThread* t)
{
    const V3 v = Receiver(t);
    return Push(t, {-v.y, v.x, 0.0f});
}
int Dot(gmThread* t)
{
    const V3 v = Receiver(t), w = VectorParam(t, 0);
    return PushF(t, v.x * w.x + v.y * w.y + v.z * w.z);
}
// The z of the 2D cross product, so (1, 0) with (0, 1) gives 1. It is positive when the argument
// lies anticlockwise of the receiver.
int Det2d(gmThread* t)
{
    const V3 v = Receiver(t), w = VectorParam(t, 0);
    return PushF(t, v.x * w.y - v.y * w.x);
}
int Abs(gmThread* t)
{
    const V3 v = Receiver(t);
    return Push(t, {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}
// Standard 2D rotation with z set to 0. For example (1, 0) rotated by π/2 gives about (0, 1, 0).
int Rot(gmThread* t)
{
    const V3 v = Receiver(t);
    f32 a;
    if (!NumberParam(t, 0, "angle", a)) return GM_EXCEPTION;
    const f32 c = f32(std::cos(f64(a))), s = f32(std::sin(f64(a)));
    return Push(t, {v.x * c - v.y * s, v.y * c + v.x * s, 0.0f});
}
// The lower bound is tested first, so when lo > hi the result is lo.
f32 Clamp1(f32 c, f32 lo, f32 hi) { return c < lo ? lo : (c > hi ? hi : c); }
// Missing bounds read as (0, 0, 0), which clamps every component to 0.
int Clamp(gmThread* t)
{
    const V3 v = Receiver(t), lo = VectorParam(t, 0), hi = VectorParam(t, 1);
    return Push(t, {Clamp1(v.x, lo.x, hi.x), Clamp1(v.y, lo.y, hi.y), Clamp1(v.z, lo.z, hi.z)});
}
f32 Exp1(f32 c) { return f32(std::exp(f64(c))); }
int Exp(gmThread* t)
{
    const V3 v = Receiver(t);
    return Push(t, {Exp1(v.x), Exp1(v.y), Exp1(v.z)});
}
// Zero, negative zero and NaN all give 0, since both comparisons are false for them.
f32 Sign1(f32 c) { return c < 0.0f ? -1.0f : (c > 0.0f ? 1.0f : 0.0f); }
int Sign(gmThread* t)
{
    const V3 v = Receiver(t);
    return Push(t, {Sign1(v.x), Sign1(v.y), Sign1(v.z)});
}
// On ties, or when the argument component is NaN, the comparison is false and the receiver's
// component is kept. Max below behaves the same way.
int Min(gmThread* t)
{
    const V3 v = Receiver(t), w = VectorParam(t, 0);
    return Push(t, {w.x < v.x ? w.x : v.x, w.y < v.y ? w.y : v.y, w.z < v.z ? w.z : v.z});
}
int Max(gmThread* t)
{
    const V3 v = Receiver(t), w = VectorParam(t, 0);
    return Push(t, {w.x > v.x ? w.x : v.x, w.y > v.y ? w.y : v.y, w.z > v.z ? w.z : v.z});
}
int Reflect(gmThread* t)
{
    const V3 v = Receiver(t), n = VectorParam(t, 0);
    // Dividing by the normal's squared length lets the normal have any length. For v = (1, -1, 0)
    // and n = (0, 2, 0): f = -2 / 4 = -0.5, f2 = -1, and the result is (1, 1, 0).
    const f32 f = (v.x * n.x + v.y * n.y + v.z * n.z) / (n.x * n.x + n.y * n.y + n.z * n.z);
    const f32 f2 = 2.0f * f;
    return Push(t, {v.x - f2 * n.x, v.y - f2 * n.y, v.z - f2 * n.z});
}
// C selects x (0), y (1) or z (2) at compile time. Only the receiver's copy is changed before it
// is pushed.
template <int C>
int SetComponent(gmThread* t)
{
    V3 v = Receiver(t);
    f32 value;
    if (!NumberParam(t, 0, "value", value)) return GM_EXCEPTION;
    (C == 0 ? v.x : (C == 1 ? v.y : v.z)) = value;
    return Push(t, v);
}
template <bool Fixed>
int ToString(gmThread* t)
{
    const V3 v = Receiver(t);
    char buffer[128];
    // %f prints six decimals and %g the shortest form. The 128-byte buffer bounds the text through
    // snprintf.
    std::snprintf(buffer, sizeof(buffer), Fixed ? "vector3( %f,%f,%f )" : "vector3( %g,%g,%g )", f64(v.x), f64(v.y),
                  f64(v.z));
    t->PushNewString(buffer);
    return GM_OK;
}
int Equal(gmThread* t)
{
    const V3 v = Receiver(t), w = VectorParam(t, 0);
    f32 e = kEpsilon;
    // An epsilon that is not a number silently falls back to kEpsilon.
    if (t->GetNumParams() >= 2 && !gmargs::ReadNumber(*t->Param(1), e)) e = kEpsilon;
    // The test is strict, so a difference of exactly e counts as unequal, and any epsilon of zero
    // or below always gives 0.
    const bool eq = std::fabs(v.x - w.x) < e && std::fabs(v.y - w.y) < e && std::fabs(v.z - w.z) < e;
    t->PushInt(eq ? 1 : 0);
    return GM_OK;
}
// Components with a magnitude of kEpsilon or less are returned as they stand, not inverted. For
// example (2, 0, -4) gives (0.5, 0, -0.25).
f32 Rcp1(f32 c) { return std::fabs(c) > kEpsilon ? 1.0f / c : c; }
int Rcp(gmThread* t)
{
    const V3 v = Receiver(t);
    return Push(t, {Rcp1(v.x), Rcp1(v.y), Rcp1(v.z)});
}
int Avg2d(gmThread* t)
{
    const V3 v = Receiver(t);
    return PushF(t, (v.x + v.y) * 0.5f);
}
int MaxLen2d(gmThread* t)
{
    const V3 v = Receiver(t);
    f32 m;
    if (!NumberParam(t, 0, "maxlen", m)) return GM_EXCEPTION;
    const f32 s = v.x * v.x + v.y * v.y;
    // Comparing squares skips the square root whenever the vector is already short enough. When it
    // is too long, all three components are scaled by m divided by the length. For example (6, 8,
    // 1) with m 5 gives k 0.5 and (3, 4, 0.5).
    if (s > m * m) {
        const f32 k = m / Sqrt(s);
        return Push(t, {v.x * k, v.y * k, v.z * k});
    }
    return Push(t, v);
}
// Returns GM_OK and pushes nothing.
int CheckInfNan2d(gmThread*) { return GM_OK; }

// Three global names share one constructor.
const gmFunctionEntry kConstructors[] = {
    {"vector3", Construct, nullptr},
    {"v3", Construct, nullptr},
    {"v2", Construct, nullptr},
};
// The single Rotate2d entry, registered on both int and float.
const gmFunctionEntry kRotate2d[] = {{"Rotate2d", Rotate2d, nullptr}};

// Each alias near the end points at the same function as its main name, so the behaviour of each
// pair cannot drift apart.
const gmFunctionEntry kMembers[] = {
    {"x", X, nullptr},
    {"y", Y, nullptr},
    {"z", Z, nullptr},
    {"xy", XY, nullptr},
    {"xyz", XYZ, nullptr},
    {"v4", V4, nullptr},
    {"v4_1", V4One, nullptr},
    {"len", Len, nullptr},
    {"len2d", Len2d, nullptr},
    {"len2d_safe_zero", Len2dSafeZero, nullptr},
    {"lensqr", LenSqr, nullptr},
    {"lensqr2d", LenSqr2d, nullptr},
    {"unit", Unit, nullptr},
    {"unit2d", Unit2d<Degenerate::Fail>, nullptr},
    {"unit2d", Unit2d<Degenerate::Fail>, nullptr},
    {"unit2d_safe", Unit2d<Degenerate::Null>, nullptr},
    {"unit2d_safe_zero", Unit2d<Degenerate::Zero>, nullptr},
    {"angle2d", Angle2d<Degenerate::Fail>, nullptr},
    {"angle2d_safe", Angle2d<Degenerate::Null>, nullptr},
    {"angle2d_safe_zero", Angle2d<Degenerate::Zero>, nullptr},
    {"perp2d", Perp2d, nullptr},
    {"dot", Dot, nullptr},
    {"det2d", Det2d, nullptr},
    {"abs", Abs, nullptr},
    {"rot", Rot, nullptr},
    {"clamp", Clamp, nullptr},
    {"exp", Exp, nullptr},
    {"sign", Sign, nullptr},
    {"min", Min, nullptr},
    {"max", Max, nullptr},
    {"reflect", Reflect, nullptr},
    {"set_x", SetComponent<0>, nullptr},
    {"set_y", SetComponent<1>, nullptr},
    {"set_z", SetComponent<2>, nullptr},
    {"String", ToString<false>, nullptr},
    {"StringFloat", ToString<true>, nullptr},
    {"equal", Equal, nullptr},
    {"rcp", Rcp, nullptr},
    {"avg2d", Avg2d, nullptr},
    {"maxlen2d", MaxLen2d, nullptr},
    {"perp", Perp2d, nullptr},
    {"length", Len, nullptr},
    {"Length", Len, nullptr},
    {"lengthSquared", LenSqr, nullptr},
    {"LengthSquared", LenSqr, nullptr},
    {"Unit", Unit, nullptr},
    {"Equal", Equal, nullptr},
    {"Rcp", Rcp, nullptr},
    {"angle", Angle2d<Degenerate::Fail>, nullptr},
    {"Angle", Angle2d<Degenerate::Fail>, nullptr},
    {"AngleSafe", Angle2d<Degenerate::Null>, nullptr},
    {"AngleSafeZero", Angle2d<Degenerate::Zero>, nullptr},
    {"CheckInfNan2d", CheckInfNan2d, nullptr},
};
// Keeps the entry count fixed. Adding or removing a member needs this count updated, along with
// its row in kVectorDocs.
static_assert(sizeof(kMembers) / sizeof(kMembers[0]) == 53, "the vector type has 53 member entries");


// --- the reference (script/gmDoc.h) -------------------------------------------------------
// Members never change the vector they are called on; "2d" members use x and
// y only. Angles are radians.

GM_DOC_TYPE_PAGE("vector", "language",
                 "Three floats (x, y, z) held as a value: positions, sizes, directions, colours. Copies are "
                 "independent; members give new values.",
                 "Made by `vector3( x, y, z )` (also `v3`, `v2`), by arithmetic on vectors and by the engine's "
                 "functions; a value, never released.",
                 "language.md");

// Builds a reference row for an alias that points readers to its main name.
#define DOC_SAME(name, as) {name, "", "see " as, "The same as `" as "`."}
// Each row holds the name, the parameter text, the result text and the description, in that order.
const gmDocRow kVectorDocs[] = {
    {"x", "", "float", "The x component."},
    {"y", "", "float", "The y component."},
    {"z", "", "float", "The z component."},
    {"xy", "", "vector", "The vector with z set to 0."},
    {"xyz", "", "vector", "A copy of the vector."},
    {"v4", "w: float = 0.0 -- only a float counts", "vector4", "A vector4 of x, y, z and w."},
    {"v4_1", "", "vector4", "A vector4 of x, y, z and 1."},
    {"len", "", "float", "The length."},
    {"len2d", "", "float", "The length of (x, y)."},
    {"len2d_safe_zero", "", "float", "The length of (x, y); 0 when nearly zero."},
    {"lensqr", "", "float", "The squared length."},
    {"lensqr2d", "", "float", "The squared length of (x, y)."},
    {"unit", "", "vector -- length 1",
     "The vector scaled to length 1. A vector of length zero is an error and the call fails."},
    {"unit2d", "", "vector -- (x, y) of length 1",
     "The vector scaled so that (x, y) has length 1. A zero (x, y) is an error and the call fails."},
    {"unit2d_safe", "", "vector or null", "As `unit2d`; null for a zero (x, y)."},
    {"unit2d_safe_zero", "", "vector", "As `unit2d`; (0, 0, 0) for a zero (x, y)."},
    {"angle2d", "other: vector = (none) -- a direction",
     "float -- radians",
     "Without an argument the direction's angle from the x axis (atan2); with one, the signed angle from this "
     "direction to the other. More than one argument is an error and the call fails."},
    {"angle2d_safe", "other: vector = (none) -- a direction", "float or null -- radians",
     "As `angle2d`; null when a direction is zero."},
    {"angle2d_safe_zero", "other: vector = (none) -- a direction", "float -- radians",
     "As `angle2d`; 0 when a direction is zero."},
    {"perp2d", "", "vector", "(x, y) turned a quarter anticlockwise: (-y, x, 0)."},
    {"dot", "other: vector -- read as it stands", "float", "The dot product."},
    {"det2d", "other: vector -- read as it stands", "float", "x * other.y - y * other.x."},
    {"abs", "", "vector", "Each component made positive."},
    {"rot", "angle: float or int -- radians", "vector",
     "(x, y) turned by the angle anticlockwise, z 0. Another kind is an error and the call fails."},
    {"clamp", "lo: vector -- the lower bound of each component; hi: vector -- the upper bound of each component", "vector", "Each component clamped between lo's and hi's."},
    {"exp", "", "vector", "e to the power of each component."},
    {"sign", "", "vector", "-1, 0 or 1 for each component."},
    {"min", "other: vector -- the vector compared with", "vector", "The smaller of each pair of components."},
    {"max", "other: vector -- the vector compared with", "vector", "The larger of each pair of components."},
    {"reflect", "normal: vector -- the plane's normal, any length but not zero", "vector", "The vector mirrored at the plane of the normal."},
    {"set_x", "value: float or int -- the new x", "vector", "A copy with x replaced. Another kind is an error and the call fails."},
    {"set_y", "value: float or int -- the new y", "vector", "A copy with y replaced. Another kind is an error and the call fails."},
    {"set_z", "value: float or int -- the new z", "vector", "A copy with z replaced. Another kind is an error and the call fails."},
    {"String", "", "string", "The text \"vector3( x,y,z )\" with shortest numbers."},
    {"StringFloat", "", "string", "The text \"vector3( x,y,z )\" with six decimals."},
    {"equal", "other: vector -- the vector compared with; epsilon: float or int = 0.000001 -- differences below it count as equal", "int -- 1 or 0",
     "Whether each component differs by less than epsilon."},
    {"rcp", "", "vector", "1 / each component (a component near zero is kept)."},
    {"avg2d", "", "float", "(x + y) / 2."},
    {"maxlen2d", "maxlen: float or int -- the longest (x, y) length allowed", "vector",
     "The vector shortened so that (x, y) is at most maxlen long. Another kind is an error and the call fails."},
    {"CheckInfNan2d", "", "nothing", "Does nothing; kept for scripts."},
    DOC_SAME("perp", "perp2d"),
    DOC_SAME("length", "len"),
    DOC_SAME("Length", "len"),
    DOC_SAME("lengthSquared", "lensqr"),
    DOC_SAME("LengthSquared", "lensqr"),
    DOC_SAME("Unit", "unit"),
    DOC_SAME("Equal", "equal"),
    DOC_SAME("Rcp", "rcp"),
    DOC_SAME("angle", "angle2d"),
    DOC_SAME("Angle", "angle2d"),
    DOC_SAME("AngleSafe", "angle2d_safe"),
    DOC_SAME("AngleSafeZero", "angle2d_safe_zero"),
};
#undef DOC_SAME
GM_DOC_TYPE("vector", kVectorDocs);

// Describes the vector's operators by their gmOperatorName names. The rows only describe them;
// none of the operators is defined here.
const gmDocRow kVectorOperatorDocs[] = {
    {"getind", "", "float", "`v[i]`: component i (1 y, 2 z, any other index x)."},
    {"add", "", "vector", "`a + b`: componentwise sum of two vectors."},
    {"sub", "", "vector", "`a - b`: componentwise difference of two vectors."},
    {"mul", "", "vector", "`a * b`: componentwise product; a number multiplies every component."},
    {"div", "", "vector", "`a / b`: componentwise quotient; a number divides every component."},
    {"mod", "", "vector", "`a % b`: componentwise remainder (fmod); a number applies to every component."},
    {"lt", "", "int -- 1 or 0", "`a < b`: 1 when every component is smaller."},
    {"gt", "", "int -- 1 or 0", "`a > b`: 1 when every component is larger."},
    {"lte", "", "int -- 1 or 0", "`a <= b`: 1 when no component is larger."},
    {"gte", "", "int -- 1 or 0", "`a >= b`: 1 when no component is smaller."},
    {"eq", "", "int -- 1 or 0", "`a == b`: 1 when all three components are equal."},
    {"neq", "", "int -- 1 or 0", "`a != b`: 1 when any component differs."},
    {"neg", "", "vector", "`-a`: every component negated."},
    {"pos", "", "vector", "`+a`: the vector unchanged."},
    {"not", "", "int -- always 0", "`!a`: 0 (a vector is always true)."},
};
GM_DOC_TYPE("vector", kVectorOperatorDocs);

// Describes the three global constructors, with the argument rules that Construct applies.
const gmDocRow kVectorConstructorDocs[] = {
    {"vector3", "x: float or int = 0 -- the first component; y: float or int = (x) -- given with x; z: float or int = 0 -- the third component, another kind reads as 0", "vector",
     "Makes a vector: none gives (0, 0, 0), one number (x, x, x), two (x, y, 0). Another kind for x or y is an "
     "error and the call fails."},
    {"v3", "x: float or int = 0 -- the first component; y: float or int = (x) -- the second component, given with x; z: float or int = 0 -- the third component, another kind reads as 0", "vector", "The same as `vector3`."},
    {"v2", "x: float or int = 0 -- the first component; y: float or int = (x) -- the second component, given with x; z: float or int = 0 -- the third component, another kind reads as 0", "vector", "The same as `vector3`."},
};
GM_DOC_TABLE("globals", kVectorConstructorDocs);

}  // namespace

// Constructors go into the global function table, Rotate2d becomes a member of int and float, and
// the member table is attached to GM_VEC3. The member count is taken from the array itself.
void RegisterVector3Type(gmMachine* machine)
{
    machine->AddFunctionTable(kConstructors, 3);
    machine->AddTypeFunctions(GM_INT, kRotate2d, 1);
    machine->AddTypeFunctions(GM_FLOAT, kRotate2d, 1);
    machine->AddTypeFunctions(GM_VEC3, kMembers, int(sizeof(kMembers) / sizeof(kMembers[0])));
}
