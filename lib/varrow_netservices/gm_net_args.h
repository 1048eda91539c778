// Argument reading of the online script types. A wrong-typed argument logs a
// script error ("expecting param N (name) as int"); the method then returns
// null and the calling thread goes on.
#pragma once
#include "engine/core/string.h"
#include "engine/core/types.h"
#include "script/gmGarbageCollector.h"
#include "script/gmMachine.h"
#include "script/gmThread.h"

class gmFunctionObject;

namespace varrow_netservices {

inline bool ArgInt(gmThread* thread, int i, const char* name, i32& out) {
    const gmVariable v = i < thread->GetNumParams() ? *thread->Param(i) : gmVariable();
    if (!v.IsInt()) {
        thread->LogFormat("expecting param %d (%s) as int", i, name);
        return false;
    }
    out = v.m_int;
    return true;
}

inline bool ArgString(gmThread* thread, int i, const char* name, const char*& out) {
    const gmVariable v = i < thread->GetNumParams() ? *thread->Param(i) : gmVariable();
    if (!v.IsString()) {
        thread->LogFormat("expecting param %d (%s) as string", i, name);
        return false;
    }
    out = v.m_string->GetString();
    return true;
}

inline void PushBool(gmThread* thread, bool value) { thread->PushInt(value ? 1 : 0); }

inline void PushText(gmThread* thread, const orm::String_c& text) {
    thread->PushNewString(text.CStr(), static_cast<i32>(text.Length()));
}

// A script callback: the receiver passed as `this` and the function (null:
// none). The object holding it traces both while it is installed.
struct ScriptCallback_s {
    gmVariable thisValue;
    gmFunctionObject* function = nullptr;
};

// Installs (param 0 receiver, param 1 function); logs and changes nothing
// when param 1 is not a function.
inline bool SetScriptCallback(gmThread* thread, ScriptCallback_s& c) {
    const gmVariable thisValue = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
    const gmVariable function = thread->GetNumParams() > 1 ? *thread->Param(1) : gmVariable();
    if (!function.IsFunction()) {
        thread->LogFormat("expecting param 1 (function) as function");
        return false;
    }
    c.thisValue = thisValue;
    c.function = reinterpret_cast<gmFunctionObject*>(function.m_ref);
    // Held by the object now: keep them through a collection under way.
    gmGarbageCollector* gc = thread->GetMachine()->GetGC();
    if (thisValue.IsReference()) gc->GreyIfUnmarked(thisValue.m_ref);
    gc->GreyIfUnmarked(function.m_ref);
    return true;
}

inline void ClearScriptCallback(ScriptCallback_s& c) {
    c.function = nullptr;
    c.thisValue = gmVariable();
}

// The collector's visit of an object holding callbacks.
inline void TraceScriptCallbacks(gmGarbageCollector* gc, const ScriptCallback_s* callbacks, int count, int& workDone) {
    for (int i = 0; i < count; ++i) {
        if (callbacks[i].thisValue.IsReference()) {
            gc->GreyObject(callbacks[i].thisValue.m_ref);
            ++workDone;
        }
        if (callbacks[i].function) {
            gc->GreyObject(reinterpret_cast<gmObject*>(callbacks[i].function));
            ++workDone;
        }
    }
}

}  // namespace varrow_netservices
