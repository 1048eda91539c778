// A native function that lets a C++ exception out (a length error, memory
// that cannot be had) fails its call as a script error does, never ending
// the process: one line names the call and what was thrown, and the calling
// thread ends while the machine and its other threads go on.
//
// Natives that the interpreter calls need no handler of their own: the run
// that called them ends in gmThread::Execute, which writes the line and
// kills the thread, so those calls cost what they always did. A native that
// PushStackFrame calls (a gmCall of a native function) runs through
// gmCallNative, and its call answers GM_EXCEPTION.
#pragma once
#include "script/gmThread.h"

// Inside a handler around a native's call: logs the exception being handled
// as the failure of the function in the given stack slot (counted from the
// stack's bottom) and answers GM_EXCEPTION.
[[gnu::cold, gnu::noinline]] int gmNativeThrew(gmThread* thread, i32 functionSlot);

GM_FORCEINLINE int gmCallNative(gmThread* thread, gmNativeFunction native, i32 functionSlot)
{
    try {
        return native(thread);
    } catch (...) {
        return gmNativeThrew(thread, functionSlot);
    }
}
