// varrow_steam::DoubleBufferedLeaderboardView: one store leaderboard shown as
// two lists, the committed entries the screen displays and the pending
// entries of the newest download, which the script commits or discards when
// it wants to, so that a refresh never flickers. Script type
// "DoubleBufferedLeaderboardView" (constructor K.NewDoubleBufferedLeaderboardView).
//
//   DETACHED --Attach--> ATTACHING --found--> ATTACHED_IDLE --DownloadNewEntries-->
//   [DOWNLOADING_LOCAL_USERS_ENTRY -->] DOWNLOADING_ENTRIES --> PENDING_DOWNLOADED_ENTRIES
//   --Commit/Discard--> ATTACHED_IDLE
//
// A find that fails or times out returns the view to DETACHED; nothing else
// does once it is attached.
#pragma once
#include <vector>

#include "engine/common/handle.h"
#include "lib/varrow_steam/leaderboard/leaderboard_link.h"

namespace varrow_steam {

class DoubleBufferedLeaderboardView : public common::StrongHandledObject<DoubleBufferedLeaderboardView, true, false> {
public:
    enum State_e : i32 {
        kDetached = 0,
        kAttaching = 1,
        kAttachedIdle = 2,
        kDownloadingLocalUsersEntry = 3,
        kDownloadingEntries = 4,
        kPendingDownloadedEntries = 5,
    };

    DoubleBufferedLeaderboardView() = default;
    ~DoubleBufferedLeaderboardView() override;

    void Attach(const char* name);
    void Update();
    void DownloadNewEntries(i32 requestType, i32 start, i32 end);
    void CommitPendingEntries();
    void DiscardPendingEntries();
    void SetRequireLocalUsersEntry(bool on) { m_requireLocalUsersEntry = on; }

    i32 GetState() const { return m_state; }
    const std::vector<LeaderboardEntry_s>& GetCommitted() const { return m_committed; }
    i32 GetNumPendingEntries() const {
        return m_state == kPendingDownloadedEntries ? static_cast<i32>(m_pending.size()) : 0;
    }
    i32 GetNumTotalEntries() const;
    bool IsLocalUsersEntryReady() const { return m_localUsersEntryReady; }
    const LeaderboardEntry_s& GetLocalUsersEntry() const { return m_localUsersEntry; }

private:
    void StartDownload();

    LeaderboardLink m_link;
    u64 m_localUserId = 0;
    LeaderboardEntry_s m_localUsersEntry;
    i32 m_requestType = 0, m_rangeStart = 0, m_rangeEnd = 0;
    std::vector<LeaderboardEntry_s> m_committed;
    std::vector<LeaderboardEntry_s> m_pending;
    i32 m_state = kDetached;
    LeaderboardLink::CallHandle m_findCall;
    LeaderboardLink::CallHandle m_entriesCall;
    LeaderboardLink::CallHandle m_localEntryCall;
    bool m_requireLocalUsersEntry = false;
    bool m_localUsersEntryReady = false;
};

}  // namespace varrow_steam
