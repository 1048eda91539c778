// Tracked asynchronous store calls: a handle object that tells whether a call
// is still pending and how it ended, and one program-wide registry that ends
// the calls whose answer has not come within their time-out. The registry
// holds weak handles only: a call object that goes away is simply dropped.
//
// Main thread only: answers arrive inside SteamAPI_RunCallbacks, which the
// application runs before UpdateAsyncCalls, so an answer that comes in the
// update in which its time-out passes wins.
#pragma once
#include "engine/common/handle.h"
#include "engine/core/types.h"

namespace varrow_steam {

class AsyncCallHandleData : public common::StrongHandledObject<AsyncCallHandleData, true, false> {
public:
    enum Status_e : i32 {
        kCompleted = 0,
        kPending = 1,
        kTimedOut = 2,
        kNotStarted = 3,    // the store gave call handle 0
        kNotAvailable = 4,  // no statistics interface, or nothing to call on
        kCancelled = 5,
        kIoFailure = 6,
    };

    AsyncCallHandleData() = default;
    // A call that is pending for at most timeOutSeconds, or one that could
    // not start (status 3 or 4: time-out 0, not pending).
    AsyncCallHandleData(i32 status, i64 timeOutSeconds)
        : m_status(status), m_timeOutSeconds(timeOutSeconds), m_pending(status == kPending ? 1 : 0) {}

    // Ends a pending call: timed out (true) or cancelled by its owner (false).
    // The base does nothing.
    virtual void End(bool timedOut) { (void)timedOut; }

    i32 GetStatus() const { return m_status; }
    i64 GetTimeOutSeconds() const { return m_timeOutSeconds; }
    bool IsPending() const { return m_pending != 0; }
    // Status 3, 4 or 6.
    bool IsFailed() const { return m_status == kNotStarted || m_status == kNotAvailable || m_status == kIoFailure; }

protected:
    i32 m_status = kNotAvailable;
    i64 m_timeOutSeconds = 0;
    u8 m_pending = 0;
};

// The time base of the time-outs: whole seconds of the high-resolution
// counter since start-up, divided in integers.
i64 CurrentTimeSeconds();
// Replaces the time base (null: the counter again); for tests.
using SecondsClock = i64 (*)();
void SetSecondsClock(SecondsClock clock);

// Tracks a call started at startSeconds.
void TrackAsyncCall(const common::WeakHandle<AsyncCallHandleData>& call, i64 startSeconds);
// Ends (timed out) every live call whose time-out has passed, and drops the
// entries of calls that are gone. Once per application update, right after
// SteamAPI_RunCallbacks.
void UpdateAsyncCalls();
// Calls tracked now.
i32 GetTrackedAsyncCallCount();

}  // namespace varrow_steam
