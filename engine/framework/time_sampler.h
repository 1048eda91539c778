// Averages the time between Start and Stop over a window of samples.
#pragma once
#include "engine/core/types.h"

namespace framework {

class TimeSampler {
public:
    explicit TimeSampler(u32 samplesPerAverage);
    void Start();
    void Stop();
    f32 GetAverage() const { return m_average; }
    f32 GetMinimum() const { return m_minimum; }
    f32 GetMaximum() const { return m_maximum; }
    f32 GetLargestAverage() const { return m_largestAverage; }
    bool IsRunning() const { return m_running; }

private:
    u64 m_start = 0;
    f32 m_total = 0.0f;
    u32 m_samplesPerAverage;
    u32 m_count = 0;
    f32 m_average = 0.0f;
    f32 m_minimum = 0.0f;
    f32 m_maximum = 0.0f;
    bool m_running = false;
    f32 m_largestAverage = 0.0f;
};

}  // namespace framework
