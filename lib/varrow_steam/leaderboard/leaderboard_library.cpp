#include "lib/varrow_steam/leaderboard/leaderboard_library.h"

#include "lib/varrow_steam/leaderboard/gm_DoubleBufferedLeaderboardView.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"

namespace varrow_steam {

void RegisterLeaderboardLibrary(gmMachine* machine) {
    RegisterDoubleBufferedLeaderboardViewType(machine);
    RegisterLeaderboardEntryUploaderType(machine);
    using View = DoubleBufferedLeaderboardView;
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
    for (const auto& c : kConstants) machine->GetGlobals()->SetByName(machine, c.name, gmVariable::Int(c.value));
}

}  // namespace varrow_steam
