/*
 * Keeps registrations in one function-local unordered map keyed by id. emplace leaves an existing
 * id's registration untouched, and operator[] in the lookup inserts an empty registration for an
 * unknown id.
 */
#include "engine/net/leaderboard_registry.h"

#include <algorithm>
#include <unordered_map>

namespace orm {
namespace {

std::unordered_map<u32, LeaderboardRegistration_s>& Table() {
    static std::unordered_map<u32, LeaderboardRegistration_s> table;
    return table;
}

}  // namespace

void RegisterLeaderboard(u32 id, const std::string& name, i32 scoreType, i32 detailCount, bool createIfMissing) {
    LeaderboardRegistration_s r;
    r.name = name;
    r.scoreType = scoreType;
    // Capped from above only; a negative count is stored unchanged.
    r.detailCount = std::min(detailCount, kLeaderboardMostDetails);
    r.createIfMissing = createIfMissing ? 1 : 0;
    Table().emplace(id, std::move(r));
}

void UnregisterLeaderboard(u32 id) { Table().erase(id); }

const LeaderboardRegistration_s& GetLeaderboardRegistration(u32 id) { return Table()[id]; }

}  // namespace orm
