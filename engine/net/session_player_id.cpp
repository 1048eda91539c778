/*
 * Maps a net user id to its 64-bit session player id: store ids pass through, and address or text
 * ids become tagged LAN values. It also recognises LAN values by their top 16 bits.
 */
#include "engine/net/session_player_id.h"

#include "engine/core/fnv.h"
#include "engine/net/orm_signalling.h"

namespace orm {

u64 SessionPlayerId(const NetUserId_s& id) {
    switch (id.type) {
        case kNetUserIdStore: return id.GetStoreId();
        case kNetUserIdAddress:
        case kNetUserIdText: {
            u32 address = 0;
            u16 port = 0;
            // An address value of 0xC0A80005 with port 7777 (0x1E61) gives 0x4C41C0A800051E61.
            if (ReadUdpAddress(id, &address, &port)) return kSessionLanTag | (static_cast<u64>(address) << 16) | port;
            const String_c text = id.GetPayloadText();
            // Two FNV-1 hashes of the text with different starting values are mixed, the first
            // shifted up 16 bits; only the low 48 bits are kept under the tag.
            const u64 hash = (static_cast<u64>(Fnv1Hash(text.CStr(), text.Length())) << 16) ^
                             Fnv1Hash(text.CStr(), text.Length(), 0x01000193u);
            return kSessionLanNameTag | (hash & 0xFFFFFFFFFFFFull);
        }
        default: return 0;
    }
}

bool IsLanSessionPlayerId(u64 value) {
    const u64 tag = value & (0xFFFFull << 48);
    return tag == kSessionLanTag || tag == kSessionLanNameTag;
}

}  // namespace orm
