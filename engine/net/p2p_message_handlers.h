// The program-wide table of peer-to-peer message handlers, by message id. It is
// made at the first registration and freed when its last handler goes; it
// outlives connection managers. Main thread only.
#pragma once
#include "engine/core/callback.h"
#include "engine/core/types.h"

namespace orm {

// The first registration of an id wins: a later handler for it is deleted
// unused. The table owns the handlers it keeps.
void RegisterP2PMessageHandler(u32 id, Callback_c* handler);
// Deletes the id's handler; an absent id or table does nothing.
void UnregisterP2PMessageHandler(u32 id);
// Unregisters the id only when its handler is bound to the object.
void UnregisterP2PMessageHandlerOf(u32 id, const void* object);
// The id's handler, or null.
Callback_c* FindP2PMessageHandler(u32 id);
bool HasP2PMessageHandlerTable();

}  // namespace orm
