/*
 * Builds and compares network user ids, which are a type tag plus a fixed payload. A store id's
 * 64-bit number is copied into the payload bytes, a text id takes up to kTextSize characters, and
 * an address id takes kAddressSize raw bytes. Equality compares only the payload bytes that count
 * for the type. A display name comes from the payload text, or from a persona-name lookup for
 * store ids.
 */
#include "engine/net/net_user_id.h"

#include <cstring>

#include "engine/net/persona_name.h"

namespace orm {

NetUserId_s NetUserId_s::FromStoreId(u64 storeId) {
    NetUserId_s id;
    id.type = kNetUserIdStore;
    std::memcpy(id.payload, &storeId, sizeof(storeId));
    return id;
}

NetUserId_s NetUserId_s::FromText(const char* text) {
    NetUserId_s id;
    id.type = kNetUserIdText;
    // Text of kTextSize or more characters is cut to kTextSize bytes with no terminator; null text
    // leaves the payload as constructed.
    if (text) std::memcpy(id.payload, text, strnlen(text, kTextSize));
    return id;
}

NetUserId_s NetUserId_s::FromAddress(const void* address16) {
    NetUserId_s id;
    id.type = kNetUserIdAddress;
    if (address16) std::memcpy(id.payload, address16, kAddressSize);
    return id;
}

u64 NetUserId_s::GetStoreId() const {
    u64 storeId;
    // memcpy reads the u64 from the byte payload without needing it to be aligned.
    std::memcpy(&storeId, payload, sizeof(storeId));
    return storeId;
}

bool NetUserId_s::operator==(const NetUserId_s& other) const {
    if (type != other.type) return false;
    switch (type) {
        case kNetUserIdNone: return true;
        case kNetUserIdAddress: return std::memcmp(payload, other.payload, kAddressSize) == 0;
        case kNetUserIdStore: return GetStoreId() == other.GetStoreId();
        case kNetUserIdText: return std::memcmp(payload, other.payload, kTextSize) == 0;
        // An unknown type is never equal, not even to an identical id.
        default: return false;
    }
}

String_c NetUserId_s::GetPayloadText() const {
    const u32 size = type == kNetUserIdAddress ? kAddressSize : kTextSize;
    const char* text = reinterpret_cast<const char*>(payload);
    String_c out;
    // strnlen caps the read at the payload size, so an unterminated payload yields exactly that
    // many characters.
    out.AppendN(text, static_cast<int>(strnlen(text, size)));
    return out;
}

String_c NetUserId_s::GetDisplayName() const {
    switch (type) {
        case kNetUserIdAddress:
        case kNetUserIdText: return GetPayloadText();
        case kNetUserIdStore: return GetPersonaNameWithRetry(GetStoreId());
        default: return "Unknown";
    }
}

}  // namespace orm
