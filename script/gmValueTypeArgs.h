// Argument reading shared by the vector, colour and array functions.
#pragma once
#include "script/gmThread.h"
#include "script/gmVariable.h"

#include <cmath>

namespace gmargs {

inline constexpr const char* kFloatOrInt = "expecting param %d (%s) as float or int";

// Payload word 0 as a float, without looking at the type.
inline f32 WordAsFloat(const gmVariable& v)
{
    f32 f;
    const u32 w = v.m_word0;
    std::memcpy(&f, &w, 4);
    return f;
}

// An int (converted) or a float; false for any other type.
inline bool ReadNumber(const gmVariable& v, f32& out)
{
    if (v.m_type == GM_INT) {
        out = f32(v.m_int);
        return true;
    }
    if (v.m_type == GM_FLOAT) {
        out = v.m_float;
        return true;
    }
    return false;
}

// Parameter i, or null when the call has fewer.
inline gmVariable Param(const gmThread* t, int i)
{
    return i < t->GetNumParams() ? *t->Param(i) : gmVariable();
}

// Parameter i as a number; logs the float-or-int message and returns false
// when it is not one.
inline bool NumberParam(gmThread* t, int i, const char* name, f32& out)
{
    if (ReadNumber(Param(t, i), out)) return true;
    t->LogFormat(kFloatOrInt, i, name);
    return false;
}

inline f32 Sqrt(f32 x) { return f32(std::sqrt(f64(x))); }

}  // namespace gmargs
