// varrow_steam::LeaderboardLink: one leaderboard as the view and the uploader
// reach it through the store's four asynchronous leaderboard calls (find,
// download a range, download given users, upload a score). Every call is
// started with a 10-second time-out and tracked (lib/varrow_steam/async_call.h);
// its answer writes into the link that started it.
#pragma once
#include "engine/common/handle.h"
#include "engine/core/types.h"
#include "lib/store/steam_api.h"
#include "lib/varrow_steam/async_call.h"

class gmMachine;
class gmTableObject;

namespace varrow_steam {

constexpr i64 kLeaderboardCallTimeOutSeconds = 10;
constexpr i32 kLeaderboardMaxDetails = 64;

// The store's entry and its detail values.
struct LeaderboardEntry_s {
    LeaderboardEntry_t entry{};
    i32 details[kLeaderboardMaxDetails] = {};
};

struct LeaderboardLink {
    using CallHandle = common::StrongHandle<AsyncCallHandleData>;

    SteamLeaderboard_t leaderboard = 0;
    SteamLeaderboardEntries_t entries = 0;
    LeaderboardScoreUploaded_t upload{};
    i32 entryCount = 0;

    // Each returns the call object: status 4 without the statistics
    // interface (and, but for Find, without a leaderboard), 3 when the store
    // gave no call, else pending.
    CallHandle Find(const char* name);
    CallHandle DownloadEntries(i32 requestType, i32 start, i32 end);
    CallHandle DownloadEntriesForUsers(CSteamID* users, i32 count);
    CallHandle UploadScore(i32 score, const i32* details, i32 detailCount);

    // Entry index of the last download; false without the statistics
    // interface or for an index the download does not hold.
    bool GetDownloadedEntry(i32 index, LeaderboardEntry_s* out) const;
    bool HasLeaderboard() const { return leaderboard != 0; }
    i32 GetEntryCount() const { return entryCount; }
};

// Ends a call (cancelled) when it is still pending, and drops the handle.
void CancelCall(LeaderboardLink::CallHandle& call);

// A new script table of an entry: online_id, online_name, rank, score and
// details (an array_int of at most 64 values).
gmTableObject* NewLeaderboardEntryTable(gmMachine* machine, const LeaderboardEntry_s& entry);

// The kinds of leaderboard call and what each answer does to its link.
struct LeaderboardCallbackOnFindLeaderboard {
    using Result = LeaderboardFindResult_t;
    static void Apply(LeaderboardLink& link, const Result& r) { link.leaderboard = r.m_hSteamLeaderboard; }
};
struct LeaderboardCallbackOnDownloadLeaderboardEntries {
    using Result = LeaderboardScoresDownloaded_t;
    static void Apply(LeaderboardLink& link, const Result& r) {
        link.entries = r.m_hSteamLeaderboardEntries;
        link.entryCount = r.m_cEntryCount;
    }
};
struct LeaderboardCallbackOnDownloadLeaderboardEntriesForUsers : LeaderboardCallbackOnDownloadLeaderboardEntries {};
struct LeaderboardCallbackOnUploadLeaderboardScore {
    using Result = LeaderboardScoreUploaded_t;
    static void Apply(LeaderboardLink& link, const Result& r) { link.upload = r; }
};

// One pending leaderboard call. The link must outlive the call's pending
// time: its owner cancels the call before it goes.
template <class Kind>
class BasicLeaderboardAsyncCallHandleData final : public AsyncCallHandleData {
public:
    using Result = typename Kind::Result;

    BasicLeaderboardAsyncCallHandleData(LeaderboardLink* link, SteamAPICall_t call)
        : AsyncCallHandleData(kPending, kLeaderboardCallTimeOutSeconds), m_link(link) {
        m_result.Set(call, this, &BasicLeaderboardAsyncCallHandleData::OnResult);
    }
    ~BasicLeaderboardAsyncCallHandleData() override { m_result.Cancel(); }

    void End(bool timedOut) override {
        if (!m_pending) return;
        m_result.Cancel();
        m_pending = 0;
        m_status = timedOut ? kTimedOut : kCancelled;
    }

private:
    void OnResult(Result* result, bool ioFailure) {
        // The structure of a failed call holds nothing to go by.
        if (!ioFailure) Kind::Apply(*m_link, *result);
        m_status = ioFailure ? kIoFailure : kCompleted;
        m_pending = 0;
    }

    LeaderboardLink* m_link;
    CCallResult<BasicLeaderboardAsyncCallHandleData, Result> m_result;
};

}  // namespace varrow_steam
