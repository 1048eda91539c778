/*
 * Implements the frame clock on the engine's performance counter and keeps the replaceable clock
 * pointer; a null pointer falls back to the one static system clock.
 */
#include "engine/framework/frame_clock.h"

#include <time.h>

#include <cerrno>

#include "engine/core/clock.h"

namespace framework {
namespace {

class SystemFrameClock_c final : public FrameClock_i {
public:
    u64 Frequency() override { return orm::GetPerformanceFrequency(); }
    u64 Now() override { return orm::GetPerformanceCounter(); }
    void Sleep(u64 ticks) override {
        const u64 frequency = orm::GetPerformanceFrequency();
        // Ticks become nanoseconds, and at a 1 GHz counter they already are: at 10 MHz, 50000
        // ticks give 5000000 ns.
        const u64 ns = frequency == 1000000000ull ? ticks : static_cast<u64>(static_cast<f64>(ticks) * 1e9 / static_cast<f64>(frequency));
        timespec ts{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
        // An interrupted sleep writes the time left into ts and resumes with it.
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    void Yield() override { orm::YieldProcessor(); }
};

SystemFrameClock_c g_systemClock;
FrameClock_i* g_clock = nullptr;

}  // namespace

FrameClock_i* GetSystemFrameClock() { return &g_systemClock; }
FrameClock_i* GetFrameClock() { return g_clock ? g_clock : &g_systemClock; }
void SetFrameClock(FrameClock_i* clock) { g_clock = clock; }

}  // namespace framework
