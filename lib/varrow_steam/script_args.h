// Argument reading shared by the store's script functions: 64-bit user ids
// (an int64, or an int widened with its sign), optional objects and the
// constants. A wrong
// type logs the system's error text and the call fails as a script error.
#pragma once
#include "engine/core/types.h"
#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"

namespace varrow_steam {

inline bool ArgUserId(const gmBindArgs& args, int i, const char* name, u64& out) {
    const gmVariable v = args.Arg(i);
    if (v.m_type == GM_INT64) {
        out = static_cast<u64>(v.m_int64);
        return true;
    }
    if (v.IsInt()) {
        out = static_cast<u64>(static_cast<i64>(v.m_int));
        return true;
    }
    args.Error("expecting param %d (%s) as int64 or int", i, name);
    return false;
}

// Script globals of the store's constants.
struct Constant {
    const char* name;
    i32 value;
};

template <size_t N>
void SetConstants(gmMachine* machine, const Constant (&constants)[N]) {
    for (const Constant& c : constants) machine->GetGlobals()->SetByName(machine, c.name, gmVariable::Int(c.value));
}

inline void PushUserId(gmThread* thread, u64 id) { thread->Push(gmVariable::Int64(static_cast<i64>(id))); }

}  // namespace varrow_steam
