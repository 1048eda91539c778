// varrow_steam::LeaderboardEntryUploader: submits one score with its detail
// values to a named store leaderboard (keeping the user's best) and then
// reports whether the user's best score or rank changed and what the rank
// now is. Script type "LeaderboardEntryUploader", made with
// K.NewLeaderboardEntryUploader(name, score, details): Update steps it,
// Done tells when it has finished, Error whether it failed.
#pragma once
#include <string>

#include "engine/common/handle.h"
#include "lib/varrow_steam/leaderboard/leaderboard_link.h"

namespace varrow_steam {

class LeaderboardEntryUploader : public common::StrongHandledObject<LeaderboardEntryUploader, true, false> {
public:
    enum State_e : i32 {
        kStart = 0,
        kFinding = 1,
        kLeaderboardKnown = 2,
        kUploading = 3,
        kReadingEntry = 4,
        kDone = 5,
    };

    // At most 64 details are kept; the rest are dropped.
    LeaderboardEntryUploader(const char* name, i32 score, const i32* details, i32 detailCount);
    ~LeaderboardEntryUploader() override;

    // One step of the upload.
    void Update();
    // Ends the upload call (cancelled) and finishes; the error flag stays.
    void Abort();

    i32 GetState() const { return m_state; }
    bool IsDone() const { return m_state == kDone; }
    i32 GetError() const { return m_error; }
    i32 GetDetailCount() const { return m_detailCount; }
    bool IsBestScoreUpdated() const { return m_bestScoreUpdated != 0; }
    bool IsBestRankUpdated() const { return m_bestRankUpdated != 0; }
    // -1 when the rank could not be learnt.
    i32 GetBestRank() const { return m_bestRank; }

private:
    void Fail() {
        m_error = 1;
        m_state = kDone;
    }

    i32 m_state = kStart;
    LeaderboardLink m_link;
    std::string m_name;
    i32 m_score = 0;
    i32 m_detailCount = 0;
    i32 m_details[kLeaderboardMaxDetails] = {};
    u8 m_bestScoreUpdated = 0;
    u8 m_bestRankUpdated = 0;
    i32 m_bestRank = -1;
    LeaderboardEntry_s m_localUsersEntry;
    i32 m_error = 0;
    LeaderboardLink::CallHandle m_findCall;
    LeaderboardLink::CallHandle m_uploadCall;
    LeaderboardLink::CallHandle m_downloadCall;
};

}  // namespace varrow_steam
