// Makes sure that a leaderboard of the game's registered list exists on the
// store, creating it when missing: busy while the store's answer is awaited,
// succeeded when the store found (or made) it.
#pragma once
#include "engine/common/handle.h"
#include "engine/core/types.h"
#include "lib/store/steam_api.h"

namespace kiln {

class LeaderboardCreater : public common::StrongHandledObject<LeaderboardCreater> {
public:
    LeaderboardCreater() = default;
    ~LeaderboardCreater() override;

    // Starts finding or creating the registered leaderboard with the id (an
    // unregistered id stands for an empty name, which the store never finds);
    // with a non-zero skip only clears the busy flag. Without the store, or when
    // the store gives no call, no answer can come: busy clears at once and
    // succeeded stays clear.
    void Create(u32 id, i32 skip);
    bool IsBusy() const { return m_busy != 0; }
    bool IsSucceed() const { return m_succeeded != 0; }

private:
    void OnFound(LeaderboardFindResult_t* result, bool ioFailure);

    CCallResult<LeaderboardCreater, LeaderboardFindResult_t> m_find;
    u8 m_busy = 0;
    u8 m_succeeded = 0;
};

}  // namespace kiln
