// The four connection messages a client and a game server exchange over the
// store's peer-to-peer packets, and the receiver that reads them. Every
// message is a little-endian {u16 type, u16 total length} header and a fixed
// payload; each object holds its message's wire image, which is what is sent.
//
//   type 0 ClientInitiateConnection     4 bytes: no payload
//   type 1 ClientBeginAuthentication 1032 bytes: ticket[1024] at 4, u16 ticket
//                                       length at 1028, 2 bytes of padding
//   type 2 ServerConnectionResponse    72 bytes: name[64] at 4 (NUL padded,
//                                       no terminator at 64 characters),
//                                       secure byte at 68, 3 bytes of padding
//   type 3 ServerAuthenticationResult   8 bytes: result byte at 4, 3 of padding
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "engine/common/handle.h"
#include "engine/core/types.h"

namespace varrow_steam {
class Networking;
}

namespace kiln {

enum NetworkMessageType : u16 {
    kClientInitiateConnection = 0,
    kClientBeginAuthentication = 1,
    kServerConnectionResponse = 2,
    kServerAuthenticationResult = 3,
};

// The name of a message type; "" for any other value.
const char* NetworkMessageTypeToString(i32 type);
// A type's fixed total length; 0 for any other value.
u16 NetworkMessageLength(i32 type);

#pragma pack(push, 1)
struct NetworkMessageWireHeader {
    u16 type;
    u16 length;
};
struct ClientInitiateConnectionWire {
    NetworkMessageWireHeader header;
};
struct ClientBeginAuthenticationWire {
    NetworkMessageWireHeader header;
    u8 ticket[1024];
    u16 ticketLength;
    u8 padding[2];
};
struct ServerConnectionResponseWire {
    NetworkMessageWireHeader header;
    char name[64];
    u8 secure;
    u8 padding[3];
};
struct ServerAuthenticationResultWire {
    NetworkMessageWireHeader header;
    u8 result;
    u8 padding[3];
};
#pragma pack(pop)
static_assert(sizeof(ClientInitiateConnectionWire) == 4 && sizeof(ClientBeginAuthenticationWire) == 1032 &&
              sizeof(ServerConnectionResponseWire) == 72 && sizeof(ServerAuthenticationResultWire) == 8);

class NetworkMessageHeader : public common::StrongHandledObject<NetworkMessageHeader, true, false> {
public:
    u16 GetType() const { return Header().type; }
    u16 GetLength() const { return Header().length; }
    virtual u8* Wire() = 0;
    const u8* Wire() const { return const_cast<NetworkMessageHeader*>(this)->Wire(); }
    // Sends the wire image; whether the store took the packet.
    bool Send(varrow_steam::Networking& networking, u64 to, i32 sendType) const;

private:
    const NetworkMessageWireHeader& Header() const {
        return *reinterpret_cast<const NetworkMessageWireHeader*>(Wire());
    }
};

// A message of one type over its wire layout, zeroed but for the header.
template <class W, NetworkMessageType Type>
class NetworkMessage : public NetworkMessageHeader {
public:
    NetworkMessage() {
        m_wire.header.type = Type;
        m_wire.header.length = sizeof(W);
    }
    u8* Wire() override { return reinterpret_cast<u8*>(&m_wire); }

protected:
    W m_wire{};
};

class NetworkMessageClientInitiateConnection
    : public NetworkMessage<ClientInitiateConnectionWire, kClientInitiateConnection> {};

class NetworkMessageClientBeginAuthentication
    : public NetworkMessage<ClientBeginAuthenticationWire, kClientBeginAuthentication> {
public:
    static constexpr size_t kMaxTicket = sizeof(ClientBeginAuthenticationWire::ticket);
    // At most 1,024 bytes are kept.
    void SetToken(const u8* bytes, size_t count);
    // The used bytes of the ticket: never more than the ticket field holds,
    // whatever length a received message claims.
    std::vector<u8> GetToken() const;
};

class NetworkMessageServerConnectionResponse
    : public NetworkMessage<ServerConnectionResponseWire, kServerConnectionResponse> {
public:
    void SetSecure(bool secure) { m_wire.secure = secure ? 1 : 0; }
    bool GetSecure() const { return m_wire.secure != 0; }
    // At most 64 characters; the rest of the field NUL bytes.
    void SetServerName(const char* name, size_t length);
    std::string GetServerName() const;
};

class NetworkMessageServerAuthenticationResult
    : public NetworkMessage<ServerAuthenticationResultWire, kServerAuthenticationResult> {
public:
    void SetResult(bool result) { m_wire.result = result ? 1 : 0; }
    bool GetResult() const { return m_wire.result != 0; }
};

// Reads the next waiting packet as a message (see Recv).
class NetworkMessageReciever : public common::StrongHandledObject<NetworkMessageReciever, true, false> {
public:
    // The next packet as a message of its type, or null when none waits or the
    // packet is no message: shorter than 4 bytes, a length field that differs
    // from the packet's size or from its type's length, or an unknown type.
    // A packet that is no message is consumed all the same.
    common::StrongHandle<NetworkMessageHeader> Recv(varrow_steam::Networking& networking);
    i32 GetLastRecvSize() const { return m_lastSize; }
    u64 GetLastRecvSteamID() const { return m_lastSender; }

private:
    std::vector<u8> m_buffer;
    i32 m_lastSize = 0;
    u64 m_lastSender = 0;
};

}  // namespace kiln
