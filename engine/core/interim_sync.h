// The systems code's lock primitives are now the thread layer's own
// (engine/core/spin_lock.h, engine/core/semaphore.h), reached under their old names.
// TODO: switch the includes to the thread layer and delete this file.
#pragma once
#include "engine/core/semaphore.h"
#include "engine/core/spin_lock.h"
#include "engine/core/types.h"

namespace orm::interim {

using orm::Event_c;
using orm::kWaitInfinite;
using orm::Semaphore_c;
using orm::SpinLock_c;
using orm::SpinLockGuard_c;

// FNV-1 of a text, usable at compile time (event ids).
constexpr u32 Fnv1HashString(const char* text, u32 hash = 0x811C9DC5u) {
    for (; text && *text; ++text) hash = (hash * 16777619u) ^ static_cast<unsigned char>(*text);
    return hash;
}

}  // namespace orm::interim
