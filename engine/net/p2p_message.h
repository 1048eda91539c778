// Peer-to-peer messages: the 8-byte header at the start of every message and of
// every packet on the wire (host order in memory, network order on the wire),
// the message kinds and the ids the layer and its users send.
#pragma once
#include <cstring>

#include "engine/core/fnv.h"
#include "engine/core/types.h"

namespace orm {

enum P2PMessageKind_e : u32 {
    kP2PKindControl = 0,     // ping and pong
    kP2PKindAckList = 1,     // acknowledgement list
    kP2PKindUnreliable = 2,
    kP2PKindReliable = 3,    // reliable and ordered
    kP2PKindSession = 4,     // store session request or reply
};

constexpr u32 kP2PMaxMessageSize = 8191;  // the 13-bit length, header included
constexpr u32 kP2PHeaderSize = 8;

struct P2PMessageHeader_s {
    u32 id;
    u16 sequence;
    u16 kindAndLength;  // bits 13-15 kind, bits 0-12 total length with the header

    u32 GetKind() const { return kindAndLength >> 13; }
    u32 GetLength() const { return kindAndLength & 0x1FFFu; }
    void Set(u32 messageId, u32 kind, u32 length) {
        id = messageId;
        sequence = 0;
        kindAndLength = static_cast<u16>((kind << 13) | (length & 0x1FFFu));
    }
    static P2PMessageHeader_s Make(u32 messageId, u32 kind, u32 length) {
        P2PMessageHeader_s h;
        h.Set(messageId, kind, length);
        return h;
    }
};
static_assert(sizeof(P2PMessageHeader_s) == 8, "the header is 8 bytes on the wire");

// Reads a header from bytes in network order.
inline P2PMessageHeader_s ReadWireHeader(const void* bytes) {
    const u8* b = static_cast<const u8*>(bytes);
    P2PMessageHeader_s h;
    h.id = (static_cast<u32>(b[0]) << 24) | (static_cast<u32>(b[1]) << 16) | (static_cast<u32>(b[2]) << 8) | b[3];
    h.sequence = static_cast<u16>((b[4] << 8) | b[5]);
    h.kindAndLength = static_cast<u16>((b[6] << 8) | b[7]);
    return h;
}

// Writes a header to bytes in network order.
inline void WriteWireHeader(void* bytes, const P2PMessageHeader_s& h) {
    u8* b = static_cast<u8*>(bytes);
    b[0] = static_cast<u8>(h.id >> 24);
    b[1] = static_cast<u8>(h.id >> 16);
    b[2] = static_cast<u8>(h.id >> 8);
    b[3] = static_cast<u8>(h.id);
    b[4] = static_cast<u8>(h.sequence >> 8);
    b[5] = static_cast<u8>(h.sequence);
    b[6] = static_cast<u8>(h.kindAndLength >> 8);
    b[7] = static_cast<u8>(h.kindAndLength);
}

// Message ids of the layer and its users.
constexpr u32 kP2PIdAckPacket = 0x3F311A86;        // FNV-1 of "AckPacket_s"
constexpr u32 kP2PIdHandshake = 0xA1C48B37;        // "RUDPHandshake_s"
constexpr u32 kP2PIdFragment = 0x4CF2C6B7;         // "RUDPChunkPacket_s"
constexpr u32 kP2PIdPing = 0xDF7F7ED9;             // "NetworkPing"
constexpr u32 kP2PIdPong = 0xFF7B3397;             // "NetworkPong"
constexpr u32 kP2PIdSessionSignal = 0x341E42FF;    // store session request and reply
constexpr u32 kP2PIdNetServicesSession = 0x09F57840;
constexpr u32 kP2PIdLanHello = 0xBC494DAE;
constexpr u32 kP2PIdMeshLink = 0xA4B53E80;
constexpr u32 kP2PIdMeshLocalUsers = 0xE2BC0648;

class P2PConnection_c;
class P2PConnectionManager_c;

// What a message handler gets, for the duration of one call.
struct P2PMessageRecvData_s {
    P2PConnectionManager_c* manager;
    P2PConnection_c* connection;  // one reference held by the dispatcher during the call
    const u8* message;            // header first (host order)
    u32 size = 0;                 // the bytes `message` holds (a delivered big message: more than its length)

    const P2PMessageHeader_s& GetHeader() const { return *reinterpret_cast<const P2PMessageHeader_s*>(message); }
    u32 GetLength() const { return GetHeader().GetLength(); }
    // Whether it came over the reliable, sequenced channel (kind 3), as every
    // message of the engine's own is sent. An unreliable packet (kind 2) needs
    // no sequence number, so anyone who can send from the peer's address can
    // make one up: the engine's handlers take none.
    bool IsReliable() const {
        return message && size >= kP2PHeaderSize && GetHeader().GetKind() == kP2PKindReliable;
    }
};

// Copies a fixed-size record out of a received message; false (nothing read)
// when the message's length is not exactly the record's size.
template <typename Record>
bool ReadExactMessage(const P2PMessageRecvData_s* data, Record* out) {
    if (!data || !data->message || data->GetLength() != sizeof(Record)) return false;
    std::memcpy(out, data->message, sizeof(Record));
    return true;
}

}  // namespace orm
