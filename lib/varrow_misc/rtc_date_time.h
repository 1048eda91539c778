// Date-time objects and 64-bit ticks (seconds since 1970-01-01 UTC) for
// scripts: the "RtcDateTime" type, the Rtc functions and LocalTimeRFC2822.
#pragma once
#include "engine/common/handle.h"
#include "engine/core/types.h"

class gmMachine;

namespace varrow_misc::rtc {

struct DateTime {
    u16 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    u32 microseconds = 0;
};

class DateTimeWrapper : public common::StrongHandledObject<DateTimeWrapper> {
public:
    DateTime value;
};

// The UTC calendar fields of a tick; false (fields left alone) for a tick
// whose year does not fit the 16-bit field.
bool DateTimeFromTick(i64 tick, DateTime* out);
// a + b wrapping in 64 bits.
i64 AddTicks(i64 a, i64 b);

void RegisterRtcLibrary(gmMachine* machine);
void RegisterLocalTimeFunction(gmMachine* machine);

}  // namespace varrow_misc::rtc
