/*
 * Does the shared per-tick work of the reliable platforms over a list of connections, holding one
 * reference to each. CreateConnection adds to the list, while Unlist and the destructor close and
 * release. HandleDatagram splits an arriving datagram into packets and routes each one by kind,
 * and CollectReceived drains what the connections have assembled. UpdateConnectionStates ticks the
 * links and maps the signalling session state onto each connection. Flush packs sendable packets
 * and pending acknowledgements into datagrams; it adds reliable bytes to the link's bytesSent,
 * which the next TickLink reads to pace sending.
 */
#include "engine/net/rudp_platform.h"

#include <algorithm>
#include <cstring>

#include "engine/net/big_data.h"

namespace orm {

OrmRudpPlatform_c::~OrmRudpPlatform_c() {
    // Each connection is set closed before the list's reference is dropped, so any other holder
    // sees it closed.
    for (OrmRudpConnection_c* c : m_connections) {
        c->SetState(kP2PStateClosed);
        c->Release();
    }
    m_connections.Free();
}

P2PConnection_c* OrmRudpPlatform_c::CreateConnection(const NetUserId_s& peer) {
    auto* connection = new OrmRudpConnection_c(peer);
    // This reference belongs to the list; the returned pointer carries none of its own.
    connection->AddRef();
    m_connections.PushBack(connection);
    return connection;
}

OrmRudpConnection_c* OrmRudpPlatform_c::FindConnection(const NetUserId_s& peer) const {
    for (OrmRudpConnection_c* c : m_connections)
        if (c->GetPeerId() == peer) return c;
    return nullptr;
}

bool OrmRudpPlatform_c::Unlist(P2PConnection_c* connection) {
    for (i32 i = 0; i < m_connections.Size(); ++i) {
        // The match is by peer id, not by pointer, so the first listed connection to the same peer
        // is the one removed.
        if (!(m_connections[i]->GetPeerId() == connection->GetPeerId())) continue;
        OrmRudpConnection_c* listed = m_connections[i];
        m_connections.EraseAtUnordered(i);
        listed->SetState(kP2PStateClosed);
        listed->Release();
        return true;
    }
    return false;
}

void OrmRudpPlatform_c::SendMessage(P2PConnectionRef connection, P2PMessageBufferRef message) {
    // The cast assumes the connection was made by this platform's CreateConnection.
    static_cast<OrmRudpConnection_c*>(connection.Get())->Enqueue(message);
}

void OrmRudpPlatform_c::SendBigData(P2PConnectionRef connection, u32 id, u32 value, const void* data, u32 size,
                                    bool copy) {
    // Without a big-data manager the request is dropped silently.
    if (m_bigData) m_bigData->SendBigData(std::move(connection), id, value, data, size, copy);
}

void OrmRudpPlatform_c::CollectReceived(Array<P2PMessagePair_s>& list) {
    Array<P2PMessageBufferRef> messages;
    for (OrmRudpConnection_c* c : m_connections) {
        // One scratch array is reused for every connection.
        messages.Clear();
        c->PopMessages(messages);
        for (P2PMessageBufferRef& m : messages) list.PushBack({P2PConnectionRef(c), std::move(m)});
    }
    if (m_bigData) m_bigData->CollectCompleted(list);
}

void OrmRudpPlatform_c::UpdateConnectionStates(float seconds, bool lostFails) {
    SignalingSystem_c* signalling = GetSignallingSystem();
    for (OrmRudpConnection_c* c : m_connections) {
        // A failed connection is never revived here.
        if (c->GetState() == kP2PStateFailed) continue;
        u32 address = c->GetAddress();
        u16 port = c->GetPort();
        // Address and port are in-out: the signalling may update them, otherwise the current
        // values are written back unchanged. Without signalling the session counts as failed.
        const i32 session = signalling ? signalling->GetSessionState(c->GetPeerId(), &address, &port) : kSessionFailed;
        c->SetAddress(address, port);
        // A usable connection with a lost session under lostFails skips the tick and falls through
        // to the failing branch below.
        if (c->IsUsable() && !(lostFails && session == kSessionLost)) {
            m_linkMonitor.TickLink(c, c->GetLink(), seconds);
            c->PublishLink(seconds);
            // Without lostFails, a lost session still fails a usable connection, but only after
            // this tick's link update.
            if (c->GetLink().timedOut || session == kSessionLost) c->SetState(kP2PStateFailed);
        } else if (session == kSessionConnected) {
            c->SetState(kP2PStateConnected);
        } else if (session == kSessionFailed || session == kSessionLost) {
            c->SetState(kP2PStateFailed);
        }
    }
}

void OrmRudpPlatform_c::HandleDatagram(OrmRudpConnection_c* connection, const u8* bytes, i32 size) {
    // Each packet is copied out whole with its header in host order, so the
    // handlers read aligned fields of exactly the bytes that arrived.
    alignas(8) u8 packet[kP2PMaxMessageSize + 1];
    i32 at = 0;
    while (size - at >= static_cast<i32>(kP2PHeaderSize)) {
        const P2PMessageHeader_s h = ReadWireHeader(bytes + at);
        const i32 length = static_cast<i32>(h.GetLength());
        // A too-short or truncated length drops the rest of the datagram. For example, 20 bytes
        // left and a length of 24 stops the walk here.
        if (length < static_cast<i32>(kP2PHeaderSize) || length > size - at) return;
        // The header goes in host order and the payload is copied after it, into an aligned buffer
        // with room for the largest message.
        std::memcpy(packet, &h, sizeof(h));
        std::memcpy(packet + kP2PHeaderSize, bytes + at + kP2PHeaderSize, static_cast<size_t>(length) - kP2PHeaderSize);
        const auto* p = reinterpret_cast<const P2PMessageHeader_s*>(packet);
        if (h.GetKind() == kP2PKindControl)
            m_linkMonitor.HandleControl(connection, connection->GetLink(), p);
        else if (h.GetKind() == kP2PKindSession)
            HandleSessionPacket(connection, p);
        else
            connection->HandlePacket(p);
        at += length;
    }
}

void OrmRudpPlatform_c::Flush() {
    Array<P2PMessageBufferRef> packets;
    u8 datagram[kRudpMaxDatagram];
    for (i32 ci = 0; ci < m_connections.Size(); ++ci) {
        OrmRudpConnection_c* c = m_connections[ci];
        if (!c->IsUsable()) continue;
        packets.Clear();
        c->GatherSendable(packets);
        u32 fill = 0;
        for (const P2PMessageBufferRef& p : packets) {
            const u32 length = p->GetLength();
            // Only reliable packets count toward the pacing in TickLink.
            if (p->GetHeader().GetKind() == kP2PKindReliable) c->GetLink().bytesSent += static_cast<i32>(length);
            // A packet is never split: when it would overflow the datagram, the filled part is
            // sent first.
            if (fill + length > kRudpMaxDatagram) {
                SendRaw(c, datagram, static_cast<i32>(fill));
                fill = 0;
            }
            std::memcpy(datagram + fill, p->GetBytes(), length);
            // The copied header is overwritten in wire order.
            WriteWireHeader(datagram + fill, p->GetHeader());
            fill += length;
        }
        RudpSequenceList_c& acks = c->GetPendingAcks();
        // Appends one ack-list packet holding n two-byte sequence numbers from the front of the
        // pending list, then removes those numbers from the list.
        auto appendAcks = [&](i32 n) {
            WriteWireHeader(datagram + fill, P2PMessageHeader_s::Make(kP2PIdAckPacket, kP2PKindAckList,
                                                                      kP2PHeaderSize + 2u * static_cast<u32>(n)));
            std::memcpy(datagram + fill + kP2PHeaderSize, acks.Values().Data(), 2u * static_cast<u32>(n));
            fill += kP2PHeaderSize + 2u * static_cast<u32>(n);
            acks.RemoveFirst(n);
        };
        if (fill > 0) {
            const i32 room = static_cast<i32>(kRudpMaxDatagram - fill);
            // Acks take the room left over. With a 1,000-byte fill and 1,100-byte datagrams, (100
            // − 8) / 2 = 46 numbers fit.
            const i32 n = std::min((room - static_cast<i32>(kP2PHeaderSize)) / 2, acks.Size());
            if (n >= 1) appendAcks(n);
            SendRaw(c, datagram, static_cast<i32>(fill));
        }
        fill = 0;
        // Any remaining acks go in a datagram of their own, up to kRudpMaxAcksPerPacket; the rest
        // wait for the next Flush.
        const i32 n = std::min(static_cast<i32>(kRudpMaxAcksPerPacket), acks.Size());
        if (n >= 1) {
            appendAcks(n);
            SendRaw(c, datagram, static_cast<i32>(fill));
        }
    }
}

}  // namespace orm
