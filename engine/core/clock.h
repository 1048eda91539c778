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
// Seconds since 1970-01-01 UTC.
i64 GetUnixTime();
// The local calendar time, to the millisecond.
void GetLocalDateTime(DateTime_c* out);
// Below 1000 us only yields the processor; otherwise sleeps us / 1000 whole ms.
void SleepMicroseconds(u32 us);
void YieldProcessor();

}  // namespace orm
