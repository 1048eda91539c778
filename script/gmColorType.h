// Colours as script values (type 5): four unsigned 16-bit channels r, g, b, a
// with 65535 standing for 1.0, held in the value's own payload.
#pragma once
#include "script/gmConfig.h"

struct gmColorType {
    u16 r = 0, g = 0, b = 0, a = 0;

    u16& operator[](int i) { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
    u16 operator[](int i) const { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }

    // The channel rule: 0 for x <= 0 or NaN, 65535 for x >= 1, else
    // floor(x * 65535 + 0.5).
    static u16 ChannelFromFloat(f32 x);
    // c times the single-precision constant nearest 1/65535.
    static f32 ChannelToFloat(u16 c);
    static gmColorType FromFloats(f32 r, f32 g, f32 b, f32 a);

    // Channel arithmetic (each channel on its own). Division never traps: a
    // zero channel of q gives 65535; dividing by 0.0 gives 65535 for a
    // non-zero channel and 0 for a zero one.
    static gmColorType Multiply(const gmColorType& p, const gmColorType& q);
    static gmColorType Scale(const gmColorType& p, f32 x);
    static gmColorType Add(const gmColorType& p, const gmColorType& q);
    static gmColorType Subtract(const gmColorType& p, const gmColorType& q);
    static gmColorType Divide(const gmColorType& p, const gmColorType& q);
    static gmColorType DivideByScalar(const gmColorType& p, f32 x);
};

// The colour of a value (zero for any other type), and a value of a colour.
gmColorType gmColorOf(const gmVariable& v);
gmVariable gmColorValue(const gmColorType& c);
// Pushes a colortype value on the thread's stack.
void gmPushColorType(gmThread* thread, const gmColorType& c);

// The constructors "colortype" and "colortype_255" and the members r, g, b,
// a, v4 and v3 of type 5. Run by the machine when it is constructed.
void RegisterColorTypes(gmMachine* machine);
