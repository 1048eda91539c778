/*
 * Carries the base's reliable connections over the store's peer-to-peer channel 0. Update advances
 * connection states, reads the channel, flushes queued sends and steps the big-data manager, in
 * that order. Receive routes each packet by its sender's store id, either to that sender's
 * connection or to the packet handoff. Session packets are passed on to the signalling system. The
 * handoff is active from construction until destruction.
 */
#include "engine/net/steam_p2p_platform.h"

#include "engine/core/allocator.h"
#include "engine/net/big_data.h"
#include "engine/net/store_packet_handoff.h"

namespace orm {

SteamP2PPlatform_c::SteamP2PPlatform_c(CriticalSection_c* listLock)
    : m_receiveBuffer(static_cast<u8*>(EngineMalloc(kReceiveBufferSize))),
      m_signalling(new SteamSignallingSystem_c(listLock)) {
    m_bigData = new OrmBigNetDataManager_c(this, "steamp2p");
    // From here on the script layer reads its packets from the handoff, not from the store.
    StorePacketHandoff_c::SetActive(true);
}

SteamP2PPlatform_c::~SteamP2PPlatform_c() {
    // Deactivating first also drops the packets still waiting for the script layer.
    StorePacketHandoff_c::SetActive(false);
    delete m_bigData;
    m_bigData = nullptr;
    delete m_signalling;
    EngineFree(m_receiveBuffer);
}

void SteamP2PPlatform_c::Update(float seconds) {
    UpdateConnectionStates(seconds, true);
    Receive();
    Flush();
    m_bigData->SendStep();
}

void SteamP2PPlatform_c::Receive() {
    ISteamNetworking* net = SteamNetworking();
    if (!net) return;
    u32 size = 0;
    CSteamID sender;
    // A flood cannot hold the tick: what is left waits for the next one.
    for (i32 count = 0; count < kRudpMaxDatagramsPerTick &&
                        net->ReadP2PPacket(m_receiveBuffer, kReceiveBufferSize, &size, &sender, 0);
         ++count) {
        // An oversized packet is skipped but still counts toward the per-tick limit.
        if (size > kReceiveBufferSize) continue;
        // The connection is found by the sender's store id turned into a net user id.
        OrmRudpConnection_c* c = FindConnection(NetUserId_s::FromStoreId(sender.ConvertToUint64()));
        // Another sender's packets are the script layer's (connection
        // messages, its own packets).
        if (!c) StorePacketHandoff_c::Push(sender.ConvertToUint64(), m_receiveBuffer, size);
        else if (size >= kP2PHeaderSize) HandleDatagram(c, m_receiveBuffer, static_cast<i32>(size));
    }
}

void SteamP2PPlatform_c::HandleSessionPacket(OrmRudpConnection_c* connection, const P2PMessageHeader_s* packet) {
    m_signalling->HandleSessionPacket(connection->GetPeerId(), packet);
}

void SteamP2PPlatform_c::SendRaw(P2PConnection_c* connection, const void* bytes, i32 length) {
    const NetUserId_s& peer = connection->GetPeerId();
    // Only peers with store ids can be reached, and nothing is sent for a non-positive length.
    if (peer.type != kNetUserIdStore || length <= 0) return;
    if (ISteamNetworking* net = SteamNetworking())
        net->SendP2PPacket(CSteamID(peer.GetStoreId()), bytes, static_cast<u32>(length), k_EP2PSendUnreliable, 0);
}

// The signalling session is not closed here, unlike in the UDP platform.
void SteamP2PPlatform_c::RemoveConnection(P2PConnection_c* connection) { Unlist(connection); }

}  // namespace orm
