// A transport under the connection manager (a platform), and the session
// signalling a reliable platform asks before a connection may carry traffic.
#pragma once
#include "engine/core/array.h"
#include "engine/core/types.h"
#include "engine/net/net_user_id.h"
#include "engine/net/p2p_connection.h"
#include "engine/net/p2p_message_buffer.h"

namespace orm {

// A received message and the connection it came from.
struct P2PMessagePair_s {
    P2PConnectionRef connection;
    P2PMessageBufferRef buffer;
};

enum SessionState_e : i32 {
    kSessionPending = 1,
    kSessionConnected = 2,
    kSessionFailed = 3,
    kSessionLost = 4,
};

class SignalingSystem_c {
public:
    virtual ~SignalingSystem_c() = default;
    // The session's state with the peer; fills the peer's IPv4 address and port
    // (host order) where the transport has them, zero otherwise.
    virtual i32 GetSessionState(const NetUserId_s& peer, u32* address, u16* port) = 0;
    virtual void CloseSession(const NetUserId_s& peer) = 0;
    virtual void ForgetFailedSession(const NetUserId_s& peer) = 0;
};

class P2PPlatform_c {
public:
    virtual ~P2PPlatform_c() = default;
    // One network tick: session states, receiving, sending, big-data work.
    virtual void Update(float seconds) = 0;
    // Creates and lists a connection; the platform keeps one reference.
    virtual P2PConnection_c* CreateConnection(const NetUserId_s& peer) = 0;
    // Unlists it, sets it closed and drops the platform's reference.
    virtual void RemoveConnection(P2PConnection_c* connection) = 0;
    virtual void SendMessage(P2PConnectionRef connection, P2PMessageBufferRef message) = 0;
    virtual void SendBigData(P2PConnectionRef connection, u32 id, u32 value, const void* data, u32 size,
                             bool copy) = 0;
    // Appends every completed incoming message to the list.
    virtual void CollectReceived(Array<P2PMessagePair_s>& list) = 0;
    virtual SignalingSystem_c* GetSignallingSystem() = 0;
    // Sends one datagram to the connection's peer.
    virtual void SendRaw(P2PConnection_c* connection, const void* bytes, i32 length) = 0;
};

}  // namespace orm
