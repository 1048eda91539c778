// The platform of peers named by address (ids of types 1 and 4): the reliable
// connections of the base in UDP datagrams of at most 1,100 bytes over one
// non-blocking IPv4 socket ("ormp2p"). The socket's port is the port rule's
// for this machine's id (or the id's own); it is bound to the id's address
// when that is an address of this machine, so that peers receive from the
// address they expect, and to every address otherwise. A datagram is taken
// only from a listed connection's address and port.
#pragma once
#include <string>

#include "engine/net/orm_signalling.h"
#include "engine/net/rudp_platform.h"
#include "lib/netsock/datagram_socket.h"

namespace orm {

class OrmP2PPlatform_c final : public OrmRudpPlatform_c {
public:
    // Opens the socket; a failure is reported once, with the address and reason.
    explicit OrmP2PPlatform_c(const NetUserId_s& localId);
    ~OrmP2PPlatform_c() override;

    void Update(float seconds) override;
    void RemoveConnection(P2PConnection_c* connection) override;
    SignalingSystem_c* GetSignallingSystem() override { return &m_signalling; }
    void SendRaw(P2PConnection_c* connection, const void* bytes, i32 length) override;

    bool IsOpen() const { return m_socket.IsOpen(); }
    // Why the socket could not be opened ("cannot bind ADDRESS:PORT: REASON");
    // null when it is open.
    const char* GetOpenError() const { return m_openError.empty() ? nullptr : m_openError.c_str(); }
    u16 GetPort() const { return m_port; }
    netsock::Endpoint GetLocalEndpoint() const { return m_socket.GetLocalEndpoint(); }

private:
    void Receive();

    u16 m_port = 0;
    netsock::DatagramSocket m_socket;
    std::string m_openError;  // written before the network thread starts
    OrmSignallingSystem_c m_signalling;
};

}  // namespace orm
