// The stand-in store's leaderboards: one record per leaderboard in the shared
// folder, leaderboards/HANDLE.board ("name=", "sort=", "display="), made under
// the folder's lock. A leaderboard's handle is derived from its name (FNV-1a,
// never 0; the next number when another name already has it), so every process
// finds the same handle for the same name.
#pragma once
#include <string>

#include "lib/store/steam_api.h"

namespace store {

// The handle of the leaderboard of that name, made when missing and create is
// set; 0 when there is none or the name is no leaderboard name.
SteamLeaderboard_t FindLeaderboardHandle(const std::string& name, bool create, int sort, int display);

}  // namespace store
