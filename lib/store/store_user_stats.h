// Statistics and leaderboards of the stand-in store, kept as records of the
// shared folder and changed under the folder's lock like every record:
//
//   leaderboards/HANDLE.board one leaderboard; HANDLE is its handle ("0x" and
//                             16 hex digits): the FNV-1a hash of APP/NAME, or
//                             the next number when another board holds it, so
//                             every process finds one handle for one name
//       name=NAME
//       app=APP
//       sort=2                1 ascending, 2 descending (better = higher)
//       display=1
//       next=N                the sequence number the next upload gets
//       user.USERID=SCORE SEQ UGC   one entry a user: its score, the upload
//                             that set it (ties rank the earlier first) and the
//                             attached shared file ("0x..." or "-")
//       details.USERID=D0 D1 ...    the entry's detail values, as uploaded
//   stats/APP/USERID.stats    a user's statistics: stat.NAME=VALUE, and the
//                             achievements unlocked: achievement.KEY=1
//   achievements/APP.defs     the application's achievements: name.KEY=TEXT
//                             (an achievement exists when it has a name),
//                             desc.KEY=TEXT, hidden.KEY=0|1
//
// The rules:
// - A leaderboard is found by its name; FindOrCreateLeaderboard makes the
//   record when it is missing. A name is 1-128 bytes without line breaks; any
//   other name finds nothing.
// - An upload with the keep-best method changes nothing unless the score is
//   better than the user's entry; the force method always replaces it. A
//   changed entry takes the new details and drops its attached file.
// - Downloads rank the entries by score (by upload order on ties). A friends
//   download gives, with their global ranks, the entries of the user and of
//   the user's immediate friends (friends/USERID.friends, store_client.h).
//   The downloaded entries are kept for GetDownloadedLeaderboardEntry
//   until 16 later downloads have replaced them.
// - The signed-in user's statistics are read from the record at their first
//   use (and again by RequestCurrentStats); SetStat, SetAchievement and
//   ClearAchievement change this process's copy, StoreStats writes it and
//   posts UserAchievementStored_t (progress 0 of 0) for every achievement
//   unlocked since the last store. Another user's statistics are read by
//   RequestUserStats.
// - The test setting can fail "FindLeaderboard", "FindOrCreateLeaderboard",
//   "UploadLeaderboardScore", "AttachLeaderboardUGC",
//   "DownloadLeaderboardEntries", "RequestUserStats" (their results carry the
//   I/O-failure flag), "StoreStats" (UserStatsStored_t says k_EResultFail,
//   nothing is written) and "RequestCurrentStats" (UserStatsReceived_t says
//   k_EResultFail).
#pragma once
#include <string>

#include "lib/store/steam_api.h"

namespace store {

// Whether a statistic name is 1-128 letters, digits or '_'.
bool IsValidStatName(const char* name);

// Path of the leaderboard record of a handle.
std::string BoardPath(SteamLeaderboard_t board);
// The handle of this application's leaderboard of that name, made when
// missing and create is set; 0 when there is none or the name is no
// leaderboard name.
SteamLeaderboard_t FindLeaderboardHandle(const std::string& name, bool create, int sort, int display);

// Path of the application's achievement definitions record.
std::string AchievementDefinitionsPath();

// Forgets the statistics copies and downloaded entries (SteamAPI_Shutdown).
void ResetStats();

}  // namespace store
