/*
 * Maps message types to names, fixed lengths and new objects, fills and reads the ticket and
 * server-name fields, and turns received packets into typed messages. Recv checks a packet's
 * header against both its size and its type's fixed length before building the message. Because of
 * that check, copying the packet into the wire image fills it exactly.
 */
#include "app/Kiln/cpp/online/network_message.h"

#include <algorithm>
#include <cstring>

#include "lib/varrow_steam/networking/gm_Networking.h"

namespace kiln {

const char* NetworkMessageTypeToString(i32 type) {
    switch (type) {
        case kClientInitiateConnection: return "ClientInitiateConnection";
        case kClientBeginAuthentication: return "ClientBeginAuthentication";
        case kServerConnectionResponse: return "ServerConnectionResponse";
        case kServerAuthenticationResult: return "ServerAuthenticationResult";
        default: return "";
    }
}

u16 NetworkMessageLength(i32 type) {
    switch (type) {
        // Lengths come from the packed wire structs, so they match the sizes the static_assert
        // fixes.
        case kClientInitiateConnection: return sizeof(ClientInitiateConnectionWire);
        case kClientBeginAuthentication: return sizeof(ClientBeginAuthenticationWire);
        case kServerConnectionResponse: return sizeof(ServerConnectionResponseWire);
        case kServerAuthenticationResult: return sizeof(ServerAuthenticationResultWire);
        default: return 0;
    }
}

bool NetworkMessageHeader::Send(varrow_steam::Networking& networking, u64 to, i32 sendType) const {
    // Sends the whole wire image, using the header's length field as the byte count.
    return networking.SendP2PPacket(to, Wire(), GetLength(), sendType);
}

void NetworkMessageClientBeginAuthentication::SetToken(const u8* bytes, size_t count) {
    // Clamped before copying so no more than the 1,024-byte field is written; the zeroing clears
    // bytes a longer earlier ticket left behind.
    count = std::min(count, kMaxTicket);
    std::memset(m_wire.ticket, 0, sizeof(m_wire.ticket));
    // The copy is skipped for a count of 0, so bytes may be null then.
    if (count) std::memcpy(m_wire.ticket, bytes, count);
    m_wire.ticketLength = static_cast<u16>(count);
}

std::vector<u8> NetworkMessageClientBeginAuthentication::GetToken() const {
    // A received length above 1,024 is clamped, so the copy stays inside the field.
    const size_t count = std::min<size_t>(m_wire.ticketLength, kMaxTicket);
    return std::vector<u8>(m_wire.ticket, m_wire.ticket + count);
}

void NetworkMessageServerConnectionResponse::SetServerName(const char* name, size_t length) {
    std::memset(m_wire.name, 0, sizeof(m_wire.name));
    // A name of 64 or more characters fills the field with no terminator; GetServerName then stops
    // at the field's end.
    std::memcpy(m_wire.name, name, std::min(length, sizeof(m_wire.name)));
}

std::string NetworkMessageServerConnectionResponse::GetServerName() const {
    size_t n = 0;
    while (n < sizeof(m_wire.name) && m_wire.name[n]) ++n;
    return std::string(m_wire.name, n);
}

namespace {

NetworkMessageHeader* NewMessage(u16 type) {
    switch (type) {
        case kClientInitiateConnection: return new NetworkMessageClientInitiateConnection();
        case kClientBeginAuthentication: return new NetworkMessageClientBeginAuthentication();
        case kServerConnectionResponse: return new NetworkMessageServerConnectionResponse();
        case kServerAuthenticationResult: return new NetworkMessageServerAuthenticationResult();
        // Null for an unknown type; Recv never asks for one, as its length check rejects those
        // packets first.
        default: return nullptr;
    }
}

}  // namespace

common::StrongHandle<NetworkMessageHeader> NetworkMessageReciever::Recv(varrow_steam::Networking& networking) {
    // The size of the next waiting packet, 0 when none waits.
    const u32 waiting = networking.GetP2PPacketSize();
    if (waiting == 0) return {};
    m_buffer.resize(waiting);
    u32 read = 0;
    u64 sender = 0;
    // Once read, the packet is consumed even when the checks below reject it.
    if (!networking.ReadP2PPacket(m_buffer.data(), waiting, &read, &sender)) return {};
    if (read < sizeof(NetworkMessageWireHeader)) return {};
    NetworkMessageWireHeader header;
    std::memcpy(&header, m_buffer.data(), sizeof(header));
    // E.g. a 72-byte packet must claim length 72 with type 2; a type 1 header on it fails, and an
    // unknown type's length 0 never equals a read of at least 4.
    if (header.length != read || NetworkMessageLength(header.type) != header.length) return {};
    common::StrongHandle<NetworkMessageHeader> message(NewMessage(header.type));
    std::memcpy(message->Wire(), m_buffer.data(), read);
    // Size and sender are recorded only for accepted messages; rejected packets leave the previous
    // values.
    m_lastSize = static_cast<i32>(read);
    m_lastSender = sender;
    return message;
}

}  // namespace kiln
