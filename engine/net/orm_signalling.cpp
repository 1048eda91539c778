#include "engine/net/orm_signalling.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/fnv.h"
#include "engine/core/random.h"

namespace orm {

u16 UdpPortForId(const NetUserId_s& id) {
    RandomGenerator random;
    random.SetSeed(Fnv1Hash(&id, sizeof(id)));
    return static_cast<u16>(50000 + random.NextBelow(1000));
}

bool ReadUdpAddress(const NetUserId_s& id, u32* address, u16* port) {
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
    char text[NetUserId_s::kTextSize + 1] = {};
    std::memcpy(text, id.payload, NetUserId_s::kTextSize);
    char* colon = std::strchr(text, ':');
    u16 explicitPort = 0;
    if (colon) {
        *colon = '\0';
        char* end = nullptr;
        const unsigned long p = std::strtoul(colon + 1, &end, 10);
        if (colon[1] == '\0' || *end != '\0' || p == 0 || p > 65535) return false;
        explicitPort = static_cast<u16>(p);
    }
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1) return false;
    *address = ntohl(a.s_addr);
    *port = explicitPort ? explicitPort : UdpPortForId(id);
    return true;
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
