// The store's friends, user and utils functions of KSteam and their
// constants (g_STEAM_FRIEND_FLAG_*, g_STEAM_AUTH_TICKET_INVALID,
// g_STEAM_BEGIN_AUTH_RESULT_*, g_STEAM_AUTH_RESPONSE_*).
//
// Functions that need the store return null while it is not running; a user
// id argument is an int64 (an int is widened with its sign), and another type
// is a script error.
#pragma once

class gmMachine;

namespace varrow_steam {

// GetLocalPersonaName, GetFriendCount, GetFriendByIndex, GetFriendPersonaName,
// GetFriendGamePlayed.
void RegisterFriendsLibrary(gmMachine* machine);
// GetSteamID, IsLoggedOn, IsGameServerAccount.
void RegisterUserLibrary(gmMachine* machine);
// GetIPCountry, GetGameLanguage.
void RegisterUtilsLibrary(gmMachine* machine);

}  // namespace varrow_steam
