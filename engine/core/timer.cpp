/*
 * Reads either the performance counter or a millisecond count derived from it, and turns the ticks
 * into seconds according to which of the two it uses.
 */
#include "engine/core/timer.h"

#include "engine/core/clock.h"
#include "engine/core/engine.h"

namespace orm {
namespace {

// Milliseconds of the same monotonic clock.
u64 ReadTickCount() { return GetPerformanceCounter() / (GetPerformanceFrequency() / 1000); }

}  // namespace

// With no engine, the high-resolution counter is used.
Timer_c::Timer_c() : Timer_c(GetEngine() ? GetEngine()->UsesHighResolutionCounter() : true) {}

Timer_c::Timer_c(bool useHighResolutionCounter)
    : m_countsPerSecond(static_cast<f64>(GetPerformanceFrequency())),
      m_useHighResolution(useHighResolutionCounter) {}

u64 Timer_c::Now() const { return m_useHighResolution ? GetPerformanceCounter() : ReadTickCount(); }

void Timer_c::Start() {
    // Starting a timer that is already running keeps its start mark.
    if (m_running) return;
    m_start = Now();
    m_running = true;
}

void Timer_c::Restart() {
    m_start = Now();
    m_accumulated = 0;
}

f64 Timer_c::GetElapsedSeconds() const {
    const u64 ticks = m_running ? m_accumulated + (Now() - m_start) : m_accumulated;
    // Counter ticks are divided by the counter frequency, and millisecond ticks are scaled by
    // 0.001. For example, 1500 ticks in millisecond mode give 1.5 seconds.
    return m_useHighResolution ? static_cast<f64>(ticks) / m_countsPerSecond : static_cast<f64>(ticks) * 0.001;
}

}  // namespace orm
