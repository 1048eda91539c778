#include "engine/net/rudp_connection.h"

#include <algorithm>
#include <cstring>

#include <sys/random.h>

#include "engine/core/fnv.h"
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

// An initial sequence number an outsider cannot foresee, from the system's
// random source (never 0, which stands for "not known yet" on the wire).
u16 UnpredictableSequence() {
    u16 value = 0;
    while (value == 0) {
        if (getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value))) value = 0;
    }
    return value;
}
u32 PayloadSize(const P2PMessageBufferRef& p) { return p->GetLength() - kP2PHeaderSize; }

P2PMessageBufferRef MakeHandshake(u8 answer, u16 own, u16 peer) {
    Handshake_s hs{};
    hs.header.Set(kP2PIdHandshake, kP2PKindUnreliable, kRudpHandshakeSize);
    hs.answer = answer;
    hs.senderInitialSequence = own;
    hs.receiverInitialSequence = peer;
    return P2PMessageBuffer_c::FromBytes(&hs, sizeof(hs));
}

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
    Free();
    base = highest = sequence;
    slots.Resize(static_cast<i32>(kRudpReceiveWindow));
    bits.Resize(static_cast<i32>(kRudpReceiveWindow / 32));
    prints.Resize(static_cast<i32>(kRudpReceiveWindow));
}

u32 RudpReceiveWindow_s::FingerprintOf(const P2PMessageHeader_s* packet) {
    return Fnv1Hash(packet, packet->GetLength());
}

void RudpReceiveWindow_s::Put(u16 sequence, P2PMessageBufferRef packet) {
    bits[(sequence & kMask) >> 5] |= 1u << (sequence & 31);
    Fingerprint_s& f = prints[sequence & kMask];
    f.hash = FingerprintOf(&packet->GetHeader());
    f.sequence = sequence;
    f.known = 1;
    slots[sequence & kMask] = std::move(packet);
    ++held;
    if (SequenceIsAfter(sequence, highest)) highest = sequence;
}

P2PMessageBufferRef RudpReceiveWindow_s::PopFront() {
    ++base;
    P2PMessageBufferRef packet = std::move(slots[base & kMask]);
    if (packet) {
        bits[(base & kMask) >> 5] &= ~(1u << (base & 31));
        --held;
    }
    return packet;
}

void RudpReceiveWindow_s::Free() {
    slots.Free();
    bits.Free();
    prints.Free();
    held = 0;
}

// ---- connection ----

OrmRudpConnection_c::OrmRudpConnection_c(const NetUserId_s& peer) : P2PConnection_c(peer) {
    // A peer met before gets the numbering after the last one used with it
    // (itself unforeseeable, as it started from a random number).
    const u16 stored = TakeRudpStartSequence(peer);
    m_ownInitialSequence = m_nextSequence = stored ? stored : UnpredictableSequence();
}

OrmRudpConnection_c::~OrmRudpConnection_c() { StoreRudpSequence(m_peerId, m_nextSequence); }

void OrmRudpConnection_c::ReleaseQueues() {
    m_sendQueue.Free();
    m_window.Free();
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
            if (hs.senderInitialSequence != m_peerInitialSequence || hs.receiverInitialSequence != m_ownInitialSequence) {
                // Anyone can send this from the peer's address: it ends the
                // connection only when it proves to be the peer's restart.
                HandleRestartClaim(hs.senderInitialSequence, hs.receiverInitialSequence);
                return;
            }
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
    const bool after = SequenceIsAfter(q, w.base);
    if (after && q != static_cast<u16>(w.base + 1)) {
        if (w.Has(static_cast<u16>(w.base + 1)))
            m_gapSince = 0;  // only the rest of a message is missing
        else
            NoteGap();
    }
    if (!after || (w.Covers(q) && w.Has(q))) {
        // Delivered or held before: acknowledged again, when it is the same
        // packet. Other bytes under a number already taken mean that one of
        // the two was forged, and the stream can no longer be trusted.
        if (w.Disagrees(q, RudpReceiveWindow_s::FingerprintOf(packet))) {
            SetState(kP2PStateFailed);
            return;
        }
        m_pendingAcks.Add(q);
        return;
    }
    if (!w.Covers(q)) return;  // too far ahead: taken when it comes again
    w.Put(q, P2PMessageBuffer_c::FromBytes(packet, length));
    m_pendingAcks.Add(q);
}

void OrmRudpConnection_c::NoteGap() {
    const u32 now = NetTickCount();
    if (m_gapSince == 0) {
        m_gapSince = now ? now : 1;
    } else if (now - m_gapSince > kRudpStallTimeoutMs) {
        // Later packets keep coming and the missing one never does: the peer
        // no longer has it to send (a forged acknowledgement took it).
        SetState(kP2PStateFailed);
    }
}

void OrmRudpConnection_c::HandleRestartClaim(u16 sender, u16 receiver) {
    const u32 now = NetTickCount();
    if (m_restartRoundStart != 0 && now - m_restartRoundStart > kRudpRestartRoundMs) m_restartRoundStart = 0;
    if (m_restartRoundStart == 0) {
        m_restartRoundStart = now ? now : 1;
        m_restartRoundSpoiled = 0;
    }
    // Tell the claimant this side's own number (at most once a second): a
    // restarted peer learns it so, and names it in its next handshake.
    m_restartAnswerPending = 1;
    if (receiver == m_ownInitialSequence && sender != m_peerInitialSequence && !m_restartRoundSpoiled &&
        now - m_restartRoundStart >= kRudpRestartQuietMs) {
        SetState(kP2PStateFailed);  // the peer has restarted
        return;
    }
    // A guess: a restarted peer names 0 until it has heard this side's number.
    if (receiver != 0 && receiver != m_ownInitialSequence) m_restartRoundSpoiled = 1;
}

void OrmRudpConnection_c::PopMessages(Array<P2PMessageBufferRef>& out) {
    RudpReceiveWindow_s& w = m_window;
    while (w.held > 0 && w.At(0)) {
        if (!IsFragment(w.At(0))) {
            out.PushBack(w.PopFront());
            m_gapSince = 0;
            continue;
        }
        // A fragment chain: complete when every piece up to a final one is here.
        // A chain longer than a message can be (the 13-bit length would wrap)
        // fails the connection and delivers nothing.
        u32 total = PayloadSize(w.At(0));
        i32 end = -1;
        for (i32 i = 1; i < static_cast<i32>(kRudpReceiveWindow); ++i) {
            const P2PMessageBufferRef& p = w.At(i);
            if (!p) break;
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
        u8 message[kP2PMaxMessageSize];
        u32 at = kP2PHeaderSize;
        const u32 id = w.At(end)->GetHeader().id;
        for (i32 i = 0; i <= end; ++i) {
            const P2PMessageBufferRef p = w.PopFront();
            std::memcpy(message + at, p->GetBytes() + kP2PHeaderSize, PayloadSize(p));
            at += PayloadSize(p);
        }
        reinterpret_cast<P2PMessageHeader_s*>(message)->Set(id, kP2PKindReliable, at);
        out.PushBack(P2PMessageBuffer_c::FromBytes(message, at));
        m_gapSince = 0;
    }
    for (P2PMessageBufferRef& p : m_receivedUnreliable) out.PushBack(std::move(p));
    m_receivedUnreliable.Clear();
}

void OrmRudpConnection_c::GatherSendable(Array<P2PMessageBufferRef>& out) {
    const u32 now = NetTickCount();
    i32 budget = GetSendBudget();
    if (m_synchronised && !m_answerPending) {
        if (m_restartAnswerPending && now - m_lastHandshakeTick > 1000u) {
            // To a claimed restart: this side's numbers, without holding back
            // the traffic of the connection it claims to replace.
            out.PushBack(MakeHandshake(1, m_ownInitialSequence, m_peerInitialSequence));
            m_lastHandshakeTick = now;
            m_restartAnswerPending = 0;
        }
        bool stalled = false;
        // The oldest packet not acknowledged: the peer takes nothing as far as
        // its window ahead of it, so nothing that far leaves.
        bool haveOldest = false;
        u16 oldest = 0;
        Array<P2PMessageBufferRef> kept;
        kept.Reserve(m_sendQueue.Size());
        for (P2PMessageBufferRef& p : m_sendQueue) {
            const P2PMessageHeader_s& h = p->GetHeader();
            if (h.GetKind() == kP2PKindUnreliable) {
                out.PushBack(std::move(p));  // sent once, never again
                continue;
            }
            // Only a packet that has left can have been acknowledged.
            if (p->sendCount > 0 && m_receivedAcks.Contains(h.sequence)) {
                m_link.bytesAcked += static_cast<i32>(p->GetLength());
                m_restartRoundStart = 0;  // the peer answers: it has not restarted
                continue;
            }
            if (p->sendCount > 0 && now - p->firstSend > kRudpStallTimeoutMs) stalled = true;
            if (!haveOldest) {
                haveOldest = true;
                oldest = h.sequence;
            }
            const bool inWindow = static_cast<u16>(h.sequence - oldest) < kRudpReceiveWindow;
            const i32 length = static_cast<i32>(p->GetLength());
            if (inWindow && length <= budget && now - p->lastSend >= static_cast<u32>(p->sendCount) * 200u) {
                if (p->sendCount == 0) p->firstSend = now;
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
                if (p->sendCount > 0 && length <= budget && now - p->lastSend >= 100u) {
                    p->lastSend = now - ((static_cast<u32>(p->GetHeader().sequence) - 1u) % 32u);
                    out.PushBack(p);
                    budget -= length;
                    if (budget <= 0) break;
                }
            }
        }
        m_receivedAcks.Clear();
        // A packet the peer has not acknowledged for so long, while it is sent
        // again and again, will not be: the peer is gone or has lost its
        // state (pings, which anyone can forge, may still come).
        if (stalled) SetState(kP2PStateFailed);
    } else if (now - m_lastHandshakeTick > 1000u) {
        out.PushBack(MakeHandshake(m_answerPending, m_ownInitialSequence, m_peerInitialSequence));
        m_lastHandshakeTick = now;
        m_answerPending = 0;
    }
}

}  // namespace orm
