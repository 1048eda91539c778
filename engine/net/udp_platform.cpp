#include "engine/net/udp_platform.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdio>
#include <string>

#include "engine/net/big_data.h"

namespace orm {
namespace {

// Whether the address belongs to this machine (all of 127/8 does).
bool IsLocalAddress(u32 address) {
    if ((address >> 24) == 127) return true;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* i = list; i && !found; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET)
            found = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr) == address;
    freeifaddrs(list);
    return found;
}

}  // namespace

OrmP2PPlatform_c::OrmP2PPlatform_c(const NetUserId_s& localId) {
    m_bigData = new OrmBigNetDataManager_c(this, "ormp2p");
    u32 address = 0;
    u16 port = 0;
    const bool addressed = ReadUdpAddress(localId, &address, &port);
    if (!addressed) {
        address = 0;
        port = UdpPortForId(localId);
    }
    m_port = port;
    const u32 bindAddress = IsLocalAddress(address) ? address : 0;
    std::string error;
    if (m_socket.Open(bindAddress, port, &error)) return;
    // An id that is no address (a store user's) is never reached through the
    // port its rule gives, so when another process of this machine holds that
    // port any other does as well.
    std::string spareError;
    if (!addressed && m_socket.Open(0, 0, &spareError)) {
        m_port = m_socket.GetLocalEndpoint().port;
        return;
    }
    std::fprintf(stderr, "UDP platform: %s\n", error.c_str());
    m_openError = error;
}

OrmP2PPlatform_c::~OrmP2PPlatform_c() {
    delete m_bigData;
    m_bigData = nullptr;
}

void OrmP2PPlatform_c::Update(float seconds) {
    UpdateConnectionStates(seconds, false);
    Receive();
    Flush();
    m_bigData->SendStep();
}

void OrmP2PPlatform_c::Receive() {
    u8 datagram[kRudpMaxDatagram];
    netsock::Endpoint from;
    // A flood cannot hold the tick: what is left waits for the next one.
    for (i32 count = 0; count < kRudpMaxDatagramsPerTick; ++count) {
        const long size = m_socket.ReceiveFrom(datagram, sizeof(datagram), &from);
        if (size <= 0) break;
        if (size < static_cast<long>(kP2PHeaderSize)) continue;
        for (OrmRudpConnection_c* c : m_connections) {
            if (c->GetAddress() != from.address || c->GetPort() != from.port) continue;
            HandleDatagram(c, datagram, static_cast<i32>(size));
            break;
        }
    }
}

void OrmP2PPlatform_c::SendRaw(P2PConnection_c* connection, const void* bytes, i32 length) {
    if (length <= 0) return;
    m_socket.SendTo(netsock::Endpoint{connection->GetAddress(), connection->GetPort()}, bytes, static_cast<size_t>(length));
}

void OrmP2PPlatform_c::RemoveConnection(P2PConnection_c* connection) {
    m_signalling.CloseSession(connection->GetPeerId());
    Unlist(connection);
}

}  // namespace orm
