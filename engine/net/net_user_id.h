// orm::NetUserId_s: the 40-byte identity of a user or peer. It travels raw inside
// peer-to-peer messages and is hashed raw, so every id is built through the
// functions here, with zeroed padding and unused payload.
#pragma once
#include "engine/core/hash_map.h"
#include "engine/core/string.h"
#include "engine/core/types.h"

namespace orm {

enum NetUserIdType_e : u8 {
    kNetUserIdNone = 0,
    kNetUserIdAddress = 1,  // 16-byte IPv4 socket address
    kNetUserIdStore = 3,    // 64-bit store user id in bytes 4-11
    kNetUserIdText = 4,     // text address of up to 32 bytes, NUL-terminated when shorter
};

struct NetUserId_s {
    static constexpr u32 kPayloadSize = 36;
    static constexpr u32 kAddressSize = 16;
    static constexpr u32 kTextSize = 32;

    u8 type = kNetUserIdNone;
    u8 padding[3] = {};
    u8 payload[kPayloadSize] = {};

    static NetUserId_s FromStoreId(u64 storeId);
    // The first 32 bytes of the text (the rest of the payload zero).
    static NetUserId_s FromText(const char* text);
    // A 16-byte socket address as it stands.
    static NetUserId_s FromAddress(const void* address16);

    u64 GetStoreId() const;
    // Equal types and: type 0 always; 1 the 16 address bytes; 3 the store ids;
    // 4 the 32 text bytes; any other type never (not even itself).
    bool operator==(const NetUserId_s& other) const;
    bool operator!=(const NetUserId_s& other) const { return !(*this == other); }

    // Types 1 and 4: the payload as text (never past its 16 or 32 bytes); type 3:
    // the store's persona name (GetPersonaNameWithRetry); others "Unknown".
    String_c GetDisplayName() const;
    // Types 1 and 4: the text of the payload, at most its 16 or 32 bytes.
    String_c GetPayloadText() const;
};
static_assert(sizeof(NetUserId_s) == 40, "the id travels as 40 raw bytes");

// Map keys: FNV-1 of the 40 raw bytes (bit value 2 cleared), the id equality.
template <>
struct HashMapKeyTraits<NetUserId_s> {
    static u32 Hash(const NetUserId_s& key) { return Fnv1Hash(&key, sizeof(key)) & ~2u; }
    static bool Equal(const NetUserId_s& a, const NetUserId_s& b) { return a == b; }
};

}  // namespace orm
