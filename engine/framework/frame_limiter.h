// Paces the run loop to the maximum frame rate: each wait ends one period after
// the previous wait ended (or at once when the frame took longer), never making
// up for a late frame with a shorter one.
#pragma once
#include "engine/core/types.h"
#include "engine/framework/frame_clock.h"

namespace framework {

class FrameLimiter {
public:
    // The final stretch before the deadline, as a fraction of a second, spent
    // yielding rather than sleeping so that a sleep's lateness does not show.
    static constexpr u64 kYieldWindowDivisor = 10000;  // 100 microseconds

    explicit FrameLimiter(FrameClock_i* clock = nullptr) : m_clock(clock) {}

    // Reads the counter: the first period starts now. With the system clock it
    // also tightens the calling thread's timer slack to 1 microsecond.
    void Start();
    // Waits until one period of the current maximum frame rate has passed since
    // the previous wait ended.
    void Wait();

    u64 GetLast() const { return m_last; }
    // Counter ticks per frame at `rate` frames per second (a rate below 1 counts as 1).
    static u64 Period(u64 frequency, i32 rate);

private:
    FrameClock_i* Clock() const { return m_clock ? m_clock : GetFrameClock(); }
    FrameClock_i* m_clock;
    u64 m_last = 0;
};

}  // namespace framework
