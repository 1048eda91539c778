// Locked changes of a 32-bit counter; both return the previous value.
#pragma once
#include <atomic>

#include "engine/core/types.h"

namespace common {

inline i32 AtomicIncrement(i32* counter) { return std::atomic_ref<i32>(*counter).fetch_add(1); }
inline i32 AtomicDecrement(i32* counter) { return std::atomic_ref<i32>(*counter).fetch_sub(1); }

}  // namespace common
