/*
 * Runs one find-or-create request at a time against the store: Create sets busy and registers
 * OnFound for the answer, and OnFound clears busy and records whether the leaderboard was found or
 * made.
 */
#include "app/Kiln/cpp/online/leaderboard_creater.h"

#include "engine/net/leaderboards.h"

namespace kiln {

// Cancelling the pending call result keeps the store from calling OnFound on a destroyed object.
LeaderboardCreater::~LeaderboardCreater() { m_find.Cancel(); }

void LeaderboardCreater::Create(u32 id, i32 skip) {
    m_busy = 1;
    m_succeeded = 0;
    const orm::LeaderboardRegistration_s& registration = orm::GetLeaderboardRegistration(id);
    if (skip != 0) {
        m_busy = 0;
        return;
    }
    ISteamUserStats* stats = SteamUserStats();
    const SteamAPICall_t call = stats ? stats->FindOrCreateLeaderboard(registration.name.CStr(),
                                                                       k_ELeaderboardSortMethodDescending,
                                                                       k_ELeaderboardDisplayTypeNumeric)
                                      : 0;
    // A new request drops any earlier pending one, so only the latest answer reaches OnFound.
    m_find.Cancel();
    // No call, no answer: busy would never clear.
    if (call)
        m_find.Set(call, this, &LeaderboardCreater::OnFound);
    else
        m_busy = 0;
}

void LeaderboardCreater::OnFound(LeaderboardFindResult_t* result, bool ioFailure) {
    m_busy = 0;
    // The result is read only when there was no I/O failure.
    m_succeeded = !ioFailure && result->m_bLeaderboardFound ? 1 : 0;
}

}  // namespace kiln
