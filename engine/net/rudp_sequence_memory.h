// The last sequence number used towards each peer, for the life of the
// program, so that a new connection to a peer continues after the old one's
// numbering and the peer's stale window rejects nothing new. Connections are
// made on the main thread and destroyed on either thread, so it is locked.
#pragma once
#include "engine/core/types.h"
#include "engine/net/net_user_id.h"

namespace orm {

// The stored value (0 inserted for a peer not met before).
u16 TakeRudpStartSequence(const NetUserId_s& peer);
void StoreRudpSequence(const NetUserId_s& peer, u16 sequence);

}  // namespace orm
