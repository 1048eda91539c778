// Lobbies of the stand-in store. A lobby is one record of the shared folder,
// changed under the folder's lock like every record:
//
//   lobbies/next            "next=N": the account number of the next lobby id
//   lobbies/ID.lobby        one lobby; ID is its id, 0x0184000000000000 + N
//                           (universe 1, account type 8, the lobby instance flag)
//       id=ID
//       app=1               the application that made it
//       owner=0x0110000100000001
//       type=2              0 private, 1 friends only, 2 public, 3 invisible
//       max=4               most members (1-250)
//       members=0x0110000100000001,0x0110000100000002   in join order
//       data.KEY=VALUE      lobby data, written by the owner only
//       member.USERID.KEY=VALUE   a member's own data
//       chat.next=N         the id the next chat message gets
//       chat.N=SENDER HEX   the last 16 chat messages: sender id, bytes in hex
//   invites/USERID          "lobby=ID": an invitation for that user (user ids
//                           as in users/NAME.user: "0x" and 16 hex digits)
//
// Keys and values of lobby and member data are written with '%', '=', bytes
// below 0x20 and 0x7F as %XX, so that plain text reads as it stands.
//
// The rules:
// - The owner leaving passes the lobby to the next member in join order; the
//   last member leaving removes it. A member whose process has gone (its
//   users/NAME.live is locked by nobody) is taken out when a process next
//   reads the lobby, as if it had left.
// - A join is refused for a lobby that does not exist (response 2), belongs
//   to another application (3) or is full (4).
// - A search lists the public lobbies of this application that have room and
//   pass every filter, oldest first, at most the count filter's number. A
//   filter compares "lobby value OPERATOR filter value": numerical filters
//   read the lobby value as a decimal integer (a missing or malformed value
//   never passes), string filters compare the bytes (less means sorts before).
// - While this process is in a lobby, SteamAPI_RunCallbacks reads its record
//   at most 20 times a second and posts what changed: LobbyChatUpdate_t for a
//   member that came (1) or went (2), LobbyDataUpdate_t for changed lobby
//   data, owner or type (member = the lobby) and for a member's changed data
//   (member = that member), LobbyChatMsg_t for every new chat message. A
//   member that enters gets LobbyDataUpdate_t after its LobbyEnter_t.
// - An invitation file for this user posts GameLobbyJoinRequested_t once and
//   is removed.
// - The test setting can fail "CreateLobby", "JoinLobby", "RequestLobbyList"
//   (their results carry the I/O-failure flag), "SetLobbyData" and
//   "SendLobbyChatMsg" (they return false).
#pragma once

namespace store {

// Polls the lobbies this process is in and its invitations (from
// SteamAPI_RunCallbacks).
void MatchmakingHousekeeping();
// Leaves every lobby this process is in (SteamAPI_Shutdown).
void LeaveAllLobbies();

}  // namespace store
