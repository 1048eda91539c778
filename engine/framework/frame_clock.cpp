#include "engine/framework/frame_clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace framework {
namespace {

class SystemFrameClock_c final : public FrameClock_i {
public:
    u64 Frequency() override { return 1000000000ull; }
    u64 Now() override {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
    }
    void Sleep(u64 ticks) override {
        timespec ts{static_cast<time_t>(ticks / 1000000000ull), static_cast<long>(ticks % 1000000000ull)};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    void Yield() override { sched_yield(); }
};

SystemFrameClock_c g_systemClock;
FrameClock_i* g_clock = nullptr;

}  // namespace

FrameClock_i* GetSystemFrameClock() { return &g_systemClock; }
FrameClock_i* GetFrameClock() { return g_clock ? g_clock : &g_systemClock; }
void SetFrameClock(FrameClock_i* clock) { g_clock = clock; }

}  // namespace framework
