/*
 * Implements the time functions with POSIX clocks. The performance counter and tick count read
 * CLOCK_MONOTONIC, while Unix time and the local date read CLOCK_REALTIME. The startup time is
 * kept in an atomic that only its first setter fills.
 */
#include "engine/core/clock.h"

#include <errno.h>
#include <sched.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>

namespace orm {

// The counter below counts nanoseconds, so there are 10^9 ticks per second.
u64 GetPerformanceFrequency() { return 1000000000ull; }

u64 GetPerformanceCounter() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

u32 GetTickCount() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u32>(static_cast<u64>(ts.tv_sec) * 1000u + static_cast<u64>(ts.tv_nsec) / 1000000u);
}

namespace {
std::atomic<u64> g_startupTime{0};
}  // namespace

u64 GetStartupTimeStamp() {
    const u64 now = GetPerformanceCounter();
    u64 expected = 0;
    // The exchange succeeds only while the stored value is still 0, so later calls leave the first
    // time in place but still return the current counter.
    g_startupTime.compare_exchange_strong(expected, now);
    return now;
}

u64 GetStartupTime() { return g_startupTime.load(); }

i64 GetUnixTime() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<i64>(ts.tv_sec);
}

void GetLocalDateTime(DateTime_c* out) {
    if (!out) return;
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t seconds = ts.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    out->year = static_cast<i16>(local.tm_year + 1900);
    out->month = static_cast<i16>(local.tm_mon + 1);
    out->day = static_cast<i16>(local.tm_mday);
    out->hour = static_cast<i16>(local.tm_hour);
    out->minute = static_cast<i16>(local.tm_min);
    out->second = static_cast<i16>(local.tm_sec);
    // Truncated to whole milliseconds: 123456789 ns gives 123 ms, stored as 123000.
    out->microseconds = static_cast<i32>(ts.tv_nsec / 1000000) * 1000;
}

void SleepMicroseconds(u32 us) {
    if (us < 1000) {
        YieldProcessor();
        return;
    }
    timespec ts;
    // The sub-millisecond rest is dropped: 2500 us sleeps 2 ms.
    const u32 ms = us / 1000;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // After a signal, nanosleep writes the time left into ts, so the loop sleeps only the
    // remainder.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

void YieldProcessor() { sched_yield(); }

}  // namespace orm
