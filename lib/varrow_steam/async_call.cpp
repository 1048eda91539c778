#include "lib/varrow_steam/async_call.h"

#include <vector>

#include "engine/core/clock.h"

namespace varrow_steam {
namespace {

struct Entry {
    common::WeakHandle<AsyncCallHandleData> call;
    i64 start = 0;
};

std::vector<Entry>& Registry() {
    static std::vector<Entry>* entries = new std::vector<Entry>();
    return *entries;
}

SecondsClock g_clock = nullptr;

}  // namespace

i64 CurrentTimeSeconds() {
    if (g_clock) return g_clock();
    // Integer division: a float quotient loses whole seconds once the
    // counter has run for 2^24 of them.
    static const u64 frequency = orm::GetPerformanceFrequency();
    return frequency ? static_cast<i64>(orm::GetStartupTimeStamp() / frequency) : 0;
}

void SetSecondsClock(SecondsClock clock) { g_clock = clock; }

void TrackAsyncCall(const common::WeakHandle<AsyncCallHandleData>& call, i64 startSeconds) {
    Registry().push_back(Entry{call, startSeconds});
}

void UpdateAsyncCalls() {
    const i64 now = CurrentTimeSeconds();
    std::vector<Entry>& entries = Registry();
    // End may release objects whose destructors cancel further calls: walk by
    // index and re-read the list's size.
    for (size_t i = 0; i < entries.size(); ++i) {
        common::StrongHandle<AsyncCallHandleData> call = entries[i].call.Lock();
        if (!call) continue;
        if (static_cast<u64>(now - entries[i].start) >= static_cast<u64>(call->GetTimeOutSeconds())) {
            entries[i].call.Release();
            call->End(true);
        }
    }
    std::erase_if(entries, [](const Entry& e) { return !e.call.Get(); });
}

i32 GetTrackedAsyncCallCount() { return static_cast<i32>(Registry().size()); }

}  // namespace varrow_steam
