// The clock of the net code: GetTickCount milliseconds for every peer-to-peer
// time stamp and time-out, and the sleep of its waits. Tests put their own
// clock in its place.
#pragma once
#include "engine/core/types.h"

namespace orm {

u32 NetTickCount();
void NetSleepMicroseconds(u32 microseconds);

using NetTickSource_t = u32 (*)();
using NetSleeper_t = void (*)(u32 microseconds);
// Null restores the system's.
void SetNetClockForTests(NetTickSource_t ticks, NetSleeper_t sleeper);

}  // namespace orm
