// Shared helpers of the standard script libraries: reading arguments with the
// machine's parameter error texts, and float-to-int conversion.
#pragma once
#include "script/gmMachine.h"

#include <cmath>
#include <climits>

namespace gmlib {

// Float to int, truncated toward zero; NaN gives 0 and values outside the int
// range the nearest end of it.
inline i32 SaturateToInt(f64 v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return i32(v);
}

inline bool HasParam(gmThread* t, int i) { return i < t->GetNumParams(); }

// A present int or float argument as a float.
inline bool FloatOrIntParam(gmThread* t, int i, f32& out)
{
    if (!HasParam(t, i)) return false;
    const gmVariable& v = *t->Param(i);
    if (v.m_type == GM_FLOAT) {
        out = v.m_float;
        return true;
    }
    if (v.m_type == GM_INT) {
        out = f32(v.m_int);
        return true;
    }
    return false;
}

inline int FloatOrIntError(gmThread* t, int i, const char* name)
{
    t->LogFormat("expecting param %d (%s) as float or int", i, name);
    return GM_EXCEPTION;
}
inline int IntError(gmThread* t, int i, const char* name)
{
    t->LogFormat("expecting param %d (%s) as int", i, name);
    return GM_EXCEPTION;
}
inline int StringError(gmThread* t, int i, const char* name)
{
    t->LogFormat("expecting param %d (%s) as string", i, name);
    return GM_EXCEPTION;
}

// The int argument i, or the default when it is missing. False (after the
// parameter error is logged) when it is present but not an int.
inline bool IntParamOr(gmThread* t, int i, const char* name, i32 def, i32& out)
{
    if (!HasParam(t, i)) {
        out = def;
        return true;
    }
    const gmVariable& v = *t->Param(i);
    if (v.m_type != GM_INT) {
        IntError(t, i, name);
        return false;
    }
    out = v.m_int;
    return true;
}

// A required int argument.
inline bool IntParam(gmThread* t, int i, const char* name, i32& out)
{
    if (!HasParam(t, i) || t->Param(i)->m_type != GM_INT) {
        IntError(t, i, name);
        return false;
    }
    out = t->Param(i)->m_int;
    return true;
}

// A required string argument.
inline gmStringObject* StringParam(gmThread* t, int i, const char* name)
{
    if (!HasParam(t, i) || t->Param(i)->m_type != GM_STRING) {
        StringError(t, i, name);
        return nullptr;
    }
    return t->Param(i)->m_string;
}

// The string argument i, the default text when it is missing; null (after
// the parameter error) when it is present but not a string.
inline const char* StringParamOr(gmThread* t, int i, const char* name, const char* def, i32* length = nullptr)
{
    if (!HasParam(t, i)) {
        if (length) *length = i32(std::strlen(def));
        return def;
    }
    const gmVariable& v = *t->Param(i);
    if (v.m_type != GM_STRING) {
        StringError(t, i, name);
        return nullptr;
    }
    if (length) *length = v.m_string->GetLength();
    return v.m_string->GetString();
}

}  // namespace gmlib
