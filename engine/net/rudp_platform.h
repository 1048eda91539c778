// The base of the reliable platforms (UDP and the store's channel): keeps the
// reliable connections, hands them received packets, gathers each one's
// packets once a tick and packs them into datagrams of at most 1,100 bytes,
// acknowledgements in the room left.
#pragma once
#include "engine/core/array.h"
#include "engine/net/p2p_platform.h"
#include "engine/net/rudp_connection.h"
#include "engine/net/rudp_link_monitor.h"

namespace orm {

class OrmBigNetDataManager_c;

class OrmRudpPlatform_c : public P2PPlatform_c {
public:
    OrmRudpPlatform_c() : m_linkMonitor(this) {}
    ~OrmRudpPlatform_c() override;

    P2PConnection_c* CreateConnection(const NetUserId_s& peer) override;
    void SendMessage(P2PConnectionRef connection, P2PMessageBufferRef message) override;
    void SendBigData(P2PConnectionRef connection, u32 id, u32 value, const void* data, u32 size, bool copy) override;
    // Every connection's messages, then the completed big-data transfers.
    void CollectReceived(Array<P2PMessagePair_s>& list) override;

    i32 GetConnectionCount() const { return m_connections.Size(); }
    OrmRudpConnection_c* FindConnection(const NetUserId_s& peer) const;

protected:
    // Sends the queued packets of every usable connection.
    void Flush();
    // Walks the packets of one received datagram (network order): stops at a
    // length below 8 or past the end; kind 0 goes to the link monitor, kind 4 to
    // HandleSessionPacket, the rest to the connection.
    void HandleDatagram(OrmRudpConnection_c* connection, const u8* bytes, i32 size);
    virtual void HandleSessionPacket(OrmRudpConnection_c*, const P2PMessageHeader_s*) {}
    // Takes the connection off the list (the last entry moves into its place)
    // and drops the list's reference after setting it closed; false when it is
    // not listed.
    bool Unlist(P2PConnection_c* connection);
    // The tick's usable-connection work: the link update and the state the
    // signalling reports (`lostFails`: a lost session fails even a usable one).
    void UpdateConnectionStates(float seconds, bool lostFails);

    Array<OrmRudpConnection_c*> m_connections;
    RudpLinkMonitor_c m_linkMonitor;
    OrmBigNetDataManager_c* m_bigData = nullptr;
};

}  // namespace orm
