// orm::Timer_c: the frame timer. Counts on the monotonic high-resolution clock,
// or in milliseconds (the tick count) when the engine does not use it.
#pragma once
#include "engine/core/types.h"

namespace orm {

class Timer_c {
public:
    // Takes the high-resolution flag from the engine (set when there is none).
    Timer_c();
    explicit Timer_c(bool useHighResolutionCounter);

    // When not running: start mark = now, running.
    void Start();
    // Start mark = now, accumulated = 0; running is unchanged.
    void Restart();
    // Accumulated plus (now - start mark) when running, in seconds.
    f64 GetElapsedSeconds() const;

    bool IsRunning() const { return m_running; }
    bool UsesHighResolutionCounter() const { return m_useHighResolution; }

private:
    u64 Now() const;

    f64 m_countsPerSecond;
    u64 m_start = 0;
    u64 m_accumulated = 0;
    bool m_useHighResolution;
    bool m_running = false;
};

}  // namespace orm
