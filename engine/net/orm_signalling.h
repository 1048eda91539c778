// Session signalling of the UDP platform: a peer's address comes from its id.
// A type-4 id reads "a.b.c.d" or "a.b.c.d:port" (without a port, the port
// rule of the UDP platform applied to the peer's id); a type-1 id is a 16-byte
// IPv4 socket address. A peer whose address can be read counts as connected at
// once (the reliable connection's handshake and pings do the rest); any other
// id fails.
#pragma once
#include "engine/core/types.h"
#include "engine/net/p2p_platform.h"

namespace orm {

// The UDP port of an id: 50,000 plus a draw below 1,000 from the engine's
// random generator seeded with the FNV-1 of the id's 40 bytes.
u16 UdpPortForId(const NetUserId_s& id);
// The IPv4 address and port (host order) an id names; false when it names none.
bool ReadUdpAddress(const NetUserId_s& id, u32* address, u16* port);
// Reads a LAN player's address text, "a.b.c.d" or "a.b.c.d:port" (port 0 when
// none is given). Null when it names one machine's UDP address, otherwise why
// it cannot: a host name, an IPv6 address, a port outside 1-65535, or an
// address that names no single machine (0.x.x.x, multicast, broadcast).
const char* ParseLanAddress(const char* text, u32* address, u16* port);

class OrmSignallingSystem_c final : public SignalingSystem_c {
public:
    i32 GetSessionState(const NetUserId_s& peer, u32* address, u16* port) override;
    void CloseSession(const NetUserId_s&) override {}
    void ForgetFailedSession(const NetUserId_s&) override {}
};

}  // namespace orm
