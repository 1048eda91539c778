/*
 * Runs each leaderboard request as a chain of asynchronous store calls. UploadScore or one of the
 * request methods sets s_busy, then either reuses the handle of the board found last or runs Find,
 * whose OnFound continues with the action left in m_pendingAction. Uploads go through Upload,
 * OnUploaded and, when needed, OnAttached, and end in FinishUpload; downloads go through Download
 * and OnDownloaded. Each path clears s_busy and broadcasts one result, and a request made while
 * busy returns false.
 */
#include "engine/net/steam_leaderboards.h"

#include <algorithm>
#include <cstdio>

#include "engine/net/net_callback.h"
#include "engine/net/steam_cloud_storage.h"

namespace orm {

SteamLeaderboards_c::SteamLeaderboards_c(i32 userId, SteamCloudStorage_c* cloud) : m_cloud(cloud) {
    m_userId = userId;
}

// The entry is copied, so the caller's entry need not outlive the upload. When id names the board
// found last, its stored handle is used at once; otherwise OnFound starts the upload after the
// find.
bool SteamLeaderboards_c::UploadScore(i32 id, const LeaderboardEntry_s* entry) {
    if (s_busy || !entry) return false;
    s_busy = 1;
    m_uploadEntry = *entry;
    if (id == m_currentId) {
        m_pendingAction = kPendingNothing;
        Upload();
    } else {
        m_currentId = id;
        m_pendingAction = kPendingUpload;
        Find();
    }
    return true;
}

bool SteamLeaderboards_c::RequestScores(i32 id, i32 firstRank, i32 count) {
    // The end rank is worked out in 64 bits so a large count cannot overflow. An end below the
    // start is raised to the start, and the end is kept in i32 range. Example: firstRank 1 and
    // count 10 give end 10; count 0 gives last 0, which is raised to end 1.
    const i64 last = static_cast<i64>(firstRank) + count - 1;
    return Request(id, k_ELeaderboardDataRequestGlobal, firstRank,
                   static_cast<i32>(std::clamp<i64>(std::max<i64>(firstRank, last), INT32_MIN, INT32_MAX)));
}

bool SteamLeaderboards_c::RequestFriendScores(i32 id) { return Request(id, k_ELeaderboardDataRequestFriends, -1, -1); }

bool SteamLeaderboards_c::RequestUserScore(i32, i32 id) {
    // A range of 0 to 0 around the signed-in player asks for that player's own entry only.
    return Request(id, k_ELeaderboardDataRequestGlobalAroundUser, 0, 0);
}

// The type and range are kept in members because Download may run later, from OnFound.
bool SteamLeaderboards_c::Request(i32 id, i32 type, i32 start, i32 end) {
    if (s_busy) return false;
    s_busy = 1;
    m_requestType = type;
    m_rangeStart = start;
    m_rangeEnd = end;
    if (id == m_currentId) {
        m_pendingAction = kPendingNothing;
        Download();
    } else {
        m_currentId = id;
        m_pendingAction = kPendingDownload;
        Find();
    }
    return true;
}

void SteamLeaderboards_c::Find() {
    const LeaderboardRegistration_s& r = GetLeaderboardRegistration(static_cast<u32>(m_currentId));
    ISteamUserStats* stats = SteamUserStats();
    SteamAPICall_t call = k_uAPICallInvalid;
    // Only a registration that allows creation and sorts descending numerically may create a
    // missing board; any other board must already exist.
    if (stats)
        call = r.createIfMissing && r.scoreType == kLeaderboardScoreTypeDescendingNumeric
                   ? stats->FindOrCreateLeaderboard(r.name.CStr(), k_ELeaderboardSortMethodDescending,
                                                    k_ELeaderboardDisplayTypeNumeric)
                   : stats->FindLeaderboard(r.name.CStr());
    // A call that could not start clears m_currentId, so the next request for this id finds the
    // board again instead of using the handle of the previous board.
    if (call == k_uAPICallInvalid) {
        m_currentId = -1;
        FailRequest(-1);
        return;
    }
    m_findCall.Set(call, this, &SteamLeaderboards_c::OnFound);
}

void SteamLeaderboards_c::OnFound(LeaderboardFindResult_t* result, bool ioFailure, SteamAPICall_t) {
    // The result is read only when there was no I/O failure. The pending action is cleared before
    // it runs.
    if (!ioFailure && result->m_bLeaderboardFound) {
        m_handle = result->m_hSteamLeaderboard;
        const i32 action = m_pendingAction;
        m_pendingAction = kPendingNothing;
        if (action == kPendingUpload) Upload();
        if (action == kPendingDownload) Download();
        return;
    }
    m_currentId = -1;
    // The code is -1 for an I/O failure and -2 when the store found no such board.
    FailRequest(ioFailure ? -1 : -2);
}

// A failed find or download: result 8, whatever was pending.
void SteamLeaderboards_c::FailRequest(i32 code) {
    s_busy = 0;
    m_pendingAction = kPendingNothing;
    LeaderboardResult_s r;
    r.userId = m_userId;
    r.code = code;
    r.entryCount = -1;
    r.status = LeaderboardResult_s::kEmpty;
    NetCallbackBase::Broadcast(kNetResultLeaderboard, &r);
}

void SteamLeaderboards_c::FinishUpload(const LeaderboardUploadResult_s& result) {
    s_busy = 0;
    NetCallbackBase::Broadcast(kNetResultLeaderboardUpload, &result);
}

void SteamLeaderboards_c::Upload() {
    const LeaderboardRegistration_s& r = GetLeaderboardRegistration(static_cast<u32>(m_currentId));
    Array<i32> details;
    PackLeaderboardDetails(m_uploadEntry, r.detailCount, details);
    ISteamUserStats* stats = SteamUserStats();
    const SteamAPICall_t call =
        stats ? stats->UploadLeaderboardScore(m_handle, k_ELeaderboardUploadScoreMethodKeepBest, m_uploadEntry.score,
                                              details.Data(), details.Size())
              : k_uAPICallInvalid;
    if (call == k_uAPICallInvalid) {
        FinishUpload(LeaderboardUploadResult_s{m_userId, -1, 0, -1});
        return;
    }
    m_uploadCall.Set(call, this, &SteamLeaderboards_c::OnUploaded);
}

void SteamLeaderboards_c::OnUploaded(LeaderboardScoreUploaded_t* result, bool ioFailure, SteamAPICall_t) {
    LeaderboardUploadResult_s r;
    r.userId = m_userId;
    r.code = 0;
    // scoreUnchanged is 1 only when the store answered and kept the earlier score. The new global
    // rank is given only when the score changed, and is -1 otherwise.
    r.scoreUnchanged = ioFailure || result->m_bScoreChanged ? 0 : 1;
    r.newGlobalRank = !ioFailure && result->m_bScoreChanged ? result->m_nGlobalRankNew : -1;
    if (ioFailure || !result->m_bSuccess) {
        // The code is -1 for an I/O failure and -2 when the store reports failure. It becomes -3
        // below if the shared file cannot be attached.
        r.code = ioFailure ? -1 : -2;
        FinishUpload(r);
        return;
    }
    // A file is attached only when the entry names a cloud-data id and this player's cloud storage
    // already holds a shared handle for it; otherwise the upload finishes here.
    const u64* shared = m_uploadEntry.attachedCloudDataId >= 0 && m_cloud
                            ? m_cloud->GetSharedHandle(m_uploadEntry.attachedCloudDataId)
                            : nullptr;
    ISteamUserStats* stats = SteamUserStats();
    if (shared && stats) {
        const SteamAPICall_t call = stats->AttachLeaderboardUGC(result->m_hSteamLeaderboard, *shared);
        if (call != k_uAPICallInvalid) {
            // The result is kept because OnAttached finishes the upload later, and s_busy stays
            // set until then.
            m_uploadResult = r;
            m_attachCall.Set(call, this, &SteamLeaderboards_c::OnAttached);
            return;
        }
        r.code = -3;
    }
    FinishUpload(r);
}

void SteamLeaderboards_c::OnAttached(LeaderboardUGCSet_t* result, bool ioFailure, SteamAPICall_t) {
    m_uploadResult.code = !ioFailure && result->m_eResult == k_EResultOK ? 0 : -3;
    FinishUpload(m_uploadResult);
}

void SteamLeaderboards_c::Download() {
    ISteamUserStats* stats = SteamUserStats();
    const SteamAPICall_t call =
        stats ? stats->DownloadLeaderboardEntries(m_handle, static_cast<ELeaderboardDataRequest>(m_requestType),
                                                  m_rangeStart, m_rangeEnd)
              : k_uAPICallInvalid;
    if (call == k_uAPICallInvalid) {
        FailRequest(-1);
        return;
    }
    m_downloadCall.Set(call, this, &SteamLeaderboards_c::OnDownloaded);
}

void SteamLeaderboards_c::OnDownloaded(LeaderboardScoresDownloaded_t* result, bool ioFailure, SteamAPICall_t) {
    // The busy flag is cleared first, so a listener of the broadcast below can start its next
    // request.
    s_busy = 0;
    LeaderboardResult_s r;
    r.userId = m_userId;
    r.code = ioFailure ? -1 : result->m_cEntryCount < 1 ? -2 : 0;
    if (r.code != 0) {
        r.entryCount = -1;
        r.status = LeaderboardResult_s::kEmpty;
        NetCallbackBase::Broadcast(kNetResultLeaderboard, &r);
        return;
    }
    // The content handles are replaced with those of this download, so only users on the latest
    // board stay known.
    if (m_cloud) m_cloud->ForgetUserHandles();
    const LeaderboardRegistration_s& registration = GetLeaderboardRegistration(static_cast<u32>(m_currentId));
    const i32 detailCount = std::clamp(registration.detailCount, 0, LeaderboardEntry_s::kMaxDetails);
    // The details come first, and the remaining 17 values hold the packed name. Example: a board
    // with 3 details reads 20 values per entry, with details in values 0 to 2 and the name in
    // values 3 to 19.
    const i32 valueCount = detailCount + 17;
    Array<i32> values;
    values.Resize(valueCount);
    ISteamUserStats* stats = SteamUserStats();
    ISteamFriends* friends = SteamFriends();
    const i32 n = result->m_cEntryCount;
    for (i32 i = 0; i < n && stats; ++i) {
        LeaderboardEntry_t downloaded{};
        // The values are zeroed for each entry so that an entry does not inherit values from the
        // one before it.
        std::fill(values.begin(), values.end(), 0);
        if (!stats->GetDownloadedLeaderboardEntry(result->m_hSteamLeaderboardEntries, i, &downloaded, values.Data(),
                                                  valueCount))
            continue;
        LeaderboardEntry_s& e = r.entries.EmplaceBack();
        e.globalRank = downloaded.m_nGlobalRank;
        e.score = downloaded.m_nScore;
        e.user = NetUserId_s::FromStoreId(downloaded.m_steamIDUser.ConvertToUint64());
        if (m_cloud && downloaded.m_hUGC != k_UGCHandleInvalid)
            m_cloud->RememberUserHandle(downloaded.m_steamIDUser.ConvertToUint64(), downloaded.m_hUGC);
        e.detailCount = detailCount;
        std::copy_n(values.Data(), detailCount, e.details);
        // Without a packed name, the store's persona name is used, or an empty name if there is
        // none; snprintf truncates it to the name buffer.
        if (!UnpackLeaderboardName(values.Data() + detailCount, valueCount - detailCount, e.name)) {
            const char* persona = friends ? friends->GetFriendPersonaName(downloaded.m_steamIDUser) : "";
            std::snprintf(e.name, sizeof(e.name), "%s", persona ? persona : "");
        }
    }
    r.entryCount = r.entries.Size();
    r.status = LeaderboardResult_s::kDelivered;
    NetCallbackBase::Broadcast(kNetResultLeaderboard, &r);
}

}  // namespace orm
