// The store's leaderboard script library: the types DoubleBufferedLeaderboardView
// and LeaderboardEntryUploader (constructors in K) and their constants
// (g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_*, g_STEAM_LEADERBOARD_DATA_REQUEST_*).
#pragma once

class gmMachine;

namespace varrow_steam {

void RegisterLeaderboardLibrary(gmMachine* machine);

void RegisterDoubleBufferedLeaderboardViewType(gmMachine* machine);
void RegisterLeaderboardEntryUploaderType(gmMachine* machine);

}  // namespace varrow_steam
