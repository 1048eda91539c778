/*
 * Turns peer ids into IPv4 addresses and ports for the UDP platform. ParseLanAddress checks a text
 * address. ReadUdpAddress reads either id form and derives the port for text that gives none. The
 * signalling system reports every readable peer as connected.
 */
#include "engine/net/orm_signalling.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine/core/fnv.h"
#include "engine/core/random.h"

namespace orm {

u16 UdpPortForId(const NetUserId_s& id) {
    // The same 40 bytes always seed the same draw, so every machine derives the same port for an
    // id, in the range 50000 to 50999.
    RandomGenerator random;
    random.SetSeed(Fnv1Hash(&id, sizeof(id)));
    return static_cast<u16>(50000 + random.NextBelow(1000));
}

bool ReadUdpAddress(const NetUserId_s& id, u32* address, u16* port) {
    // Payload layout: bytes 0-1 are the family in native order, 2-3 the port and 4-7 the address,
    // both in network order. Port 0 fails.
    if (id.type == kNetUserIdAddress) {
        u16 family;
        std::memcpy(&family, id.payload, 2);
        if (family != AF_INET) return false;
        u16 p;
        u32 a;
        std::memcpy(&p, id.payload + 2, 2);
        std::memcpy(&a, id.payload + 4, 4);
        *address = ntohl(a);
        *port = ntohs(p);
        return *port != 0;
    }
    if (id.type != kNetUserIdText) return false;
    // Exactly 32 bytes are copied with a zero after them, so a text that fills all 32 bytes still
    // ends.
    char text[NetUserId_s::kTextSize + 1] = {};
    std::memcpy(text, id.payload, NetUserId_s::kTextSize);
    u16 explicitPort = 0;
    // A non-null result is a reason, so the id names no address.
    if (ParseLanAddress(text, address, &explicitPort)) return false;
    *port = explicitPort ? explicitPort : UdpPortForId(id);
    return true;
}

const char* ParseLanAddress(const char* text, u32* address, u16* port) {
    if (!text || !*text) return "it is empty";
    char host[NetUserId_s::kTextSize + 1] = {};
    const char* colon = std::strchr(text, ':');
    const size_t hostLength = colon ? static_cast<size_t>(colon - text) : std::strlen(text);
    const char* notIpv4 = "it is no IPv4 address a.b.c.d or a.b.c.d:port (host names and IPv6 addresses are not read)";
    // A host part of 33 bytes or more cannot be a dotted IPv4 address.
    if (hostLength >= sizeof(host)) return notIpv4;
    std::memcpy(host, text, hostLength);
    in_addr a{};
    if (inet_pton(AF_INET, host, &a) != 1) return notIpv4;
    u16 explicitPort = 0;
    if (colon) {
        char* end = nullptr;
        const unsigned long p = std::isdigit(static_cast<unsigned char>(colon[1])) ? std::strtoul(colon + 1, &end, 10) : 0;
        if (!end || *end != '\0' || p == 0 || p > 65535) return "its port is not a number from 1 to 65535";
        explicitPort = static_cast<u16>(p);
    }
    const u32 value = ntohl(a.s_addr);
    if ((value >> 24) == 0) return "an address of 0.x.x.x names no machine";
    if ((value >> 28) >= 0xE) return "a multicast or broadcast address names no single machine";
    *address = value;
    *port = explicitPort;
    return nullptr;
}

i32 OrmSignallingSystem_c::GetSessionState(const NetUserId_s& peer, u32* address, u16* port) {
    u32 a;
    u16 p;
    if (!ReadUdpAddress(peer, &a, &p)) return kSessionFailed;
    *address = a;
    *port = p;
    return kSessionConnected;
}

}  // namespace orm
