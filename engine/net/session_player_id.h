// The 64-bit id a player goes by in the multiplayer messages (player lists,
// client states, guest inputs). A store user goes by its store id. A LAN
// player, named by an address (text or socket address), goes by a value made
// of its IPv4 address and UDP port under a tag that no store id carries
// (store ids hold a universe of 0-4 in their top byte): two players of one
// machine on different addresses or ports never share one, and every machine
// computes the same value for a player.
//
//   0x4C41 AAAAAAAA PPPP   an address the UDP platform reads: IPv4, port
//   0x4C48 HHHHHHHHHHHH    any other address text: 48 bits of its FNV-1
#pragma once
#include "engine/core/types.h"
#include "engine/net/net_user_id.h"

namespace orm {

constexpr u64 kSessionLanTag = 0x4C41ull << 48;
constexpr u64 kSessionLanNameTag = 0x4C48ull << 48;

// 0 for the empty id.
u64 SessionPlayerId(const NetUserId_s& id);
// Whether the value is a LAN player's (which only a known id can turn back
// into an id; a store id is the id itself).
bool IsLanSessionPlayerId(u64 value);

}  // namespace orm
