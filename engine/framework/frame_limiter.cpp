#include "engine/framework/frame_limiter.h"

#include <sys/prctl.h>

#include "engine/framework/app_services.h"

namespace framework {

u64 FrameLimiter::Period(u64 frequency, i32 rate) { return frequency / static_cast<u64>(rate < 1 ? 1 : rate); }

void FrameLimiter::Start() {
    // Sleeps of the waiting thread end within microseconds of their time rather
    // than the default 50, so the sleep can run closer to the deadline.
    if (Clock() == GetSystemFrameClock()) prctl(PR_SET_TIMERSLACK, 1000ul, 0ul, 0ul, 0ul);
    m_last = Clock()->Now();
}

void FrameLimiter::Wait() {
    FrameClock_i* clock = Clock();
    const u64 frequency = clock->Frequency();
    const u64 period = Period(frequency, GetMaxFPS());
    const u64 yieldWindow = frequency / kYieldWindowDivisor;
    u64 now = clock->Now();
    while (now - m_last < period) {
        const u64 remaining = period - (now - m_last);
        // Sleep through most of the wait, then yield up to the deadline.
        if (remaining > yieldWindow)
            clock->Sleep(remaining - yieldWindow);
        else
            clock->Yield();
        now = clock->Now();
    }
    m_last = now;
}

}  // namespace framework
