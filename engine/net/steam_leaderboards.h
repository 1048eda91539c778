// The store back end's leaderboards: a request finds the board's handle
// (kept while requests name the same board), then uploads a score with its
// details and name packed as detail values, attaching the player's shared
// cloud file when the entry names one, or downloads entries and unpacks their
// names.
#pragma once
#include "engine/net/leaderboards.h"
#include "engine/net/steam_callback.h"
#include "lib/store/steam_api.h"

namespace orm {

class SteamCloudStorage_c;

class SteamLeaderboards_c final : public Leaderboards_c {
public:
    enum PendingAction_e : i32 { kPendingNothing = 0, kPendingUpload = 1, kPendingDownload = 2 };

    // cloud: the same player's cloud storage (its shared files and the content
    // handles of downloaded entries); it outlives this object.
    SteamLeaderboards_c(i32 userId, SteamCloudStorage_c* cloud);

    bool IsBusy() override { return s_busy != 0; }
    bool UploadScore(i32 id, const LeaderboardEntry_s* entry) override;
    bool RequestScores(i32 id, i32 firstRank, i32 count) override;
    bool RequestFriendScores(i32 id) override;
    bool RequestUserScore(i32 unused, i32 id) override;

private:
    bool Request(i32 id, i32 type, i32 start, i32 end);
    void Find();
    void Upload();
    void Download();
    void OnFound(LeaderboardFindResult_t* result, bool ioFailure, SteamAPICall_t call);
    void OnUploaded(LeaderboardScoreUploaded_t* result, bool ioFailure, SteamAPICall_t call);
    void OnAttached(LeaderboardUGCSet_t* result, bool ioFailure, SteamAPICall_t call);
    void OnDownloaded(LeaderboardScoresDownloaded_t* result, bool ioFailure, SteamAPICall_t call);
    void FailRequest(i32 code);
    void FinishUpload(const LeaderboardUploadResult_s& result);

    SteamCloudStorage_c* m_cloud;
    i32 m_currentId = -1;
    u64 m_handle = 0;
    i32 m_pendingAction = kPendingNothing;
    LeaderboardEntry_s m_uploadEntry;
    LeaderboardUploadResult_s m_uploadResult;
    i32 m_requestType = 0;
    i32 m_rangeStart = 0;
    i32 m_rangeEnd = 0;
    SteamCallback<SteamLeaderboards_c, LeaderboardFindResult_t> m_findCall;
    SteamCallback<SteamLeaderboards_c, LeaderboardScoreUploaded_t> m_uploadCall;
    SteamCallback<SteamLeaderboards_c, LeaderboardUGCSet_t> m_attachCall;
    SteamCallback<SteamLeaderboards_c, LeaderboardScoresDownloaded_t> m_downloadCall;
};

}  // namespace orm
