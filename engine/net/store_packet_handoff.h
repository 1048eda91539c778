// The store's peer-to-peer channel 0 has two readers in a process: the
// network thread's store platform (the reliable connections of the session's
// peers) and the script layer's networking object over the client interface
// (connection messages and the scripts' own packets). The store hands each
// packet to whichever reads first, so while a store platform runs its thread
// is the channel's only reader: it keeps the packets of peers it has a
// connection with and hands every other packet here, where the networking
// object reads them, in arrival order, instead of from the store. Without a
// store platform the networking object reads the store itself.
//
// What waits here is bounded (kMaxPackets packets, kMaxBytes bytes); further
// packets are dropped, as the store's unreliable channel may drop them.
// Any thread.
#pragma once
#include "engine/core/types.h"

namespace orm {

class StorePacketHandoff_c {
public:
    static constexpr u32 kMaxPackets = 256;
    static constexpr u32 kMaxBytes = 4u << 20;

    // Set while a store platform reads the channel; clearing it drops what waits.
    static void SetActive(bool active);
    static bool IsActive();
    // Keeps a packet; false when it was dropped (not active, or full).
    static bool Push(u64 sender, const void* bytes, u32 size);
    // The size of the next waiting packet; false when none waits.
    static bool PeekSize(u32* size);
    // Takes the next packet, copying at most `capacity` bytes; `size` is the
    // number copied. False when none waits.
    static bool Pop(void* destination, u32 capacity, u32* size, u64* sender);
};

}  // namespace orm
