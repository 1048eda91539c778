// Argument reading shared by the input script libraries, for the arguments
// their functions take without a type check: a name is the text of a string
// argument (any other value, or none, reads as the empty name), an integer is
// the argument's 32-bit payload word as it stands (0 when absent). Counts that
// size memory or a loop are checked (ArgCount).
#pragma once
#include <cstring>

#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmThread.h"
#include "script/gmVariable.h"

namespace varrow_misc {

inline const char* ArgText(gmThread* thread, int i) {
    if (i >= thread->GetNumParams()) return "";
    const gmStringObject* s = thread->Param(i)->GetStringObjectSafe();
    return s ? s->GetString() : "";
}

inline i32 ArgWord(gmThread* thread, int i) { return i < thread->GetNumParams() ? thread->Param(i)->m_int : 0; }

// An int that sizes memory or a loop (a count, a size): unlike ArgWord, a
// value of another kind (whose payload word would be taken for the count) is
// refused with the binding reader's text, "Expecting param %d (name) as int"
// (gmBindArgs::Int), and the binding then fails its call. site is a static
// object naming the call. The test is made in place; the reader is made only
// to refuse.
[[gnu::cold, gnu::noinline]] inline void ArgCountRefused(gmThread* thread, const gmBindSite* site, int i,
                                                         const char* name) {
    const gmBindArgs args(thread, site, thread->Param(0), thread->GetNumParams());
    i32 unused;
    args.Int(i, name, unused);
}
inline bool ArgCount(gmThread* thread, const gmBindSite* site, int i, const char* name, i32& out) {
    if (GM_LIKELY(i < thread->GetNumParams())) {
        const gmVariable* v = thread->Param(i);
        if (GM_LIKELY(v->IsInt())) {
            out = v->m_int;
            return true;
        }
    }
    ArgCountRefused(thread, site, i, name);
    return false;
}

// A float argument without a type test: an int counts as its value, anything
// else's 32-bit word is read as a float (0 when absent).
inline f32 ArgFloat(gmThread* thread, int i) {
    if (i >= thread->GetNumParams()) return 0.0f;
    const gmVariable* v = thread->Param(i);
    return v->IsInt() ? static_cast<f32>(v->m_int) : v->m_float;
}

// The first `count` payload words (at most 3) of the argument read as floats:
// a vector's components, a float's bits; zeros when absent.
inline void ArgVectorWords(gmThread* thread, int i, f32* out, int count) {
    const gmVariable v = i < thread->GetNumParams() ? *thread->Param(i) : gmVariable();
    for (int k = 0; k < count && k < 3; ++k) {
        const u32 w = v.Word(k);
        std::memcpy(&out[k], &w, 4);
    }
}

// The first two payload words as x and y (a 2-D point or size).
inline void ArgVectorXY(gmThread* thread, int i, f32& x, f32& y) {
    f32 w[2];
    ArgVectorWords(thread, i, w, 2);
    x = w[0];
    y = w[1];
}

inline gmMachine* MachineOf(gmThread* thread) { return thread->GetMachine(); }

}  // namespace varrow_misc

namespace varrow_misc {

// The script machine's current time (ms, its first time group's clock).
inline i32 MachineTime(const gmMachine* machine) { return machine->m_groups[0].m_clock; }

}  // namespace varrow_misc
