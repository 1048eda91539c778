// Leaderboards: the program-wide registrations (a 32-bit id names a board, its
// score type, its number of detail values and whether it may be created) and
// each local player's leaderboards object, which uploads scores and downloads
// entries. Outcomes go out as results 8 (LeaderboardResult_s) and 9
// (LeaderboardUploadResult_s). One busy flag for the whole program lets one
// request run at a time; a request while it is set is refused and reports
// nothing.
#pragma once
#include "engine/core/array.h"
#include "engine/core/string.h"
#include "engine/core/types.h"
#include "engine/net/net_results.h"

namespace orm {

// The only score type a board can be created with.
constexpr i32 kLeaderboardScoreTypeDescendingNumeric = 0;

struct LeaderboardRegistration_s {
    String_c name;
    i32 scoreType = 0;
    i32 detailCount = 0;
    i32 createIfMissing = 0;
};

// An id already registered keeps its registration; the detail count is
// capped at 8.
void RegisterLeaderboard(u32 id, const char* name, i32 scoreType, i32 detailCount, bool createIfMissing);
void UnregisterLeaderboard(u32 id);
// Get-or-add: an unknown id is added with an empty name and zero values.
LeaderboardRegistration_s& GetLeaderboardRegistration(u32 id);
// Empties the table (the net services' shutdown, tests).
void ClearLeaderboardRegistrations();

// The detail values a score is sent with: the entry's details (a negative
// count as 0), the name's length L, the name four characters a value (first
// character in the lowest byte), zeros; exactly registeredCount + 17 values.
void PackLeaderboardDetails(const LeaderboardEntry_s& entry, i32 registeredCount, Array<i32>& out);
// The name of downloaded values: the first of them is the length L, the next
// ceil(L / 4) the characters. At most 63 characters, never read past count
// values. False (and an empty name) when L is 0 or less.
bool UnpackLeaderboardName(const i32* values, i32 count, char (&name)[64]);

class Leaderboards_c {
public:
    Leaderboards_c() = default;
    Leaderboards_c(const Leaderboards_c&) = delete;
    Leaderboards_c& operator=(const Leaderboards_c&) = delete;
    virtual ~Leaderboards_c() = default;

    virtual bool IsBusy() = 0;
    virtual bool UploadScore(i32 id, const LeaderboardEntry_s* entry) = 0;
    virtual bool RequestScores(i32 id, i32 firstRank, i32 count) = 0;
    virtual bool RequestFriendScores(i32 id) = 0;
    virtual bool RequestUserScore(i32 unused, i32 id) = 0;

    i32 GetUserId() const { return m_userId; }

    // The program-wide busy flag.
    static bool IsAnyBusy() { return s_busy != 0; }
    static void ResetBusy() { s_busy = 0; }

protected:
    i32 m_userId = -1;
    static u8 s_busy;
};

// The LAN back end: every request fails at once.
class OrmLeaderboards_c final : public Leaderboards_c {
public:
    explicit OrmLeaderboards_c(i32 userId) { m_userId = userId; }
    bool IsBusy() override { return false; }
    bool UploadScore(i32, const LeaderboardEntry_s*) override;
    bool RequestScores(i32, i32, i32) override { return Fail(); }
    bool RequestFriendScores(i32) override { return Fail(); }
    bool RequestUserScore(i32, i32) override { return Fail(); }

private:
    bool Fail();
};

}  // namespace orm
