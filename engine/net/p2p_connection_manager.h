// The peer-to-peer connection manager: one counted connection per remote peer,
// the platforms that carry them (UDP, the store's channel, the loopback), the
// network thread that sends and receives, and dispatch of received messages to
// the handlers of their ids on the main thread.
#pragma once
#include "engine/core/types.h"
#include "engine/net/net_user_id.h"
#include "engine/net/p2p_connection.h"
#include "engine/net/p2p_message.h"

namespace orm {

class SignalingSystem_c;

class P2PConnectionManager_c {
public:
    virtual ~P2PConnectionManager_c() = default;
    // The connection to the peer (one reference for the caller), made when
    // missing; null when the peer's platform does not exist.
    virtual P2PConnectionRef GetConnection(const NetUserId_s& peer) = 0;
    // Copies the message (its header's total length) into the outgoing list.
    // Any thread.
    virtual void QueueMessage(P2PConnectionRef connection, const P2PMessageHeader_s* message) = 0;
    // Starts a big-data transfer on a usable connection.
    virtual void SendBigData(P2PConnectionRef connection, u32 id, u32 value, const void* data, u32 size,
                             bool copy) = 0;
    virtual SignalingSystem_c* GetSignallingSystem(const NetUserId_s& peer) = 0;
    // Once per frame on the main thread: drops dead connections and dispatches
    // what arrived.
    virtual void Update(float seconds) = 0;
    virtual const NetUserId_s& GetLocalId() const = 0;
    // Why no peer named by address can reach this machine: its UDP socket
    // could not be opened (the reason as the transport reported it, such as
    // "cannot bind 127.0.0.1:50123: Address already in use"); null while it
    // is open.
    virtual const char* GetListenError() const { return nullptr; }
};

// Makes the manager and starts its network thread.
P2PConnectionManager_c* CreateP2PConnectionManager(const NetUserId_s& localId);

}  // namespace orm
