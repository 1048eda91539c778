// The vector4 type: members, operators and collector callbacks.
#include "script/gmVector4.h"

#include "script/gmDoc.h"

#include "script/gmMachine.h"
#include "script/gmValueTypeArgs.h"

#include <cmath>
#include <cstdio>

namespace {

using gmargs::NumberParam;

// Size of one payload: four f32 components, allocated by NewVector4Object and released by
// Destruct.
constexpr u32 kPayloadBytes = 16;

// A local copy of the four components, so members can compute without touching the shared object.
struct V4 {
    f32 c[4];
};

// Gives the object's float array only for a GM_VEC4 variable whose user object exists. Every other
// value, including a vector4 whose payload pointer is null, gives null, and callers treat that as
// a wrong argument.
f32* Payload(const gmVariable& v)
{
    if (v.m_type != GM_VEC4 || !v.m_user) return nullptr;
    return static_cast<f32*>(v.m_user->m_user);
}

// Allocates a fresh object for every result, so arithmetic and most members never change their
// receiver. The user object is wrapped as an object variable tagged GM_VEC4.
gmVariable MakeValue(gmMachine* m, const V4& v)
{
    return gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(NewVector4Object(m, v.c[0], v.c[1], v.c[2], v.c[3])));
}
// Pushes the new vector4 as the call's return value and reports success.
int Push(gmThread* t, const V4& v)
{
    t->Push(MakeValue(t->GetMachine(), v));
    return GM_OK;
}
int PushF(gmThread* t, f32 f)
{
    t->PushFloat(f);
    return GM_OK;
}

// The receiver's payload; logs and returns null when the receiver is not a
// vector4.
f32* Self(gmThread* t)
{
    f32* p = Payload(t->GetThis());
    if (!p) t->LogFormat("expecting this as vector4");
    return p;
}
// Copies the receiver's payload into a local V4 named V, or returns GM_EXCEPTION from the calling
// member when the receiver is not a vector4. Changes to V stay local; members that must change the
// object in place use Self directly.
#define SELF(V)                          \
    f32* V##_p = Self(t);                \
    if (!V##_p) return GM_EXCEPTION;     \
    V4 V;                                \
    std::memcpy(V.c, V##_p, sizeof(V.c))

// A vector4 argument; logs and fails when it is not one.
bool Vec4Param(gmThread* t, int i, V4& out)
{
    const f32* p = Payload(gmargs::Param(t, i));
    if (!p) {
        t->LogFormat("expecting param %d (%s) as vector4", i, "v");
        return false;
    }
    std::memcpy(out.c, p, sizeof(out.c));
    return true;
}

// Rounds a double result from the <cmath> calls back to a component float.
f32 D(f64 x) { return f32(x); }

// --- constructor and Rotate2d ---------------------------------------------------------

int Construct(gmThread* t)
{
    // Starts from zeros, so a missing argument leaves its component at 0.
    V4 v{{0.0f, 0.0f, 0.0f, 0.0f}};
    const int n = t->GetNumParams();
    // Only the first four arguments are read and any extra ones are ignored; an argument that is
    // not a number gives 0 for its slot.
    for (int i = 0; i < n && i < 4; ++i) {
        f32 f;
        v.c[i] = gmargs::ReadNumber(*t->Param(i), f) ? f : 0.0f;
    }
    // A single argument fills all four slots: vector4(5) gives (5, 5, 5, 5), while vector4(1, 2)
    // gives (1, 2, 0, 0).
    if (n == 1) v.c[1] = v.c[2] = v.c[3] = v.c[0];
    return Push(t, v);
}

int Rotate2d(gmThread* t)
{
    f32 a = 0.0f;
    // The receiver is the int or float the method is called on. If it cannot be read as a number,
    // the angle stays 0 and the result is (-1, -0, 0, 0).
    gmargs::ReadNumber(t->GetThis(), a);
    // Both cos and sin are negated, so an angle of 0 points along -x; for a = pi/2 the result is
    // about (0, -1, 0, 0).
    return Push(t, {{-D(std::cos(f64(a))), -D(std::sin(f64(a))), 0.0f, 0.0f}});
}

// --- members --------------------------------------------------------------------------------

template <int C>
int Component(gmThread* t)
{
    // The template index C picks the component, so one body serves x, y, z and w.
    SELF(v);
    return PushF(t, v.c[C]);
}
int XY(gmThread* t)
{
    SELF(v);
    // The dropped slots come back as 0, not as the receiver's z and w.
    return Push(t, {{v.c[0], v.c[1], 0.0f, 0.0f}});
}
int ZW(gmThread* t)
{
    SELF(v);
    return Push(t, {{v.c[2], v.c[3], 0.0f, 0.0f}});
}
int XYZ(gmThread* t)
{
    SELF(v);
    return Push(t, {{v.c[0], v.c[1], v.c[2], 0.0f}});
}
int XYZW(gmThread* t)
{
    SELF(v);
    return Push(t, v);
}
int V3(gmThread* t)
{
    SELF(v);
    // Gives a value of the built-in vector type (x, y, z) and drops w; that result is not an
    // object shared by copies.
    t->Push(gmVariable::Vector(v.c[0], v.c[1], v.c[2]));
    return GM_OK;
}
// Sum of squares over all four components, w included, so (1, 0, 0, 1) has squared length 2.
f32 LenSqr(const V4& v) { return v.c[0] * v.c[0] + v.c[1] * v.c[1] + v.c[2] * v.c[2] + v.c[3] * v.c[3]; }
int Length(gmThread* t)
{
    SELF(v);
    return PushF(t, gmargs::Sqrt(LenSqr(v)));
}
int LengthSquared(gmThread* t)
{
    SELF(v);
    return PushF(t, LenSqr(v));
}
int Unit(gmThread* t)
{
    SELF(v);
    const f32 l = gmargs::Sqrt(LenSqr(v));
    // A zero vector returns zeros instead of dividing by zero. Otherwise each component is scaled
    // by 1 / length; for example (3, 4, 0, 0) has length 5 and gives (0.6, 0.8, 0, 0).
    if (l == 0.0f) return Push(t, {{0.0f, 0.0f, 0.0f, 0.0f}});
    const f32 r = 1.0f / l;
    return Push(t, {{v.c[0] * r, v.c[1] * r, v.c[2] * r, v.c[3] * r}});
}
int Angle(gmThread* t)
{
    SELF(v);
    const int n = t->GetNumParams();
    // Without an argument, gives the angle of (x, y) from the +x axis through atan2, in -pi..pi; z
    // and w are ignored.
    if (n == 0) return PushF(t, D(std::atan2(f64(v.c[1]), f64(v.c[0]))));
    if (n > 1) {
        t->LogFormat("expecting 0 or 1 vector param");
        return GM_EXCEPTION;
    }
    V4 u;
    if (!Vec4Param(t, 0, u)) return GM_EXCEPTION;
    // Only x and y take part. d is their dot product, clamped to -1..1 so that acos always gets a
    // value in its domain.
    f32 d = v.c[0] * u.c[0] + v.c[1] * u.c[1];
    if (d < -1.0f) d = -1.0f;
    if (d > 1.0f) d = 1.0f;
    // c is the z of the 2-D cross product, and its sign picks the direction; a c of 0 gives the
    // negated angle. Example: v = (1, 0) and u = (0, 1) give d = 0, acos = pi/2 and c = 1, so the
    // result is +pi/2; swapping them gives c = -1 and -pi/2.
    const f32 c = v.c[0] * u.c[1] - v.c[1] * u.c[0];
    const f32 a = D(std::acos(f64(d)));
    return PushF(t, c > 0.0f ? a : -a);
}
int Perp(gmThread* t)
{
    SELF(v);
    // A quarter turn counterclockwise of (x, y): (1, 0) gives (0, 1); z and w are dropped.
    return Push(t, {{-v.c[1], v.c[0], 0.0f, 0.0f}});
}
int Dot(gmThread* t)
{
    SELF(v);
    V4 u;
    if (!Vec4Param(t, 0, u)) return GM_EXCEPTION;
    // All four components take part here, unlike in angle.
    return PushF(t, v.c[0] * u.c[0] + v.c[1] * u.c[1] + v.c[2] * u.c[2] + v.c[3] * u.c[3]);
}
// Applies f to each component of a copy of the receiver and pushes the result as a new vector4.
template <typename F>
int Map(gmThread* t, F f)
{
    SELF(v);
    V4 r;
    for (int i = 0; i < 4; ++i) r.c[i] = f(v.c[i]);
    return Push(t, r);
}
// Pairs each receiver component with the same component of argument 0. An argument that is not a
// vector4 fails the call before f runs.
template <typename F>
int Map2(gmThread* t, F f)
{
    SELF(v);
    V4 u;
    if (!Vec4Param(t, 0, u)) return GM_EXCEPTION;
    V4 r;
    for (int i = 0; i < 4; ++i) r.c[i] = f(v.c[i], u.c[i]);
    return Push(t, r);
}
int Abs(gmThread* t)
{
    return Map(t, [](f32 c) { return std::fabs(c); });
}
int Exp(gmThread* t)
{
    return Map(t, [](f32 c) { return D(std::exp(f64(c))); });
}
int Sign(gmThread* t)
{
    // A NaN component fails both comparisons and gives 0.
    return Map(t, [](f32 c) { return c < 0.0f ? -1.0f : (c > 0.0f ? 1.0f : 0.0f); });
}
int Min(gmThread* t)
{
    // The receiver's component is kept unless the argument's component is strictly smaller; a NaN
    // in the argument therefore never replaces it.
    return Map2(t, [](f32 a, f32 b) { return b < a ? b : a; });
}
int Max(gmThread* t)
{
    return Map2(t, [](f32 a, f32 b) { return b > a ? b : a; });
}
// Each component held to the range -|u| .. |u| of the argument's component.
int Clamp(gmThread* t)
{
    // Example: a component of 5 against a limit of -2 uses m = 2 and gives 2, and a component of
    // -7 gives -2.
    return Map2(t, [](f32 a, f32 b) {
        const f32 m = std::fabs(b);
        return a < -m ? -m : (a > m ? m : a);
    });
}
// The receiver reflected about the plane with normal u: v - 2 (v.u / u.u) u.
int Reflect(gmThread* t)
{
    SELF(v);
    V4 n;
    if (!Vec4Param(t, 0, n)) return GM_EXCEPTION;
    const f32 nn = LenSqr(n);
    // A zero normal gives f = 0, so the result is an unchanged copy. Example: v = (1, -1, 0, 0)
    // and n = (0, 2, 0, 0) give v.n = -2, n.n = 4 and f = -0.5, so r = v + n = (1, 1, 0, 0).
    const f32 f = nn == 0.0f ? 0.0f : (v.c[0] * n.c[0] + v.c[1] * n.c[1] + v.c[2] * n.c[2] + v.c[3] * n.c[3]) / nn;
    V4 r;
    for (int i = 0; i < 4; ++i) r.c[i] = v.c[i] - 2.0f * f * n.c[i];
    return Push(t, r);
}
int Rot(gmThread* t)
{
    SELF(v);
    f32 a;
    if (!NumberParam(t, 0, "angle", a)) return GM_EXCEPTION;
    // Counterclockwise 2-D rotation by a radians, with z and w set to 0: (1, 0, 5, 5) turned by
    // pi/2 gives about (0, 1, 0, 0).
    const f32 c = D(std::cos(f64(a))), s = D(std::sin(f64(a)));
    return Push(t, {{v.c[0] * c - v.c[1] * s, v.c[1] * c + v.c[0] * s, 0.0f, 0.0f}});
}
// Parameter names for the error texts of set_x to set_w, indexed like the components.
constexpr const char* kComponentNames[4] = {"x", "y", "z", "w"};
template <int C>
int SetComponent(gmThread* t)
{
    // Works on the SELF copy, so the receiver stays as it was and the changed copy is the result.
    SELF(v);
    f32 value;
    if (!NumberParam(t, 0, kComponentNames[C], value)) return GM_EXCEPTION;
    v.c[C] = value;
    return Push(t, v);
}
template <int C>
int ReplaceComponent(gmThread* t)
{
    // Writes through the payload pointer, so every variable holding this object sees the new
    // component; nothing is pushed.
    f32* p = Self(t);
    if (!p) return GM_EXCEPTION;
    f32 value;
    if (!NumberParam(t, 0, "v", value)) return GM_EXCEPTION;
    p[C] = value;
    return GM_OK;
}
// replace_v3 copies a vector's three payload words; the float forms convert
// ints and take any other argument's payload word as it stands.
int ReplaceV3(gmThread* t)
{
    f32* p = Self(t);
    if (!p) return GM_EXCEPTION;
    // Writes straight into the first three payload floats, so w keeps its value.
    gmargs::Param(t, 0).GetVector(p[0], p[1], p[2]);
    return GM_OK;
}
int ReplaceV4(gmThread* t)
{
    f32* p = Self(t);
    if (!p) return GM_EXCEPTION;
    V4 u;
    if (!Vec4Param(t, 0, u)) return GM_EXCEPTION;
    // The argument is first copied into a local. The full 16 bytes then overwrite the payload,
    // which also works when the argument and the receiver are the same object.
    std::memcpy(p, u.c, sizeof(u.c));
    return GM_OK;
}
f32 FloatWord(const gmVariable& v)
{
    f32 f;
    return gmargs::ReadNumber(v, f) ? f : gmargs::WordAsFloat(v);
}
template <int N>
int ReplaceNf(gmThread* t)
{
    f32* p = Self(t);
    if (!p) return GM_EXCEPTION;
    // All arguments are gathered before the payload is touched. N fixes how many of x, y, z and w
    // change, so replace_2f(1, 2) leaves z and w as they were.
    f32 r[N];
    for (int i = 0; i < N; ++i) r[i] = FloatWord(gmargs::Param(t, i));
    std::memcpy(p, r, sizeof(r));
    return GM_OK;
}
template <bool Fixed>
int ToString(gmThread* t)
{
    SELF(v);
    char buffer[128];
    // %g prints the shortest form (1 as "1") and %f prints six decimals ("1.000000"); snprintf
    // cuts off anything beyond the 128-byte buffer.
    std::snprintf(buffer, sizeof(buffer), Fixed ? "vector4( %f,%f,%f,%f )" : "vector4( %g,%g,%g,%g )", f64(v.c[0]),
                  f64(v.c[1]), f64(v.c[2]), f64(v.c[3]));
    t->PushNewString(buffer);
    return GM_OK;
}
int Equal(gmThread* t)
{
    SELF(v);
    f32 e;
    // The epsilon (argument 1) is checked before the vector (argument 0), so when both are wrong
    // the epsilon error is the one logged.
    if (!gmargs::ReadNumber(gmargs::Param(t, 1), e)) {
        t->LogFormat(gmargs::kFloatOrInt, 1, "epsilon");
        return GM_EXCEPTION;
    }
    V4 u;
    if (!Vec4Param(t, 0, u)) return GM_EXCEPTION;
    bool eq = true;
    // The comparison is strict, so an epsilon of 0 never counts any pair as equal. With epsilon
    // 0.1, (1, 2, 3, 4) and (1.05, 2, 3, 4) give 1, and a NaN component gives 0.
    for (int i = 0; i < 4; ++i) eq = eq && std::fabs(v.c[i] - u.c[i]) < e;
    t->PushInt(eq ? 1 : 0);
    return GM_OK;
}
#undef SELF

// --- collector callbacks --------------------------------------------------------------------

bool Trace(gmMachine*, gmUserObject*, gmGarbageCollector*, int, int& workDone)
{
    // The payload holds plain floats with no references to other objects, so tracing only records
    // one unit of work and reports the object as done.
    ++workDone;
    return true;
}
void Destruct(gmMachine* machine, gmUserObject* object)
{
    // Releases the 16-byte payload from NewVector4Object and clears the pointer, so Payload and
    // AsString then see null.
    if (object->m_user) machine->Sys_Free(object->m_user);
    object->m_user = nullptr;
}
void AsString(gmMachine*, gmUserObject* object, char* buffer, int size)
{
    // Returns early for a zero or negative size before that size is handed to snprintf as a
    // size_t.
    if (size <= 0) return;
    const f32* p = static_cast<const f32*>(object->m_user);
    if (!p) {
        std::snprintf(buffer, size_t(size), "vector4( )");
        return;
    }
    std::snprintf(buffer, size_t(size), "vector4( %g,%g,%g,%g )", f64(p[0]), f64(p[1]), f64(p[2]), f64(p[3]));
}

// --- operators ------------------------------------------------------------------------------

// An operand as four floats: a vector4 as is, an int or float splat.
bool Operand(const gmVariable& v, V4& out)
{
    // A vector4 operand is copied, so the result never aliases either operand.
    if (const f32* p = Payload(v)) {
        std::memcpy(out.c, p, sizeof(out.c));
        return true;
    }
    f32 f;
    if (gmargs::ReadNumber(v, f)) {
        // A number applies to all four slots: vector4(1, 2, 3, 4) - 1 gives (0, 1, 2, 3), and 2 *
        // v doubles each component.
        out = {{f, f, f, f}};
        return true;
    }
    // Any other kind of operand makes the operator produce null.
    return false;
}

bool IndexOperand(const gmVariable& v, i32& index)
{
    // Only an int from 0 to 3 is accepted as an index; a float such as 1.0 is rejected just like
    // an int out of range.
    if (v.m_type != GM_INT || v.m_int < 0 || v.m_int > 3) return false;
    index = v.m_int;
    return true;
}

// Reads outside 0..3 give null.
void GetInd(gmThread*, gmVariable* o)
{
    // o[0] holds the vector4 and also receives the result, and o[1] is the index.
    const f32* p = Payload(o[0]);
    i32 i;
    if (!p || !IndexOperand(o[1], i)) {
        o[0].Nullify();
        return;
    }
    o[0].SetFloat(p[i]);
}
// Stores a number (ints converted) at 0..3; any other index or value is an
// error of the script.
void SetInd(gmThread* t, gmVariable* o)
{
    // o[0] is the vector4, o[1] the index and o[2] the new value. The write goes into the shared
    // payload, so every holder sees it.
    f32* p = Payload(o[0]);
    i32 i;
    f32 value;
    if (!p || !IndexOperand(o[1], i)) {
        t->LogFormat("vector4 index out of range (0 to 3)");
        // On failure the message is logged first and the first operand slot is then nullified.
        o[0].Nullify();
        return;
    }
    if (!gmargs::ReadNumber(o[2], value)) {
        t->LogFormat("vector4 components are set from float or int");
        o[0].Nullify();
        return;
    }
    p[i] = value;
}

void Add(gmThread* t, gmVariable* o)
{
    gmMachine* m = t->GetMachine();
    // A string on either side turns + into text joining, using each value's FormatText form,
    // before any vector arithmetic.
    if (o[0].m_type == GM_STRING || o[1].m_type == GM_STRING) {
        char a[256], b[256], joined[512];
        o[0].FormatText(m, a, sizeof(a));
        o[1].FormatText(m, b, sizeof(b));
        // snprintf returns the length it wanted to write. n is clamped to 0 on error and to 511 on
        // truncation, so NewString never reads past joined.
        const int n = std::snprintf(joined, sizeof(joined), "%s%s", a, b);
        o[0].SetString(m->NewString(joined, n < 0 ? 0 : (n >= int(sizeof(joined)) ? int(sizeof(joined)) - 1 : n)));
        return;
    }
    V4 a, b;
    // Either side may be the vector4, so both 1 + v and v + 1 give (x+1, y+1, z+1, w+1).
    if (!Operand(o[0], a) || !Operand(o[1], b)) {
        o[0].Nullify();
        return;
    }
    for (int i = 0; i < 4; ++i) a.c[i] += b.c[i];
    o[0] = MakeValue(m, a);
}
// Op selects the operation at compile time: 0 subtracts, 1 multiplies and 2 divides, matching the
// O_SUB, O_MUL and O_DIV registrations.
template <int Op>
void Arith(gmThread* t, gmVariable* o)
{
    V4 a, b;
    if (!Operand(o[0], a) || !Operand(o[1], b)) {
        o[0].Nullify();
        return;
    }
    for (int i = 0; i < 4; ++i) {
        // Float division by a zero component follows IEEE rules without an error: 1 / 0 gives
        // infinity and 0 / 0 gives NaN.
        if constexpr (Op == 0) a.c[i] -= b.c[i];
        else if constexpr (Op == 1) a.c[i] *= b.c[i];
        else a.c[i] /= b.c[i];
    }
    o[0] = MakeValue(t->GetMachine(), a);
}

// One global function named vector4 that builds values.
const gmFunctionEntry kConstructor[] = {{"vector4", Construct, nullptr}};
// Registered on both int and float, so a number's Rotate2d method yields a direction.
const gmFunctionEntry kRotate2d[] = {{"Rotate2d", Rotate2d, nullptr}};

// Several names appear in two spellings bound to the same function; the entry count is checked
// below.
const gmFunctionEntry kMembers[] = {
    {"x", Component<0>, nullptr},
    {"y", Component<1>, nullptr},
    {"z", Component<2>, nullptr},
    {"w", Component<3>, nullptr},
    {"xy", XY, nullptr},
    {"zw", ZW, nullptr},
    {"xyz", XYZ, nullptr},
    {"xyzw", XYZW, nullptr},
    {"v3", V3, nullptr},
    {"length", Length, nullptr},
    {"Length", Length, nullptr},
    {"lengthSquared", LengthSquared, nullptr},
    {"LengthSquared", LengthSquared, nullptr},
    {"unit", Unit, nullptr},
    {"Unit", Unit, nullptr},
    {"angle", Angle, nullptr},
    {"perp", Perp, nullptr},
    {"dot", Dot, nullptr},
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
    {"set_w", SetComponent<3>, nullptr},
    {"replace_x", ReplaceComponent<0>, nullptr},
    {"replace_y", ReplaceComponent<1>, nullptr},
    {"replace_z", ReplaceComponent<2>, nullptr},
    {"replace_w", ReplaceComponent<3>, nullptr},
    {"replace_v3", ReplaceV3, nullptr},
    {"replace_v4", ReplaceV4, nullptr},
    {"replace_2f", ReplaceNf<2>, nullptr},
    {"replace_3f", ReplaceNf<3>, nullptr},
    {"replace_4f", ReplaceNf<4>, nullptr},
    {"Angle", Angle, nullptr},
    {"String", ToString<false>, nullptr},
    {"StringFloat", ToString<true>, nullptr},
    {"equal", Equal, nullptr},
    {"Equal", Equal, nullptr},
};
// Ties the table's length to the expected count, so an added or removed entry has to update both.
static_assert(sizeof(kMembers) / sizeof(kMembers[0]) == 44, "vector4 has 44 member entries");


// --- the reference (script/gmDoc.h) -------------------------------------------------------
// Unlike a vector, a vector4 is an object: the replace_ members change it in
// place, and two names for one vector4 see the change.

GM_DOC_TYPE_PAGE("vector4", "language",
                 "Four floats (x, y, z, w) held in an object: colours (red, green, blue, alpha, 0-1), rectangles, "
                 "shader values. `v[i]` reads and writes component i (0-3).",
                 "Made by `vector4( x, y, z, w )`, by arithmetic and by the engine's functions; collected when no "
                 "longer used.",
                 "language.md");

// Builds a documentation row that refers a second spelling to its main entry.
#define DOC_SAME(name, as) {name, "", "see " as, "The same as `" as "`."}
const gmDocRow kVector4Docs[] = {
    {"x", "", "float", "Component 0."},
    {"y", "", "float", "Component 1."},
    {"z", "", "float", "Component 2."},
    {"w", "", "float", "Component 3."},
    {"xy", "", "vector4", "(x, y, 0, 0)."},
    {"zw", "", "vector4", "(z, w, 0, 0)."},
    {"xyz", "", "vector4", "(x, y, z, 0)."},
    {"xyzw", "", "vector4", "A new copy."},
    {"v3", "", "vector", "The vector (x, y, z)."},
    {"length", "", "float", "The length of all four components."},
    {"lengthSquared", "", "float", "The squared length of all four components."},
    {"unit", "", "vector4", "Scaled to length 1; (0, 0, 0, 0) for length zero."},
    {"angle", "other: vector4 = (none) -- a direction", "float -- radians",
     "Without an argument the angle of (x, y) from the x axis; with one, the signed angle to the other's (x, y). "
     "More than one argument, or another kind, is an error and the call fails."},
    {"perp", "", "vector4", "(-y, x, 0, 0)."},
    {"dot", "v: vector4 -- the other vector", "float", "The dot product of all four components. Another kind is an error and the call fails."},
    {"abs", "", "vector4", "Each component made positive."},
    {"rot", "angle: float or int -- radians", "vector4", "(x, y) turned by the angle, z and w 0."},
    {"clamp", "v: vector4 -- limits", "vector4", "Each component held between -|limit| and |limit|."},
    {"exp", "", "vector4", "e to the power of each component."},
    {"sign", "", "vector4", "-1, 0 or 1 for each component."},
    {"min", "v: vector4 -- the vector compared with", "vector4", "The smaller of each pair of components."},
    {"max", "v: vector4 -- the vector compared with", "vector4", "The larger of each pair of components."},
    {"reflect", "v: vector4 -- normal", "vector4", "Mirrored at the plane of the normal."},
    {"set_x", "x: float or int -- the new x", "vector4", "A copy with x replaced."},
    {"set_y", "y: float or int -- the new y", "vector4", "A copy with y replaced."},
    {"set_z", "z: float or int -- the new z", "vector4", "A copy with z replaced."},
    {"set_w", "w: float or int -- the new w", "vector4", "A copy with w replaced."},
    {"replace_x", "v: float or int -- the new x", "nothing", "Changes x in place."},
    {"replace_y", "v: float or int -- the new y", "nothing", "Changes y in place."},
    {"replace_z", "v: float or int -- the new z", "nothing", "Changes z in place."},
    {"replace_w", "v: float or int -- the new w", "nothing", "Changes w in place."},
    {"replace_v3", "v: vector -- the new x, y and z", "nothing", "Changes x, y and z in place to the vector's."},
    {"replace_v4", "v: vector4 -- the new components", "nothing", "Changes all four components in place."},
    {"replace_2f", "x: float or int -- the new x; y: float or int -- the new y", "nothing", "Changes x and y in place."},
    {"replace_3f", "x: float or int -- the new x; y: float or int -- the new y; z: float or int -- the new z", "nothing", "Changes x, y and z in place."},
    {"replace_4f", "x: float or int -- the new x; y: float or int -- the new y; z: float or int -- the new z; w: float or int -- the new w", "nothing",
     "Changes all four components in place."},
    {"String", "", "string", "The text \"vector4( x,y,z,w )\" with shortest numbers."},
    {"StringFloat", "", "string", "The text \"vector4( x,y,z,w )\" with six decimals."},
    {"equal", "v: vector4 -- the vector compared with; epsilon: float or int -- differences below it count as equal", "int -- 1 or 0",
     "Whether each component differs by less than epsilon (which must be given)."},
    DOC_SAME("Length", "length"),
    DOC_SAME("LengthSquared", "lengthSquared"),
    DOC_SAME("Unit", "unit"),
    DOC_SAME("Angle", "angle"),
    DOC_SAME("Equal", "equal"),
};
#undef DOC_SAME
GM_DOC_TYPE("vector4", kVector4Docs);

const gmDocRow kVector4OperatorDocs[] = {
    {"getind", "", "float or null", "`v[i]`: component i (0-3); null for another index."},
    {"setind", "", "nothing",
     "`v[i] = x`: sets component i (0-3) to a number; another index or value is an error and the thread ends."},
    {"add", "", "vector4 or string", "`a + b`: componentwise sum (a number adds to all four); with a string, the texts joined."},
    {"sub", "", "vector4", "`a - b`: componentwise difference (a number applies to all four)."},
    {"mul", "", "vector4", "`a * b`: componentwise product (a number applies to all four)."},
    {"div", "", "vector4", "`a / b`: componentwise quotient (a number applies to all four)."},
    {"eq", "", "int -- 1 or 0", "`a == b`: 1 when both are the same vector4 object (use `equal` to compare values)."},
    {"neq", "", "int -- 1 or 0", "`a != b`: 1 when they are different objects."},
    {"not", "", "int -- always 0", "`!v`: 0 (a vector4 is always true)."},
};
GM_DOC_TYPE("vector4", kVector4OperatorDocs);

const gmDocRow kVector4ConstructorDocs[] = {
    {"vector4", "x: float or int = 0 -- component 0, alone it fills all four; y: float or int = (x) -- given with x; z: float or int = 0 -- component 2; w: float or int = 0 -- component 3",
     "vector4", "Makes a vector4: one number fills all four; a missing or non-number component is 0."},
};
GM_DOC_TABLE("globals", kVector4ConstructorDocs);

const gmDocRow kRotate2dDocs[] = {
    {"Rotate2d", "", "vector4", "For an angle a (radians): (-cos a, -sin a, 0, 0)."},
};
GM_DOC_TYPE("int float", kRotate2dDocs);

}  // namespace

gmUserObject* NewVector4Object(gmMachine* machine, f32 x, f32 y, f32 z, f32 w)
{
    // The payload is allocated from the machine and filled before the user object is created, so
    // the object never holds uninitialised floats; Destruct later releases it through Sys_Free.
    f32* p = static_cast<f32*>(machine->Sys_Alloc(kPayloadBytes));
    p[0] = x;
    p[1] = y;
    p[2] = z;
    p[3] = w;
    return machine->NewUserObject(p, GM_VEC4);
}

gmUserObject* NewVector4ObjectOnThread(gmThread* thread, f32 x, f32 y, f32 z, f32 w)
{
    return NewVector4Object(thread->GetMachine(), x, y, z, w);
}

gmUserObject* NewVector4ObjectFromData(gmThread* thread, const void* data16)
{
    f32 c[4];
    // memcpy lets data16 have any alignment; it must point to at least 16 readable bytes.
    std::memcpy(c, data16, sizeof(c));
    return NewVector4Object(thread->GetMachine(), c[0], c[1], c[2], c[3]);
}

bool gmGetVector4(const gmVariable& value, f32 out[4])
{
    // Payload gives null both for other kinds and for a vector4 without a payload, so out is left
    // untouched in both cases.
    const f32* p = Payload(value);
    if (!p) return false;
    std::memcpy(out, p, 16);
    return true;
}

void RegisterVector4Type(gmMachine* machine)
{
    // The constructor goes into the global function table, while the members, callbacks and
    // operators below are bound to type GM_VEC4.
    machine->AddFunctionTable(kConstructor, 1, nullptr, 1);
    machine->DefineType("vector4", GM_VEC4);
    machine->AddTypeFunctions(GM_VEC4, kMembers, int(sizeof(kMembers) / sizeof(kMembers[0])));
    machine->SetTypeCallbacks(GM_VEC4, Trace, Destruct, AsString);
    // Only index reads and writes and + - * / get handlers of this type here.
    machine->SetTypeOperator(GM_VEC4, O_GETIND, nullptr, GetInd);
    machine->SetTypeOperator(GM_VEC4, O_SETIND, nullptr, SetInd);
    machine->SetTypeOperator(GM_VEC4, O_ADD, nullptr, Add);
    machine->SetTypeOperator(GM_VEC4, O_SUB, nullptr, Arith<0>);
    machine->SetTypeOperator(GM_VEC4, O_MUL, nullptr, Arith<1>);
    machine->SetTypeOperator(GM_VEC4, O_DIV, nullptr, Arith<2>);
    // The same one-entry table is used for both number types.
    machine->AddTypeFunctions(GM_INT, kRotate2d, 1);
    machine->AddTypeFunctions(GM_FLOAT, kRotate2d, 1);
}
