/*
 * Starts the store's asynchronous leaderboard calls for a LeaderboardLink and builds script tables
 * from downloaded entries. Every call goes through StartCall, which checks for the statistics
 * interface, asks the store for a call id and wraps it in a tracked handle; when the answer
 * arrives it writes into the link. CancelCall is how an owner ends a call before its link goes.
 */
#include "lib/varrow_steam/leaderboard/leaderboard_link.h"

#include <algorithm>

#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "script/gmUserArray.h"

namespace varrow_steam {
namespace {

using CallHandle = LeaderboardLink::CallHandle;

// Kind picks the result type and the Apply step run when the answer arrives; Start is the lambda
// that issues the store request. The two failure objects are returned with time-out 0 and are
// never tracked.
template <class Kind, class Start>
CallHandle StartCall(LeaderboardLink* link, bool needsLeaderboard, Start start) {
    ISteamUserStats* stats = SteamUserStats();
    // Find passes needsLeaderboard false because it is the call that sets the leaderboard; the
    // other three need one already found.
    if (!stats || (needsLeaderboard && !link->HasLeaderboard()))
        return CallHandle(new AsyncCallHandleData(AsyncCallHandleData::kNotAvailable, 0));
    const SteamAPICall_t call = start(stats);
    // A zero call id means the store did not start the request.
    if (!call) return CallHandle(new AsyncCallHandleData(AsyncCallHandleData::kNotStarted, 0));
    CallHandle handle(new BasicLeaderboardAsyncCallHandleData<Kind>(link, call));
    // The tracker gets only a weak handle, so the strong handle returned here decides how long the
    // call object lives; the start time is what the 10-second time-out is counted from.
    TrackAsyncCall(common::WeakHandle<AsyncCallHandleData>(handle), CurrentTimeSeconds());
    return handle;
}

}  // namespace

CallHandle LeaderboardLink::Find(const char* name) {
    // A null name is sent as an empty string.
    return StartCall<LeaderboardCallbackOnFindLeaderboard>(
        this, false, [&](ISteamUserStats* stats) { return stats->FindLeaderboard(name ? name : ""); });
}

CallHandle LeaderboardLink::DownloadEntries(i32 requestType, i32 start, i32 end) {
    return StartCall<LeaderboardCallbackOnDownloadLeaderboardEntries>(this, true, [&](ISteamUserStats* stats) {
        return stats->DownloadLeaderboardEntries(leaderboard, static_cast<ELeaderboardDataRequest>(requestType), start,
                                                 end);
    });
}

CallHandle LeaderboardLink::DownloadEntriesForUsers(CSteamID* users, i32 count) {
    return StartCall<LeaderboardCallbackOnDownloadLeaderboardEntriesForUsers>(
        this, true, [&](ISteamUserStats* stats) { return stats->DownloadLeaderboardEntriesForUsers(leaderboard, users, count); });
}

CallHandle LeaderboardLink::UploadScore(i32 score, const i32* details, i32 detailCount) {
    return StartCall<LeaderboardCallbackOnUploadLeaderboardScore>(this, true, [&](ISteamUserStats* stats) {
        // KeepBest leaves the user's better score in place. The detail count is clamped to 0..64,
        // so 100 details send the first 64 and -3 sends none.
        return stats->UploadLeaderboardScore(leaderboard, k_ELeaderboardUploadScoreMethodKeepBest, score, details,
                                             std::clamp(detailCount, 0, kLeaderboardMaxDetails));
    });
}

bool LeaderboardLink::GetDownloadedEntry(i32 index, LeaderboardEntry_s* out) const {
    ISteamUserStats* stats = SteamUserStats();
    // Reads from the entries handle of the link's last completed download, so a later download
    // changes what an index refers to.
    return stats && out &&
           stats->GetDownloadedLeaderboardEntry(entries, index, &out->entry, out->details, kLeaderboardMaxDetails);
}

void CancelCall(CallHandle& call) {
    // End(false) marks a pending call cancelled; a finished call keeps its status and this only
    // drops the handle.
    if (call && call->IsPending()) call->End(false);
    call.Release();
}

gmTableObject* NewLeaderboardEntryTable(gmMachine* machine, const LeaderboardEntry_s& e) {
    gmTableObject* table = machine->NewTable();
    table->SetByName(machine, "online_id", gmVariable::Int64(static_cast<i64>(e.entry.m_steamIDUser.ConvertToUint64())));
    ISteamFriends* friends = SteamFriends();
    // Without the friends interface the name is "N/A"; a null name from the store becomes an empty
    // string.
    const char* name = friends ? friends->GetFriendPersonaName(e.entry.m_steamIDUser) : "N/A";
    table->SetByName(machine, "online_name", gmVariable::String(machine->NewString(name ? name : "")));
    table->SetByName(machine, "rank", gmVariable::Int(e.entry.m_nGlobalRank));
    table->SetByName(machine, "score", gmVariable::Int(e.entry.m_nScore));
    // The count comes from the entry and is clamped, so a count above 64 shows only the 64 stored
    // values and a negative one gives an empty array.
    const i32 count = std::clamp(e.entry.m_cDetails, 0, kLeaderboardMaxDetails);
    // If the array cannot be made, the table has no details field.
    if (gmUserArrayBase* details = NewIntArray(machine, count)) {
        for (i32 i = 0; i < count; ++i) details->SetAt(machine, i, gmVariable::Int(e.details[i]));
        table->SetByName(machine, "details", details->AsVariable());
    }
    return table;
}

}  // namespace varrow_steam
