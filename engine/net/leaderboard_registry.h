// The game's registered leaderboards: one program-wide table of 32-bit ids,
// each with the leaderboard's store name, score type, number of detail values
// (at most 8) and whether it may be created when missing. Scripts register
// them once; the leaderboard objects look names up by id.
#pragma once
#include <string>

#include "engine/core/types.h"

namespace orm {

struct LeaderboardRegistration_s {
    std::string name;
    i32 scoreType = 0;
    i32 detailCount = 0;
    i32 createIfMissing = 0;
};

// Score type 0: descending numeric, the only type a leaderboard is created with.
constexpr i32 kLeaderboardScoreTypeDescendingNumeric = 0;
constexpr i32 kLeaderboardMostDetails = 8;

// Adds a registration (detail count capped at 8); an id already registered
// keeps its registration.
void RegisterLeaderboard(u32 id, const std::string& name, i32 scoreType, i32 detailCount, bool createIfMissing);
void UnregisterLeaderboard(u32 id);
// The registration of an id; an unknown id gets an empty one (empty name, zero
// values), which stays in the table.
const LeaderboardRegistration_s& GetLeaderboardRegistration(u32 id);

}  // namespace orm
