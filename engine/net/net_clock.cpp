/*
 * Routes the net code's tick reads and sleeps through hook function pointers set by tests. When a
 * hook is null, the engine's GetTickCount and SleepMicroseconds are used instead; each call reads
 * the hook anew.
 */
#include "engine/net/net_clock.h"

#include <atomic>

#include "engine/core/clock.h"

namespace orm {
namespace {
std::atomic<NetTickSource_t> g_ticks{nullptr};
std::atomic<NetSleeper_t> g_sleeper{nullptr};
}  // namespace

u32 NetTickCount() {
    const NetTickSource_t ticks = g_ticks.load(std::memory_order_relaxed);
    return ticks ? ticks() : GetTickCount();
}

void NetSleepMicroseconds(u32 microseconds) {
    const NetSleeper_t sleeper = g_sleeper.load(std::memory_order_relaxed);
    if (sleeper)
        sleeper(microseconds);
    else
        SleepMicroseconds(microseconds);
}

void SetNetClockForTests(NetTickSource_t ticks, NetSleeper_t sleeper) {
    g_ticks.store(ticks);
    g_sleeper.store(sleeper);
}

}  // namespace orm
