// Small time functions: the high-resolution counter, calendar time and sleeping.
#pragma once
#include "engine/core/types.h"

namespace orm {

struct DateTime_c {
    i16 year;
    i16 month;   // 1..12
    i16 day;     // 1..31
    i16 hour;
    i16 minute;
    i16 second;
    i32 microseconds;  // milliseconds x 1000
};

// Ticks per second of GetPerformanceCounter (a monotonic clock).
u64 GetPerformanceFrequency();
u64 GetPerformanceCounter();
// Milliseconds of the monotonic clock, wrapping at 2^32 (about 49.7 days).
u32 GetTickCount();
// The performance counter's value; the first call also records it as the
// program's start time (GetStartupTime).
u64 GetStartupTimeStamp();
u64 GetStartupTime();
// Seconds since 1970-01-01 UTC.
i64 GetUnixTime();
// The local calendar time, to the millisecond.
void GetLocalDateTime(DateTime_c* out);
// Below 1000 us only yields the processor; otherwise sleeps us / 1000 whole ms.
void SleepMicroseconds(u32 us);
void YieldProcessor();

}  // namespace orm
