#include <gtest/gtest.h>

#include <vector>

#include "engine/framework/app_services.h"
#include "engine/framework/frame_limiter.h"
#include "engine/framework/time_sampler.h"

namespace {

// A counter that only moves when the limiter sleeps or yields, or when the test
// says a frame did some work. Sleeps overshoot by a fixed amount, as real ones do.
struct FakeClock final : framework::FrameClock_i {
    u64 now = 1000;
    u64 oversleep = 60000;  // 60 us
    int sleeps = 0;
    int yields = 0;
    u64 Frequency() override { return 1000000000ull; }
    u64 Now() override { return now; }
    void Sleep(u64 ticks) override {
        ++sleeps;
        now += ticks + oversleep;
    }
    void Yield() override {
        ++yields;
        now += 2000;
    }
};

struct RateRestorer {
    ~RateRestorer() { framework::SetMaxFPS(60); }
};

TEST(FrameLimiter, PacesOnePeriodAfterThePreviousWaitWithoutCatchingUp) {
    RateRestorer restore;
    for (int fps : {60, 30, 144}) {
        SCOPED_TRACE(fps);
        framework::SetMaxFPS(fps);
        FakeClock clock;
        framework::FrameLimiter limiter(&clock);
        const u64 period = 1000000000ull / static_cast<u64>(fps);
        limiter.Start();
        // Frame work per frame: short, short, two periods, short, short.
        const u64 work[] = {1000000, 3000000, 2 * period, 500000, 0};
        std::vector<u64> ends;
        u64 previous = limiter.GetLast();
        for (u64 w : work) {
            clock.now += w;
            const u64 before = clock.now;
            clock.sleeps = clock.yields = 0;
            limiter.Wait();
            ends.push_back(limiter.GetLast());
            if (before - previous >= period) {
                // A late frame: no wait at all, and the next period starts now.
                EXPECT_EQ(limiter.GetLast(), before);
                EXPECT_EQ(clock.sleeps + clock.yields, 0);
            } else {
                // Never early, and late by less than a yield step.
                EXPECT_GE(limiter.GetLast() - previous, period);
                EXPECT_LT(limiter.GetLast() - previous, period + 2000);
                // Sleeps through the wait: one sleep and a few yields, not a spin.
                EXPECT_LE(clock.sleeps, 1);
                EXPECT_LE(clock.yields, 1 + static_cast<int>(clock.Frequency() / framework::FrameLimiter::kYieldWindowDivisor / 2000));
            }
            previous = limiter.GetLast();
        }
        // After the long frame the next one is again one period after that wait.
        EXPECT_GE(ends[3] - ends[2], period);
        EXPECT_LT(ends[3] - ends[2], period + 2000);
    }
}

TEST(FrameLimiter, PeriodsAtTheNamedRates) {
    EXPECT_EQ(framework::FrameLimiter::Period(1000000000ull, 60), 16666666u);
    EXPECT_EQ(framework::FrameLimiter::Period(1000000000ull, 30), 33333333u);
    EXPECT_EQ(framework::FrameLimiter::Period(1000000000ull, 144), 6944444u);
    EXPECT_EQ(framework::FrameLimiter::Period(1000000000ull, 0), 1000000000u);
    EXPECT_EQ(framework::FrameLimiter::Period(1000000000ull, -5), 1000000000u);
}

TEST(FrameRate, FactorScaleAndAverageFrameTime) {
    RateRestorer restore;
    struct Case {
        int set, maxFps, averageMs;
    };
    const Case cases[] = {{60, 60, 1000}, {30, 30, 2000}, {75, 75, 799}, {100, 100, 599}, {144, 144, 416}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        framework::SetMaxFPS(c.set);
        EXPECT_EQ(framework::GetMaxFPS(), c.maxFps);
        EXPECT_EQ(framework::GetAverageFrameTime(), c.averageMs);
    }
    framework::SetMaxFPS(30);
    EXPECT_FLOAT_EQ(framework::GetFrameStepScale(), 2.0f);
}

TEST(FrameRate, ZeroAndNegativeRatesAreOneFramePerSecond) {
    RateRestorer restore;
    for (int fps : {0, -5, -2147483647 - 1}) {
        SCOPED_TRACE(fps);
        framework::SetMaxFPS(fps);
        EXPECT_EQ(framework::GetMaxFPS(), 1);
        EXPECT_EQ(framework::GetAverageFrameTime(), 59999);
        FakeClock clock;
        framework::FrameLimiter limiter(&clock);
        limiter.Start();
        limiter.Wait();
        EXPECT_GE(limiter.GetLast() - 1000, 1000000000u);
    }
}

}  // namespace

namespace {

TEST(TimeSampler, AveragesWholeWindowsAndKeepsTheLargest) {
    FakeClock clock;
    framework::SetFrameClock(&clock);
    framework::TimeSampler sampler(4);
    sampler.Stop();  // not running: nothing
    EXPECT_FLOAT_EQ(sampler.GetAverage(), 0.0f);
    const u64 ms = 1000000;
    const u64 windows[2][4] = {{10 * ms, 20 * ms, 30 * ms, 40 * ms}, {5 * ms, 5 * ms, 5 * ms, 1 * ms}};
    for (const auto& window : windows) {
        for (u64 t : window) {
            sampler.Start();
            clock.now += t;
            sampler.Stop();
            EXPECT_FALSE(sampler.IsRunning());
        }
    }
    EXPECT_FLOAT_EQ(sampler.GetAverage(), 0.004f);
    EXPECT_FLOAT_EQ(sampler.GetMinimum(), 0.001f);
    EXPECT_FLOAT_EQ(sampler.GetMaximum(), 0.005f);
    EXPECT_FLOAT_EQ(sampler.GetLargestAverage(), 0.025f);
    // A partial window leaves the average as it was.
    sampler.Start();
    clock.now += 100 * ms;
    sampler.Stop();
    EXPECT_FLOAT_EQ(sampler.GetAverage(), 0.004f);
    framework::SetFrameClock(nullptr);
}

}  // namespace
