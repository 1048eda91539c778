// The stand-in store's process-wide client: settings, the signed-in user, the
// user records of the shared folder, and the interfaces the accessors return.
//
// Folder layout ($VARROW_STORE_DIR, mode 0700):
//   store.lock          flock'd while a record is changed
//   users/NAME.user     "name=NAME", "id=0x0110000100000001": one per user, kept
//   users/NAME.live     flock'd by the process signed in as NAME (one at a time)
//   users/NAME.p2p      that process's peer-to-peer address (see store_networking.h)
//   tickets/USERID.tickets   a user's session tickets: next=N (the last handle
//       given), ticket.HANDLE=HEX (128 random bytes); cancelling removes one
//       used.HANDLE=SERVERID   the ticket began a session on that server
//   friends/USERID.friends   a user's friends (ids as in NAME.user):
//       friend.USERID=FLAGS  a friend and its EFriendFlags (decimal)
//       game.USERID=GAMEID IP GAMEPORT QUERYPORT LOBBY   the game that friend
//                            plays (numbers decimal or 0x hex); absent: none
//
// VARROW_STORE_COUNTRY and VARROW_STORE_LANGUAGE give GetIPCountry and
// GetCurrentGameLanguage (no text when unset).
#pragma once
#include <string>

#include "lib/store/steam_api.h"

namespace store {

// The folder ("" while neither the client nor a game server runs).
const std::string& FolderPath();
// Account type of game-server ids.
constexpr uint32 kGameServerAccountType = 3;
// A game server's record: servers/ID.server.
std::string ServerRecordPath(uint64 id);
// The folder FolderPath gives while the client does not run ("" for none).
void SetServerFolder(const std::string& folder);
// VARROW_STORE_DIR (made when missing) and VARROW_STORE_APP; false with a
// message on standard error when they are missing or wrong.
bool ReadStoreSettings(std::string* folder, AppId_t* app);
// users/NAME with the given suffix (".user", ".live", ".p2p").
std::string UserFilePath(const std::string& name, const char* suffix);
// The signed-in user's id and name (0 and "" while not initialised).
uint64 LocalUserId();
const std::string& LocalUserName();
bool IsInitialised();
// The running application's id (VARROW_STORE_APP, 1 by default).
AppId_t LocalAppId();

// A user's name by id, re-reading the folder at most 20 times a second when the
// id is not known yet; null when no such user exists.
const char* FindUserName(uint64 id);
// A user's id by name (0 when unknown).
uint64 FindUserId(const std::string& name);

// Milliseconds of a monotonic clock.
uint64 MonotonicMilliseconds();

}  // namespace store
