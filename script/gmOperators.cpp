// Native operator sets of the basic types. A binary operator runs on the
// record of the larger operand type and must read a smaller-typed operand by
// the conversions below; its result goes into the first operand.
#include "script/gmDoc.h"
#include "script/gmMachine.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// --- operand reading --------------------------------------------------------

GM_FORCEINLINE f32 AsFloat(const gmVariable& v)
{
    // An int operand is converted to float; any other type has the bits of its first word read as
    // a float, which for a vector is its x component (see AsIndex).
    if (v.m_type == GM_INT) return f32(v.m_int);
    f32 f;
    const u32 w = v.m_word0;
    // memcpy moves the 32 bits without an aliasing cast, so the word's bit pattern becomes the
    // float unchanged.
    std::memcpy(&f, &w, 4);
    return f;
}

// Float to int conversions saturate and read NaN as 0.
template <typename T>
T SaturatingTruncate(f64 x)
{
    // NaN is tested first because every comparison with NaN is false, so NaN would otherwise reach
    // the T(x) conversion, which is undefined for it.
    if (std::isnan(x)) return 0;
    // Out-of-range values clamp to the type's limits instead of converting, which would be
    // undefined: for i32, 3e9 gives 2147483647 and -1e12 gives -2147483648. The i64 maximum rounds
    // up to 2^63 as f64, so any x reaching 2^63 takes the clamp.
    if (x <= f64(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (x >= f64(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    // In range, the conversion truncates toward zero: -2.7 gives -2.
    return T(x);
}

// Lets the int64 operators take an int or float as the other operand: an int is sign-extended, a
// float saturates (1e20f gives the int64 maximum, NaN gives 0), and anything else reads m_int64.
GM_FORCEINLINE i64 AsInt64(const gmVariable& v)
{
    if (v.m_type == GM_FLOAT) return SaturatingTruncate<i64>(f64(v.m_float));
    if (v.m_type == GM_INT) return i64(v.m_int);
    return v.m_int64;
}

// An index read as int: an int as is; a float, or a vector's x, truncated.
i32 AsIndex(const gmVariable& v)
{
    // Any other type reads as index 0. For example 2.9 gives 2, -0.5 gives 0, and a vector
    // <1.7,5,9> gives 1.
    if (v.m_type == GM_INT) return v.m_int;
    if (v.m_type == GM_FLOAT || v.m_type == GM_VEC3) return SaturatingTruncate<i32>(f64(AsFloat(v)));
    return 0;
}

// Maps a float in 0..1 to a 16-bit channel, rounding half up.
u16 ChannelFromFloat(f32 x)
{
    // The negated test sends NaN, zero and negatives all to 0, because NaN fails x > 0.
    if (!(x > 0.0f)) return 0;
    if (x >= 1.0f) return 65535;
    // For 0.5: 0.5 * 65535 + 0.5 = 32768.0, so the channel is 32768. Below 1.0 the value stays
    // under 65535.5, so the i32 and u16 conversions cannot overflow.
    const f32 scaled = x * 65535.0f + 0.5f;
    return u16(i32(std::floor(f64(scaled))));
}

// Four 16-bit channels, in the index order of gmVariable::ColorChannel.
struct Color {
    u16 c[4];
};

// Lets a colour operator take a number as either operand.
Color AsColor(const gmVariable& v)
{
    Color r;
    if (v.m_type == GM_COLOR) {
        for (int i = 0; i < 4; ++i) r.c[i] = v.ColorChannel(i);
        return r;
    }
    // A number becomes one channel value copied to all four channels, the fourth included: 1 or
    // 1.0 gives 65535 in each, and 0.25 gives 16384.
    const u16 ch = ChannelFromFloat(AsFloat(v));
    for (u16& c : r.c) c = ch;
    return r;
}

// Writes the four channels back in the same order AsColor reads them.
void SetColor(gmVariable& v, const Color& c) { v.SetColor(c.c[0], c.c[1], c.c[2], c.c[3]); }

// Clamps a computed channel to 0..65535 and reads NaN as 0. The value is below 65535 when it
// reaches the cast, so it truncates into range.
u16 ClampChannel(f64 v)
{
    if (std::isnan(v) || v <= 0) return 0;
    if (v >= 65535) return 65535;
    return u16(i32(v));
}

// "%d" without the formatter.
const char* IntText(i32 v, char* buffer)
{
    // Twelve bytes hold the ten digits of any 32-bit magnitude. The caller's buffer needs room for
    // a sign, ten digits and the terminator ("-2147483648").
    char digits[12];
    int n = 0;
    // The magnitude is negated in unsigned arithmetic, so -2147483648 gives 2147483648 with no
    // signed overflow.
    u32 u = v < 0 ? 0u - u32(v) : u32(v);
    // A do-while writes one digit even for 0. Digits come out least significant first and are
    // copied out reversed: 305 collects '5','0','3'.
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    char* p = buffer;
    if (v < 0) *p++ = '-';
    while (n) *p++ = digits[--n];
    *p = 0;
    // Returns the caller's buffer, so the text lives only as long as that buffer.
    return buffer;
}

// Text of an operand of the string operators (at most 63 characters).
const char* AsText(const gmVariable& v, char* buffer)
{
    // Formatted texts are cut by snprintf to 63 characters plus the terminator. A string operand
    // returns its own text, which that limit does not touch.
    constexpr int kSize = 64;
    switch (v.m_type) {
        case GM_INT: return IntText(v.m_int, buffer);
        // "%f" prints six decimals: 1.5 gives "1.500000". A large float such as 1e30 prints its
        // full integer digits, truncated at 63 characters.
        case GM_FLOAT: snprintf(buffer, kSize, "%f", f64(v.m_float)); return buffer;
        case GM_VEC3: {
            f32 x, y, z;
            v.GetVector(x, y, z);
            snprintf(buffer, kSize, "<%f,%f,%f>", f64(x), f64(y), f64(z));
            return buffer;
        }
        // PRId64 gives the printf conversion for a 64-bit signed value on any platform.
        case GM_INT64: snprintf(buffer, kSize, "%" PRId64, v.m_int64); return buffer;
        case GM_STRING: return v.m_string->GetString();
        // Every other type, tables and functions included, reads as the text "null".
        default: return "null";
    }
}

i32 TextLength(const gmVariable& v, const char* text)
{
    // A string uses its stored length; a formatted text is measured with strlen.
    return v.m_type == GM_STRING ? v.m_string->GetLength() : i32(std::strlen(text));
}

// Byte-wise comparison of the operands' texts as unsigned bytes.
int CompareTexts(const gmVariable* o)
{
    // Both operands are formatted into separate local buffers, so the two texts cannot overwrite
    // each other.
    char ba[64], bb[64];
    const char* a = AsText(o[0], ba);
    const char* b = AsText(o[1], bb);
    const i32 la = TextLength(o[0], a), lb = TextLength(o[1], b);
    // memcmp orders bytes as unsigned char and runs only over the shorter length. With "ab"
    // against "abc" it finds no difference, and the shorter text comes first, giving -1.
    const int c = std::memcmp(a, b, size_t(la < lb ? la : lb));
    if (c) return c;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// --- int --------------------------------------------------------------------
// Results are always of type int, whatever the first operand's type was.

#define INT_OP(NAME, EXPR)                               \
    void NAME(gmThread*, gmVariable* o)                  \
    {                                                    \
        const i32 a = o[0].m_int, b = o[1].m_int;        \
        (void)b;                                         \
        o[0].SetInt(EXPR);                               \
    }
// The int record runs only when neither operand's type comes later than int, so both operands are
// read through m_int. Add, sub, mul and neg go through u32, so overflow wraps instead of being
// undefined: 2147483647 + 1 gives -2147483648. Dividing by 0 gives 0. Dividing by -1 negates in
// unsigned arithmetic, so -2147483648 / -1 gives -2147483648 instead of trapping, and the matching
// remainder is 0. Shift counts keep their low five bits, so 1 << 33 gives 2. Comparisons store the
// bool as 1 or 0.
INT_OP(IntAdd, i32(u32(a) + u32(b)))
INT_OP(IntSub, i32(u32(a) - u32(b)))
INT_OP(IntMul, i32(u32(a) * u32(b)))
INT_OP(IntDiv, b == 0 ? 0 : (b == -1 ? i32(0u - u32(a)) : a / b))
INT_OP(IntRem, (b == 0 || b == -1) ? 0 : a % b)
INT_OP(IntBitOr, a | b)
INT_OP(IntBitXor, a ^ b)
INT_OP(IntBitAnd, a & b)
INT_OP(IntShl, i32(u32(a) << (u32(b) & 31u)))
INT_OP(IntShr, a >> (u32(b) & 31u))
INT_OP(IntBitInv, ~a)
INT_OP(IntLt, a < b)
INT_OP(IntGt, a > b)
INT_OP(IntLte, a <= b)
INT_OP(IntGte, a >= b)
INT_OP(IntEq, a == b)
INT_OP(IntNeq, a != b)
INT_OP(IntNeg, i32(0u - u32(a)))
INT_OP(IntPos, a)
INT_OP(IntNot, a == 0)
#undef INT_OP

// --- float ------------------------------------------------------------------

#define FLOAT_OP(NAME, EXPR)                                 \
    void NAME(gmThread*, gmVariable* o)                      \
    {                                                        \
        const f32 a = AsFloat(o[0]), b = AsFloat(o[1]);      \
        o[0].SetFloat(EXPR);                                 \
    }
#define FLOAT_CMP(NAME, EXPR)                                \
    void NAME(gmThread*, gmVariable* o)                      \
    {                                                        \
        const f32 a = AsFloat(o[0]), b = AsFloat(o[1]);      \
        o[0].SetInt((EXPR) ? 1 : 0);                         \
    }
FLOAT_OP(FloatAdd, a + b)
FLOAT_OP(FloatSub, a - b)
FLOAT_OP(FloatMul, a * b)
FLOAT_OP(FloatDiv, a / b)
FLOAT_OP(FloatRem, std::fmod(a, b))
FLOAT_CMP(FloatLt, a < b)
FLOAT_CMP(FloatGt, a > b)
FLOAT_CMP(FloatLte, a <= b)
FLOAT_CMP(FloatGte, a >= b)
FLOAT_CMP(FloatEq, a == b)
FLOAT_CMP(FloatNeq, a != b)
#undef FLOAT_OP
#undef FLOAT_CMP

void FloatNeg(gmThread*, gmVariable* o) { o[0].SetFloat(-AsFloat(o[0])); }
// Changes nothing, so the operand keeps its type. That is why it also serves as the vector's unary
// plus.
void FloatPos(gmThread*, gmVariable*) {}
// -0.0 compares equal to 0.0, so both give 1. NaN compares unequal to everything, so it gives 0.
void FloatNot(gmThread*, gmVariable* o) { o[0].SetInt(AsFloat(o[0]) == 0.0f ? 1 : 0); }

// --- vector -----------------------------------------------------------------

struct Vec {
    // Unpacked components of a vector operand.
    f32 x, y, z;
};
Vec AsVec(const gmVariable& v)
{
    Vec r;
    v.GetVector(r.x, r.y, r.z);
    return r;
}
// Packs a computed Vec back into the first operand, making it a vector.
void SetVec(gmVariable& v, const Vec& r) { v.SetVector(r.x, r.y, r.z); }

// Sum taken component by component: <1,2,3> + <1,1,1> gives <2,3,4>.
void VecAdd(gmThread*, gmVariable* o)
{
    const Vec a = AsVec(o[0]), b = AsVec(o[1]);
    SetVec(o[0], {a.x + b.x, a.y + b.y, a.z + b.z});
}
void VecSub(gmThread*, gmVariable* o)
{
    const Vec a = AsVec(o[0]), b = AsVec(o[1]);
    SetVec(o[0], {a.x - b.x, a.y - b.y, a.z - b.z});
}
// A non-vector operand reads as a float used for all three components.
Vec AsVecOrScalar(const gmVariable& v)
{
    // A number is spread to all three components: 2 reads as <2,2,2>. This lets both 2 * v and v *
    // 2 run on the vector record.
    if (v.m_type == GM_VEC3) return AsVec(v);
    const f32 s = AsFloat(v);
    return {s, s, s};
}
// Component-wise product; with a scalar this scales the vector.
void VecMul(gmThread*, gmVariable* o)
{
    const Vec a = AsVecOrScalar(o[0]), b = AsVecOrScalar(o[1]);
    SetVec(o[0], {a.x * b.x, a.y * b.y, a.z * b.z});
}
// A scalar first operand is spread as well: 2 / <1,2,4> gives <2,1,0.5>.
void VecDiv(gmThread*, gmVariable* o)
{
    const Vec a = AsVecOrScalar(o[0]);
    if (o[1].m_type == GM_INT || o[1].m_type == GM_FLOAT) {
        // A numeric divisor is inverted once and the three components multiplied by it. A divisor
        // of 0 gives an infinite inverse, so nonzero components become infinities and zero
        // components NaN.
        const f32 inv = 1.0f / AsFloat(o[1]);
        SetVec(o[0], {a.x * inv, a.y * inv, a.z * inv});
    } else if (o[1].m_type == GM_VEC3) {
        const Vec b = AsVec(o[1]);
        SetVec(o[0], {a.x / b.x, a.y / b.y, a.z / b.z});
    } else {
        // A divisor of any other type leaves the spread first operand as the result.
        SetVec(o[0], a);
    }
}
void VecRem(gmThread*, gmVariable* o)
{
    // fmod per component keeps the sign of the dividend; a zero divisor component gives NaN there.
    const Vec a = AsVecOrScalar(o[0]), b = AsVecOrScalar(o[1]);
    SetVec(o[0], {std::fmod(a.x, b.x), std::fmod(a.y, b.y), std::fmod(a.z, b.z)});
}
#define VEC_CMP(NAME, CMP)                                                             \
    void NAME(gmThread*, gmVariable* o)                                                \
    {                                                                                  \
        const Vec a = AsVec(o[0]), b = AsVec(o[1]);                                    \
        o[0].SetInt((a.x CMP b.x) && (a.y CMP b.y) && (a.z CMP b.z) ? 1 : 0);          \
    }
// Each of these comparisons holds only when it holds in all three components. So <1,5,0> against
// <2,3,1> is neither < nor >, and lt is not the negation of gte.
VEC_CMP(VecLt, <)
VEC_CMP(VecGt, >)
VEC_CMP(VecLte, <=)
VEC_CMP(VecGte, >=)
VEC_CMP(VecEq, ==)
#undef VEC_CMP
void VecNeq(gmThread*, gmVariable* o)
{
    // Not-equal holds when any component differs, so it is the exact negation of VecEq, NaN
    // components included.
    const Vec a = AsVec(o[0]), b = AsVec(o[1]);
    o[0].SetInt((a.x != b.x) || (a.y != b.y) || (a.z != b.z) ? 1 : 0);
}
void VecNeg(gmThread*, gmVariable* o)
{
    // Negates by toggling the top bit of each of the three words, the sign bit of each 32-bit
    // float component. No float arithmetic is done, so -<0,1,2> gives <-0,-1,-2>.
    o[0].SetWords(o[0].Word(0) ^ 0x80000000u, o[0].Word(1) ^ 0x80000000u, o[0].Word(2) ^ 0x80000000u);
}
// A vector is never false, even <0,0,0>.
void VecNot(gmThread*, gmVariable* o) { o[0].SetInt(0); }
// The index goes through AsIndex, so 1.9 selects y.
void VecGetInd(gmThread*, gmVariable* o)
{
    const Vec a = AsVec(o[0]);
    const i32 i = AsIndex(o[1]);
    // Index 1 gives y and 2 gives z. Every other index (0, 3, -1) gives x.
    o[0].SetFloat(i == 1 ? a.y : (i == 2 ? a.z : a.x));
}

// --- int64 ------------------------------------------------------------------

#define I64_OP(NAME, EXPR)                                 \
    void NAME(gmThread*, gmVariable* o)                    \
    {                                                      \
        const i64 a = AsInt64(o[0]), b = AsInt64(o[1]);    \
        (void)b;                                           \
        o[0].SetInt64(EXPR);                               \
    }
// Both operands go through AsInt64, so an int or float paired with an int64 is converted first.
// Results follow the int rules at 64 bits: wrapping arithmetic, 0 for a division by 0, and the
// minimum divided by -1 giving the minimum.
#define I64_CMP(NAME, EXPR)                                \
    void NAME(gmThread*, gmVariable* o)                    \
    {                                                      \
        const i64 a = AsInt64(o[0]), b = AsInt64(o[1]);    \
        o[0].SetInt((EXPR) ? 1 : 0);                       \
    }
I64_OP(I64Add, i64(u64(a) + u64(b)))
I64_OP(I64Sub, i64(u64(a) - u64(b)))
I64_OP(I64Mul, i64(u64(a) * u64(b)))
I64_OP(I64Div, b == 0 ? 0 : (b == -1 ? i64(0ull - u64(a)) : a / b))
I64_OP(I64Rem, (b == 0 || b == -1) ? 0 : a % b)
I64_OP(I64BitOr, a | b)
I64_OP(I64BitXor, a ^ b)
I64_OP(I64BitAnd, a & b)
I64_OP(I64BitInv, ~a)
I64_OP(I64Neg, i64(0ull - u64(a)))
I64_OP(I64Pos, a)
I64_CMP(I64Lt, a < b)
I64_CMP(I64Gt, a > b)
I64_CMP(I64Lte, a <= b)
I64_CMP(I64Gte, a >= b)
I64_CMP(I64Eq, a == b)
I64_CMP(I64Neq, a != b)
#undef I64_OP
#undef I64_CMP
void I64Shl(gmThread*, gmVariable* o)
{
    // The count is the low 32 bits of the converted operand. A negative count such as -1 becomes
    // 4294967295 and so gives 0, like any count of 64 or more.
    const i64 a = AsInt64(o[0]);
    const u32 n = u32(AsInt64(o[1]));
    o[0].SetInt64(n >= 64 ? 0 : i64(u64(a) << n));
}
void I64Shr(gmThread*, gmVariable* o)
{
    const i64 a = AsInt64(o[0]);
    // The count keeps only its low eight bits before the range test: -1 becomes 255, which fills
    // with the sign (0 or -1); 3 shifts by 3.
    const u32 n = u32(AsInt64(o[1])) & 0xFFu;
    o[0].SetInt64(n >= 64 ? (a < 0 ? -1 : 0) : (a >> n));
}
// The result is an int64 1 or 0, not an int.
void I64Not(gmThread*, gmVariable* o) { o[0].SetInt64(AsInt64(o[0]) == 0 ? 1 : 0); }

// --- colortype --------------------------------------------------------------

void ColorAdd(gmThread*, gmVariable* o)
{
    // A channel sum clamps at 65535: 40000 + 30000 gives 65535. Adding 0.5 adds 32768 to all four
    // channels, the fourth included.
    const Color a = AsColor(o[0]), b = AsColor(o[1]);
    Color r;
    for (int i = 0; i < 4; ++i) {
        const u32 s = u32(a.c[i]) + b.c[i];
        r.c[i] = u16(s >= 65535 ? 65535 : s);
    }
    SetColor(o[0], r);
}
void ColorSub(gmThread*, gmVariable* o)
{
    const Color a = AsColor(o[0]), b = AsColor(o[1]);
    Color r;
    // A channel difference stops at 0 instead of wrapping.
    for (int i = 0; i < 4; ++i) r.c[i] = a.c[i] > b.c[i] ? u16(a.c[i] - b.c[i]) : 0;
    SetColor(o[0], r);
}
void ColorMul(gmThread*, gmVariable* o)
{
    // When the colour is the second operand, a numeric first operand arrives spread over four
    // channels by AsColor.
    const Color a = AsColor(o[0]);
    Color r = a;
    if (o[1].m_type == GM_COLOR) {
        const Color b = AsColor(o[1]);
        // Two colours multiply as 16-bit fractions by shifting the product right by 16. 65535 *
        // 65535 gives 65534, and 32768 * 32768 gives 16384.
        for (int i = 0; i < 4; ++i) r.c[i] = u16((u32(a.c[i]) * b.c[i]) >> 16);
    } else if (o[1].m_type == GM_INT || o[1].m_type == GM_FLOAT) {
        const f32 x = AsFloat(o[1]);
        // A number scales each channel, rounding to nearest and clamping: 3 * 0.5 gives floor(2.0)
        // = 2, and 40000 * 2 gives 65535.
        for (int i = 0; i < 4; ++i) r.c[i] = ClampChannel(std::floor(f64(f32(a.c[i]) * x + 0.5f)));
    }
    // A second operand of another type leaves the first operand's channels unchanged.
    SetColor(o[0], r);
}
void ColorDiv(gmThread*, gmVariable* o)
{
    const Color a = AsColor(o[0]);
    Color r = a;
    if (o[1].m_type == GM_COLOR) {
        const Color b = AsColor(o[1]);
        for (int i = 0; i < 4; ++i) {
            // The quotient is a 16.16 fraction: 32768 / 65535 gives 32768. A zero divisor channel
            // gives 65536, which the clamp turns into 65535.
            const u64 q = b.c[i] ? (u64(a.c[i]) << 16) / b.c[i] : 65536u;
            r.c[i] = u16(q > 65535 ? 65535 : q);
        }
    } else if (o[1].m_type == GM_INT || o[1].m_type == GM_FLOAT) {
        const f32 x = AsFloat(o[1]);
        // Division by a number rounds to nearest. Dividing by 0 gives an infinity, which clamps to
        // 65535; a zero channel gives 0/0 = NaN, which ClampChannel turns into 0.
        for (int i = 0; i < 4; ++i) r.c[i] = ClampChannel(std::floor(f64(a.c[i]) / f64(x) + 0.5));
    }
    SetColor(o[0], r);
}
void ColorEq(gmThread*, gmVariable* o)
{
    const Color a = AsColor(o[0]), b = AsColor(o[1]);
    // All four channels must match exactly; memcmp covers the eight bytes of the channel array.
    o[0].SetInt(std::memcmp(a.c, b.c, sizeof(a.c)) == 0 ? 1 : 0);
}
void ColorNeq(gmThread*, gmVariable* o)
{
    const Color a = AsColor(o[0]), b = AsColor(o[1]);
    o[0].SetInt(std::memcmp(a.c, b.c, sizeof(a.c)) != 0 ? 1 : 0);
}
void ColorGetInd(gmThread*, gmVariable* o)
{
    const Color a = AsColor(o[0]);
    // The index goes through AsIndex; anything outside 0-3 reads channel 0.
    const i32 i = AsIndex(o[1]);
    f32 scale;
    const u32 bits = 0x37800080u;
    // The fixed bit pattern is copied into a float, and the selected channel is multiplied by it
    // to give the float result.
    std::memcpy(&scale, &bits, 4);
    o[0].SetFloat(f32(a.c[(i >= 0 && i < 4) ? i : 0]) * scale);
}

// --- string -----------------------------------------------------------------

void StringAdd(gmThread* thread, gmVariable* o)
{
    // Each operand has its own 64-byte buffer, needed only when the operand is not a string.
    char ba[64], bb[64];
    const char* a = AsText(o[0], ba);
    const char* b = AsText(o[1], bb);
    const i32 la = TextLength(o[0], a), lb = TextLength(o[1], b);
    // The two lengths are summed in 64 bits, so the sum cannot overflow before gmStringLengthFits
    // sees it.
    const i64 total = i64(la) + lb;
    if (!gmStringLengthFits(thread, total, "string concatenation")) {
        // On failure the first operand becomes null and m_operatorFailed is set for the caller to
        // act on.
        o[0].Nullify();
        thread->m_operatorFailed = 1;
        return;
    }
    gmMachine* machine = thread->GetMachine();
    gmStringObject* s;
    // Results under 4096 bytes are built in a stack buffer. For example "n=" + 5 formats 5 as "5"
    // and gives a total length of 3.
    if (total < 4096) {
        char buffer[4096];
        std::memcpy(buffer, a, size_t(la));
        std::memcpy(buffer + la, b, size_t(lb));
        // A string operand brings its hash: only the other text is hashed.
        const u32 ha = o[0].m_type == GM_STRING ? o[0].m_string->m_hash : gmStringHash(a, la);
        s = machine->NewStringWithHash(buffer, i32(total), gmStringHashFrom(ha, b, lb));
    } else {
        // Longer results use a heap buffer, released right after NewString returns.
        char* buffer = static_cast<char*>(gmHeapAlloc(size_t(total)));
        std::memcpy(buffer, a, size_t(la));
        std::memcpy(buffer + la, b, size_t(lb));
        s = machine->NewString(buffer, i32(total));
        gmHeapFree(buffer);
    }
    o[0].SetString(s);
}
// The comparisons order texts byte by byte, so "10" < "9" gives 1, and a number is compared by its
// formatted text.
void StringLt(gmThread*, gmVariable* o) { o[0].SetInt(CompareTexts(o) < 0 ? 1 : 0); }
void StringGt(gmThread*, gmVariable* o) { o[0].SetInt(CompareTexts(o) > 0 ? 1 : 0); }
void StringLte(gmThread*, gmVariable* o) { o[0].SetInt(CompareTexts(o) <= 0 ? 1 : 0); }
void StringGte(gmThread*, gmVariable* o) { o[0].SetInt(CompareTexts(o) >= 0 ? 1 : 0); }
bool StringEqual(const gmVariable* o)
{
    // Two string operands compare by object identity. A mixed pair compares texts, so 5 == "5"
    // gives 1.
    if (o[0].m_type == GM_STRING && o[1].m_type == GM_STRING) return o[0].m_string == o[1].m_string;
    return CompareTexts(o) == 0;
}
void StringEq(gmThread*, gmVariable* o) { o[0].SetInt(StringEqual(o) ? 1 : 0); }
void StringNeq(gmThread*, gmVariable* o) { o[0].SetInt(StringEqual(o) ? 0 : 1); }
// A string is never false, even an empty one.
void StringNot(gmThread*, gmVariable* o) { o[0].SetInt(0); }

// --- table ------------------------------------------------------------------

void TableGet(gmThread*, gmVariable* o)
{
    // A missing key yields null; dot reads and index reads both come here.
    const gmVariable* v = o[0].m_table->Find(o[1]);
    if (v) o[0] = *v;
    else o[0].Nullify();
}
// For the dot form the name is in o[2] and the value in o[1]. The index form has key and value the
// other way round, so the two setters pass different slots to Set.
void TableSetDot(gmThread* thread, gmVariable* o) { o[0].m_table->Set(thread->GetMachine(), o[2], o[1]); }
void TableSetInd(gmThread* thread, gmVariable* o) { o[0].m_table->Set(thread->GetMachine(), o[1], o[2]); }

}  // namespace

// --- the reference (script/gmDoc.h) -------------------------------------------------------
// A binary operator is the one of the operand whose type comes later in
// int, float, vector, int64, colortype, string: so 1 + 0.5 is a float sum.

GM_DOC_TYPE_PAGE("null", "language", "The value of nothing: a missing variable, table entry or result. It is false.",
                 "Written `null`; a value, never released.", "language.md");
// Reference pages for the basic types. The operator rows below are listed under each type's name.
GM_DOC_TYPE_PAGE("int", "language",
                 "A 32-bit signed integer. Arithmetic wraps around; `/` and `%` truncate toward zero. 0 is false.",
                 "Written as a number without a point (`42`, `0x2A`); a value, never released.", "language.md");
GM_DOC_TYPE_PAGE("float", "language",
                 "A 32-bit floating-point number. Mixed with an int, the int is converted first. 0.0 is false.",
                 "Written with a point (`1.5`, `2.`) or made by arithmetic with a float; a value, never released.",
                 "language.md");
GM_DOC_TYPE_PAGE("int64", "language",
                 "A 64-bit signed integer. Mixed with an int or float, the other is converted (a float truncated).",
                 "Made by `int64( lo, hi )` and by engine functions (times, ids); a value, never released.",
                 "language.md");
GM_DOC_TYPE_PAGE("table", "language",
                 "A map from keys (any value but null) to values; `t.name` and `t[key]` read and write entries, and "
                 "storing null removes one. `foreach` walks the entries.",
                 "Made by `table( ... )` or `{ ... }`; collected when no longer reachable.", "language.md");
GM_DOC_TYPE_PAGE("function", "language",
                 "A script or native function as a value: called with `f( ... )`, or as a method with `o.f( ... )`.",
                 "Made by `function( ... ) { ... }` and by the libraries; collected when no longer reachable.",
                 "language.md");

// One comparison row: every comparison answers an int 1 or 0.
#define DOC_COMPARE(op, sign, how)                                                                            \
    {op, "", "int -- 1 or 0", "`a " sign " b`: " how "."}
// Rows shared by int and int64; kind names the result type and wrap the bit width.
#define DOC_INT_OPS(kind, wrap)                                                                               \
    {"add", "", kind, "`a + b`: the sum, wrapping around at " wrap " bits."},                                 \
    {"sub", "", kind, "`a - b`: the difference, wrapping around at " wrap " bits."},                          \
    {"mul", "", kind, "`a * b`: the product, wrapping around at " wrap " bits."},                             \
    {"div", "", kind, "`a / b`: the quotient truncated toward zero (dividing by 0 does not fail; its value is "  \
                      "not to be relied on)."},                                                               \
    {"mod", "", kind, "`a % b`: the remainder, with the sign of a."},                                         \
    {"bitor", "", kind, "`a | b`: bitwise or."},                                                              \
    {"bitxor", "", kind, "`a ^ b`: bitwise exclusive or."},                                                   \
    {"bitand", "", kind, "`a & b`: bitwise and."},                                                            \
    {"bitinv", "", kind, "`~a`: every bit inverted."},                                                        \
    DOC_COMPARE("lt", "<", "1 when a is smaller"),                                                            \
    DOC_COMPARE("gt", ">", "1 when a is larger"),                                                             \
    DOC_COMPARE("lte", "<=", "1 when a is not larger"),                                                       \
    DOC_COMPARE("gte", ">=", "1 when a is not smaller"),                                                      \
    DOC_COMPARE("eq", "==", "1 when equal"),                                                                  \
    DOC_COMPARE("neq", "!=", "1 when different"),                                                             \
    {"neg", "", kind, "`-a`: 0 minus a."},                                                                    \
    {"pos", "", kind, "`+a`: a unchanged."}

// Int rows: the shared ones plus its shifts and not.
const gmDocRow kIntOperatorDocs[] = {
    DOC_INT_OPS("int", "32"),
    {"shiftleft", "", "int", "`a << b`: a shifted left by b (taken 0-31)."},
    {"shiftright", "", "int", "`a >> b`: a shifted right by b (taken 0-31), keeping the sign."},
    {"not", "", "int -- 1 or 0", "`!a`: 1 when a is 0."},
};
GM_DOC_TYPE("int", kIntOperatorDocs);

// Int64 rows add the shift ranges that I64Shl and I64Shr give.
const gmDocRow kInt64OperatorDocs[] = {
    DOC_INT_OPS("int64", "64"),
    {"shiftleft", "", "int64", "`a << b`: a shifted left by b; 64 or more gives 0."},
    {"shiftright", "", "int64", "`a >> b`: a shifted right by b, keeping the sign; 64 or more gives 0 or -1."},
    {"not", "", "int64 -- 1 or 0", "`!a`: 1 when a is 0."},
};
GM_DOC_TYPE("int64", kInt64OperatorDocs);

// Float has no bitwise or shift rows because the float record installs none.
const gmDocRow kFloatOperatorDocs[] = {
    {"add", "", "float", "`a + b`: the sum."},
    {"sub", "", "float", "`a - b`: the difference."},
    {"mul", "", "float", "`a * b`: the product."},
    {"div", "", "float", "`a / b`: the quotient (dividing by 0 gives an infinity or NaN)."},
    {"mod", "", "float", "`a % b`: the remainder (fmod), with the sign of a."},
    DOC_COMPARE("lt", "<", "1 when a is smaller"),
    DOC_COMPARE("gt", ">", "1 when a is larger"),
    DOC_COMPARE("lte", "<=", "1 when a is not larger"),
    DOC_COMPARE("gte", ">=", "1 when a is not smaller"),
    DOC_COMPARE("eq", "==", "1 when equal"),
    DOC_COMPARE("neq", "!=", "1 when different"),
    {"neg", "", "float", "`-a`: the sign flipped."},
    {"pos", "", "float", "`+a`: a unchanged."},
    {"not", "", "int -- 1 or 0", "`!a`: 1 when a is 0.0 or -0.0."},
};
GM_DOC_TYPE("float", kFloatOperatorDocs);

// Eq, neq and not rows for types that keep the generic operators.
#define DOC_GENERIC_OPS                                                                                       \
    DOC_COMPARE("eq", "==", "1 when a and b are the same value (the same object for references)"),            \
    DOC_COMPARE("neq", "!=", "1 when a and b are not the same value"),                                        \
    {"not", "", "int -- 1 or 0", "`!a`: 1 when a is null, else 0."}
const gmDocRow kGenericOperatorDocs[] = {DOC_GENERIC_OPS};
// The generic rows are registered under the name "null function".
GM_DOC_TYPE("null function", kGenericOperatorDocs);

// Table access rows plus the generic ones, which tables keep.
const gmDocRow kTableOperatorDocs[] = {
    {"getdot", "", "any -- null when absent", "`t.name`: the value stored under the name."},
    {"getind", "", "any -- null when absent or the key is null", "`t[key]`: the value stored under the key."},
    {"setdot", "", "nothing", "`t.name = v`: stores v under the name; null removes the entry."},
    {"setind", "", "nothing", "`t[key] = v`: stores v under the key; null removes the entry."},
    DOC_GENERIC_OPS,
};
GM_DOC_TYPE("table", kTableOperatorDocs);
#undef DOC_GENERIC_OPS
#undef DOC_INT_OPS
#undef DOC_COMPARE

// Fills one type's table of gmNativeOperator entries, indexed by operator number. Every slot is
// cleared first, then the three generic operators go in, then the type's own. Any slot left null
// has no operator for that type.
void gmInstallBasicOperators(i32 type, gmNativeOperator* ops)
{
    for (int i = 0; i < O_MAXOPERATORS; ++i) ops[i] = nullptr;
    ops[O_EQ] = gmGenericEq;
    ops[O_NEQ] = gmGenericNeq;
    ops[O_NOT] = gmGenericNot;
    switch (type) {
        case GM_INT: {
            // Positional lists must follow the operator numbering exactly, one entry per slot up
            // to O_MAXOPERATORS. Copying the whole list also replaces the generic eq, neq and not.
            const gmNativeOperator set[O_MAXOPERATORS] = {
                nullptr, nullptr, nullptr, nullptr, IntAdd, IntSub,  IntMul, IntDiv,  IntRem, IntBitOr, IntBitXor, IntBitAnd,
                IntShl,  IntShr,  IntBitInv, IntLt, IntGt,  IntLte,  IntGte, IntEq,   IntNeq, IntNeg,   IntPos,    IntNot};
            for (int i = 0; i < O_MAXOPERATORS; ++i) ops[i] = set[i];
            break;
        }
        case GM_FLOAT: {
            // Float leaves the bitwise and shift slots empty.
            const gmNativeOperator set[O_MAXOPERATORS] = {
                nullptr,  nullptr,  nullptr, nullptr,  FloatAdd, FloatSub, FloatMul, FloatDiv,
                FloatRem, nullptr,  nullptr, nullptr,  nullptr,  nullptr,  nullptr,  FloatLt,
                FloatGt,  FloatLte, FloatGte, FloatEq, FloatNeq, FloatNeg, FloatPos, FloatNot};
            for (int i = 0; i < O_MAXOPERATORS; ++i) ops[i] = set[i];
            break;
        }
        case GM_VEC3: {
            // Vectors have an index read in slot 2 and reuse FloatPos for unary plus.
            const gmNativeOperator set[O_MAXOPERATORS] = {
                nullptr, nullptr, VecGetInd, nullptr, VecAdd, VecSub, VecMul, VecDiv,
                VecRem,  nullptr, nullptr,   nullptr, nullptr, nullptr, nullptr, VecLt,
                VecGt,   VecLte,  VecGte,    VecEq,   VecNeq, VecNeg, FloatPos, VecNot};
            for (int i = 0; i < O_MAXOPERATORS; ++i) ops[i] = set[i];
            break;
        }
        case GM_INT64: {
            // Int64 fills every slot int does, bitwise and shifts included.
            const gmNativeOperator set[O_MAXOPERATORS] = {
                nullptr, nullptr, nullptr,   nullptr, I64Add, I64Sub, I64Mul, I64Div,
                I64Rem,  I64BitOr, I64BitXor, I64BitAnd, I64Shl, I64Shr, I64BitInv, I64Lt,
                I64Gt,   I64Lte,  I64Gte,    I64Eq,   I64Neq, I64Neg, I64Pos, I64Not};
            for (int i = 0; i < O_MAXOPERATORS; ++i) ops[i] = set[i];
            break;
        }
        // Colours set only their own slots and clear not, so a colour has no not operator.
        case GM_COLOR:
            ops[O_ADD] = ColorAdd;
            ops[O_SUB] = ColorSub;
            ops[O_MUL] = ColorMul;
            ops[O_DIV] = ColorDiv;
            ops[O_EQ] = ColorEq;
            ops[O_NEQ] = ColorNeq;
            ops[O_GETIND] = ColorGetInd;
            ops[O_NOT] = nullptr;
            break;
        // Strings replace the generic eq, neq and not and add ordering and concatenation.
        case GM_STRING:
            ops[O_ADD] = StringAdd;
            ops[O_LT] = StringLt;
            ops[O_GT] = StringGt;
            ops[O_LTE] = StringLte;
            ops[O_GTE] = StringGte;
            ops[O_EQ] = StringEq;
            ops[O_NEQ] = StringNeq;
            ops[O_NOT] = StringNot;
            break;
        // Tables keep the generic eq, neq and not; dot and index reads share TableGet.
        case GM_TABLE:
            ops[O_GETDOT] = TableGet;
            ops[O_GETIND] = TableGet;
            ops[O_SETDOT] = TableSetDot;
            ops[O_SETIND] = TableSetInd;
            break;
        default:
            // Types at or after GM_ARRAY_FIRST gain gmUserGetInd; the other types keep only the
            // generic operators.
            if (type >= GM_ARRAY_FIRST) ops[O_GETIND] = gmUserGetInd;
            break;
    }
}
