/*
 * Registers the store leaderboard script types and publishes their state and request-kind numbers
 * as script globals, next to reference rows that document each global. RegisterLeaderboardLibrary
 * must run on a machine before script uses the view or K.NewLeaderboardEntryUploader. The doc
 * table is picked up on its own through GM_DOC_TABLE and is not read by the registration.
 */
#include "lib/varrow_steam/leaderboard/leaderboard_library.h"

#include "lib/varrow_steam/leaderboard/gm_DoubleBufferedLeaderboardView.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"

namespace varrow_steam {

void RegisterLeaderboardLibrary(gmMachine* machine) {
    RegisterDoubleBufferedLeaderboardViewType(machine);
    RegisterLeaderboardEntryUploaderType(machine);
    using View = DoubleBufferedLeaderboardView;
    // A local table of name/value pairs keeps each global's script name next to the enumerator it
    // mirrors, so one loop publishes them all. The view states come from the class enum and the
    // request kinds from the store's ELeaderboardDataRequest values.
    static const struct {
        const char* name;
        i32 value;
    } kConstants[] = {
        {"g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_DETACHED", View::kDetached},
        {"g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_ATTACHING", View::kAttaching},
        {"g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_ATTACHED_IDLE", View::kAttachedIdle},
        {"g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_DOWNLOADING_LOCAL_USERS_ENTRY", View::kDownloadingLocalUsersEntry},
        {"g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_DOWNLOADING_ENTRIES", View::kDownloadingEntries},
        {"g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_PENDING_DOWNLOADED_ENTRIES", View::kPendingDownloadedEntries},
        {"g_STEAM_LEADERBOARD_DATA_REQUEST_GLOBAL", k_ELeaderboardDataRequestGlobal},
        {"g_STEAM_LEADERBOARD_DATA_REQUEST_GLOBAL_AROUND_USER", k_ELeaderboardDataRequestGlobalAroundUser},
        {"g_STEAM_LEADERBOARD_DATA_REQUEST_FRIENDS", k_ELeaderboardDataRequestFriends},
    };
    // Each pair is written into the machine's globals table as an int, so script reads
    // g_STEAM_LEADERBOARD_DATA_REQUEST_FRIENDS as the store's friends request value.
    for (const auto& c : kConstants) machine->GetGlobals()->SetByName(machine, c.name, gmVariable::Int(c.value));
}

// The constants in the script reference (script/gmDoc.h).
const gmDocRow kLeaderboardConstantDocs[] = {
    {"g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_DETACHED", "", "int -- 0",
     "A leaderboard view's state: attached to no leaderboard."},
    {"g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_ATTACHING", "", "int -- 1",
     "A leaderboard view's state: finding its leaderboard."},
    {"g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_ATTACHED_IDLE", "", "int -- 2",
     "A leaderboard view's state: attached, with nothing being downloaded."},
    {"g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_DOWNLOADING_LOCAL_USERS_ENTRY", "", "int -- 3",
     "A leaderboard view's state: downloading the local user's own entry."},
    {"g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_DOWNLOADING_ENTRIES", "", "int -- 4",
     "A leaderboard view's state: downloading a range of entries."},
    {"g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_PENDING_DOWNLOADED_ENTRIES", "", "int -- 5",
     "A leaderboard view's state: downloaded entries wait to be taken in."},
    {"g_STEAM_LEADERBOARD_DATA_REQUEST_GLOBAL", "", "int -- 0",
     "A leaderboard request for entries by rank from the top."},
    {"g_STEAM_LEADERBOARD_DATA_REQUEST_GLOBAL_AROUND_USER", "", "int -- 1",
     "A leaderboard request for entries around the local user's rank."},
    {"g_STEAM_LEADERBOARD_DATA_REQUEST_FRIENDS", "", "int -- 2",
     "A leaderboard request for the entries of the local user's friends."},
};
// These rows give the numbers as text ("int -- 0" and so on) and are not taken from the enums, so
// any change to the view's states or the store's request values must be copied into them by hand.
GM_DOC_TABLE("globals", kLeaderboardConstantDocs);

}  // namespace varrow_steam
