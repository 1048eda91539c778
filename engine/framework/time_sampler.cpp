/*
 * Times Start-to-Stop spans in seconds on the frame clock and publishes an average once per full
 * window, also tracking the largest average.
 */
#include "engine/framework/time_sampler.h"

#include <algorithm>

#include "engine/framework/frame_clock.h"

namespace framework {

TimeSampler::TimeSampler(u32 samplesPerAverage)
    : m_start(GetFrameClock()->Now()), m_samplesPerAverage(samplesPerAverage ? samplesPerAverage : 1) {}

void TimeSampler::Start() {
    m_start = GetFrameClock()->Now();
    m_running = true;
}

void TimeSampler::Stop() {
    if (!m_running) return;
    FrameClock_i* clock = GetFrameClock();
    const f32 e =
        static_cast<f32>(static_cast<f64>(clock->Now() - m_start) / static_cast<f64>(clock->Frequency()));
    // The first sample of a window restarts total, minimum and maximum, so they describe the
    // current window.
    if (m_count == 0) {
        m_total = e;
        m_minimum = e;
        m_maximum = e;
    } else {
        m_total += e;
        m_minimum = std::min(m_minimum, e);
        m_maximum = std::max(m_maximum, e);
    }
    // Window 10, ten 0.016 s samples: the tenth Stop sets 0.016; until then the previous average
    // (0 at first) stays.
    if (++m_count == m_samplesPerAverage) {
        m_count = 0;
        m_average = m_total / static_cast<f32>(m_samplesPerAverage);
    }
    m_largestAverage = std::max(m_largestAverage, m_average);
    m_running = false;
}

}  // namespace framework
