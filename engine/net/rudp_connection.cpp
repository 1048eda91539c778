#include "engine/net/rudp_connection.h"

#include <algorithm>
#include <cstring>

#include "engine/net/net_clock.h"
#include "engine/net/rudp_sequence_memory.h"

namespace orm {
namespace {

struct Handshake_s {
    P2PMessageHeader_s header;
    u8 answer;
    u8 padding;
    u16 senderInitialSequence;
    u16 receiverInitialSequence;
    u16 padding2;
};
static_assert(sizeof(Handshake_s) == kRudpHandshakeSize, "the handshake is 16 bytes");

bool IsFragment(const P2PMessageBufferRef& p) { return p->GetHeader().id == kP2PIdFragment; }
u32 PayloadSize(const P2PMessageBufferRef& p) { return p->GetLength() - kP2PHeaderSize; }

}  // namespace

// ---- sequence list ----

bool RudpSequenceList_c::Add(u16 sequence) {
    if (m_bits.IsEmpty()) m_bits.Resize(65536 / 32);
    u32& word = m_bits[sequence >> 5];
    const u32 bit = 1u << (sequence & 31);
    if (word & bit) return false;
    word |= bit;
    m_values.PushBack(sequence);
    return true;
}

void RudpSequenceList_c::RemoveFirst(i32 n) {
    if (n > m_values.Size()) n = m_values.Size();
    for (i32 i = 0; i < n; ++i) m_bits[m_values[i] >> 5] &= ~(1u << (m_values[i] & 31));
    m_values.Erase(0, n);
}

void RudpSequenceList_c::Clear() { RemoveFirst(m_values.Size()); }

// ---- receive window ----

void RudpReceiveWindow_s::Init(u16 sequence) {
    base = highest = sequence;
    words.Clear();
    words.PushBack(0);
    head = tail = count = 0;
}

bool RudpReceiveWindow_s::Get(i32 index) const {
    const i32 p = (head + index) % Capacity();
    return ((words[p >> 5] >> (p & 31)) & 1u) != 0;
}

void RudpReceiveWindow_s::Set(i32 index) {
    const i32 p = (head + index) % Capacity();
    words[p >> 5] |= 1u << (p & 31);
}

void RudpReceiveWindow_s::Grow() {
    // Doubled, so that a packet far ahead of the last (up to 32,767 places)
    // costs copies in proportion to its distance, not to its square.
    Array<u32> fresh;
    fresh.Resize(words.Size() * 2);
    for (i32 i = 0; i < count; ++i)
        if (Get(i)) fresh[i >> 5] |= 1u << (i & 31);
    words = std::move(fresh);
    head = 0;
    tail = count;
}

void RudpReceiveWindow_s::Push(bool bit) {
    if (count + 1 > Capacity()) Grow();
    const u32 mask = 1u << (tail & 31);
    if (bit)
        words[tail >> 5] |= mask;
    else
        words[tail >> 5] &= ~mask;
    tail = (tail + 1) % Capacity();
    ++count;
}

void RudpReceiveWindow_s::PopFront() {
    if (count > 0) {
        head = (head + 1) % Capacity();
        --count;
    }
    ++base;
}

// ---- connection ----

OrmRudpConnection_c::OrmRudpConnection_c(const NetUserId_s& peer) : P2PConnection_c(peer) {
    const u16 stored = TakeRudpStartSequence(peer);
    m_ownInitialSequence = m_nextSequence = stored ? stored : 1;
    m_window.Init(0);
}

OrmRudpConnection_c::~OrmRudpConnection_c() { StoreRudpSequence(m_peerId, m_nextSequence); }

void OrmRudpConnection_c::ReleaseQueues() {
    m_sendQueue.Free();
    m_receivedInOrder.Free();
    m_receivedUnreliable.Free();
}

void OrmRudpConnection_c::SetState(i32 state) {
    if (state == kP2PStateConnected && GetState() != kP2PStateConnected) {
        m_link = RudpLinkStats_s();
        m_link.lastHeard = NetTickCount();
    } else if (state == kP2PStateClosed) {
        ReleaseQueues();
        SetAddress(0, 0);
    }
    P2PConnection_c::SetState(state);
}

void OrmRudpConnection_c::PublishLink(float seconds) {
    const float dt = std::min(seconds, 1.0f / 15.0f);
    m_publishedRoundTrip.store(m_link.smoothedRoundTrip, std::memory_order_relaxed);
    if (dt > 0.0f) m_publishedRate.store(m_link.sendRate / dt, std::memory_order_relaxed);
}

void OrmRudpConnection_c::Enqueue(const P2PMessageBufferRef& message) {
    auto append = [this](P2PMessageBufferRef packet) {
        P2PMessageHeader_s& h = packet->GetHeader();
        if (h.GetKind() == kP2PKindReliable) {
            ++m_nextSequence;
            h.sequence = m_nextSequence;
        }
        m_sendQueue.PushBack(std::move(packet));
    };
    const u32 length = message->GetLength();
    if (length <= kRudpMaxDatagram) {
        append(message);
        return;
    }
    const u8* payload = message->GetBytes() + kP2PHeaderSize;
    const u32 payloadSize = length - kP2PHeaderSize;
    u8 packet[kRudpMaxDatagram];
    for (u32 offset = 0; offset < payloadSize; offset += kRudpMaxFragmentPayload) {
        const u32 piece = std::min(kRudpMaxFragmentPayload, payloadSize - offset);
        const bool last = offset + piece == payloadSize;
        auto* h = reinterpret_cast<P2PMessageHeader_s*>(packet);
        h->Set(last ? message->GetHeader().id : kP2PIdFragment, kP2PKindReliable, piece + kP2PHeaderSize);
        std::memcpy(packet + kP2PHeaderSize, payload + offset, piece);
        append(P2PMessageBuffer_c::FromBytes(packet, piece + kP2PHeaderSize));
    }
}

void OrmRudpConnection_c::HandlePacket(const P2PMessageHeader_s* packet) {
    const u32 kind = packet->GetKind();
    const u32 length = packet->GetLength();
    const u8* bytes = reinterpret_cast<const u8*>(packet);
    if (kind == kP2PKindAckList) {
        for (u32 at = kP2PHeaderSize; at + 2 <= length; at += 2) {
            u16 sequence;
            std::memcpy(&sequence, bytes + at, 2);
            m_receivedAcks.Add(sequence);
        }
        return;
    }
    if (kind == kP2PKindUnreliable) {
        if (packet->id != kP2PIdHandshake) {
            if (m_receivedUnreliable.Size() < kRudpMaxUnreliableHeld)
                m_receivedUnreliable.PushBack(P2PMessageBuffer_c::FromBytes(packet, length));
            return;
        }
        if (length != kRudpHandshakeSize) return;
        Handshake_s hs;
        std::memcpy(&hs, packet, sizeof(hs));
        if (m_synchronised) {
            // The peer has restarted: its numbering no longer matches ours.
            if (hs.senderInitialSequence != m_peerInitialSequence || hs.receiverInitialSequence != m_ownInitialSequence)
                SetState(kP2PStateFailed);
        } else {
            m_peerInitialSequence = hs.senderInitialSequence;
            if (hs.receiverInitialSequence == m_ownInitialSequence) {
                m_window.Init(m_peerInitialSequence);
                m_synchronised = 1;
            }
        }
        if (hs.answer == 0) m_answerPending = 1;
        return;
    }
    if (kind != kP2PKindReliable || !m_synchronised) return;

    const u16 q = packet->sequence;
    RudpReceiveWindow_s& w = m_window;
    if (SequenceIsAfter(q, w.highest)) {
        // New. A sequence number 32,768 or more beyond the base overruns the
        // window (checked before the base test, so such a packet fails the
        // connection instead of being acknowledged as old and lost).
        if (static_cast<u16>(q - w.base) >= 32768) {
            SetState(kP2PStateFailed);
            return;
        }
        while (w.highest != q) {
            ++w.highest;
            w.Push(w.highest == q);
        }
        m_receivedInOrder.PushBack(P2PMessageBuffer_c::FromBytes(packet, length));
    } else if (SequenceIsAfter(q, w.base)) {
        const i32 index = static_cast<u16>(q - w.base) - 1;
        if (!w.Get(index)) {
            // A gap filled: its place in order is after the packets before it.
            i32 before = 0;
            for (i32 i = 0; i < index; ++i)
                if (w.Get(i)) ++before;
            w.Set(index);
            m_receivedInOrder.Insert(before, P2PMessageBuffer_c::FromBytes(packet, length));
        }
    }
    m_pendingAcks.Add(q);
}

void OrmRudpConnection_c::PopMessages(Array<P2PMessageBufferRef>& out) {
    RudpReceiveWindow_s& w = m_window;
    while (!m_receivedInOrder.IsEmpty() && m_receivedInOrder[0]->GetHeader().sequence == static_cast<u16>(w.base + 1)) {
        if (!IsFragment(m_receivedInOrder[0])) {
            out.PushBack(m_receivedInOrder[0]);
            m_receivedInOrder.EraseAt(0);
            w.PopFront();
            continue;
        }
        // A fragment chain: complete when every piece up to a final one is here.
        // A chain longer than a message can be (the 13-bit length would wrap)
        // fails the connection and delivers nothing.
        u32 total = PayloadSize(m_receivedInOrder[0]);
        i32 end = -1;
        for (i32 i = 1; i < m_receivedInOrder.Size(); ++i) {
            const P2PMessageBufferRef& p = m_receivedInOrder[i];
            if (p->GetHeader().sequence != static_cast<u16>(w.base + 1 + i)) break;
            total += PayloadSize(p);
            if (total + kP2PHeaderSize > kP2PMaxMessageSize) break;
            if (!IsFragment(p)) {
                end = i;
                break;
            }
        }
        if (total + kP2PHeaderSize > kP2PMaxMessageSize) {
            SetState(kP2PStateFailed);
            return;
        }
        if (end < 0) break;
        P2PMessageBufferRef joined = P2PMessageBuffer_c::FromBytes(m_receivedInOrder[end]->GetBytes(), kP2PHeaderSize);
        u8 message[kP2PMaxMessageSize];
        u32 at = kP2PHeaderSize;
        for (i32 i = 0; i <= end; ++i) {
            const P2PMessageBufferRef& p = m_receivedInOrder[i];
            std::memcpy(message + at, p->GetBytes() + kP2PHeaderSize, PayloadSize(p));
            at += PayloadSize(p);
        }
        reinterpret_cast<P2PMessageHeader_s*>(message)->Set(m_receivedInOrder[end]->GetHeader().id, kP2PKindReliable, at);
        m_receivedInOrder.Erase(0, end + 1);
        for (i32 i = 0; i <= end; ++i) w.PopFront();
        out.PushBack(P2PMessageBuffer_c::FromBytes(message, at));
    }
    for (P2PMessageBufferRef& p : m_receivedUnreliable) out.PushBack(std::move(p));
    m_receivedUnreliable.Clear();
}

void OrmRudpConnection_c::GatherSendable(Array<P2PMessageBufferRef>& out) {
    const u32 now = NetTickCount();
    i32 budget = GetSendBudget();
    if (m_synchronised && !m_answerPending) {
        Array<P2PMessageBufferRef> kept;
        kept.Reserve(m_sendQueue.Size());
        for (P2PMessageBufferRef& p : m_sendQueue) {
            const P2PMessageHeader_s& h = p->GetHeader();
            if (h.GetKind() == kP2PKindUnreliable) {
                out.PushBack(std::move(p));  // sent once, never again
                continue;
            }
            if (m_receivedAcks.Contains(h.sequence)) {
                m_link.bytesAcked += static_cast<i32>(p->GetLength());
                continue;
            }
            const i32 length = static_cast<i32>(p->GetLength());
            if (length <= budget && now - p->lastSend >= static_cast<u32>(p->sendCount) * 200u) {
                p->lastSend = now - ((static_cast<u32>(h.sequence) * 7u + 5u) % 64u);
                ++p->sendCount;
                out.PushBack(p);
                budget -= length;
            }
            kept.PushBack(std::move(p));
        }
        m_sendQueue = std::move(kept);
        if (budget > 0) {
            for (P2PMessageBufferRef& p : m_sendQueue) {
                const i32 length = static_cast<i32>(p->GetLength());
                if (length <= budget && now - p->lastSend >= 100u) {
                    p->lastSend = now - ((static_cast<u32>(p->GetHeader().sequence) - 1u) % 32u);
                    out.PushBack(p);
                    budget -= length;
                    if (budget <= 0) break;
                }
            }
        }
        m_receivedAcks.Clear();
    } else if (now - m_lastHandshakeTick > 1000u) {
        Handshake_s hs{};
        hs.header.Set(kP2PIdHandshake, kP2PKindUnreliable, kRudpHandshakeSize);
        hs.answer = m_answerPending;
        hs.senderInitialSequence = m_ownInitialSequence;
        hs.receiverInitialSequence = m_peerInitialSequence;
        out.PushBack(P2PMessageBuffer_c::FromBytes(&hs, sizeof(hs)));
        m_lastHandshakeTick = now;
        m_answerPending = 0;
    }
}

}  // namespace orm
