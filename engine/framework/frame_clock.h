// The high-resolution counter the run loop paces frames with, and the two ways
// of giving up the processor while waiting. Tests substitute their own clock.
#pragma once
#include "engine/core/types.h"

namespace framework {

class FrameClock_i {
public:
    virtual ~FrameClock_i() = default;
    virtual u64 Frequency() = 0;  // counter ticks per second
    virtual u64 Now() = 0;
    // Sleeps for about this many ticks (the system may oversleep a little).
    virtual void Sleep(u64 ticks) = 0;
    virtual void Yield() = 0;
};

// The monotonic clock in nanoseconds, nanosleep and sched_yield.
FrameClock_i* GetSystemFrameClock();
// The clock the limiter and the samplers read; the system clock unless replaced
// (null restores it).
FrameClock_i* GetFrameClock();
void SetFrameClock(FrameClock_i* clock);

}  // namespace framework
