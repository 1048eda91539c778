// The reliable datagram connection: turns an unreliable, unordered datagram
// channel into one that delivers reliable messages exactly once and in order,
// and unreliable ones as they come. A handshake exchanges initial sequence
// numbers; reliable packets carry sequence numbers and are acknowledged in
// lists; unacknowledged ones are sent again on a timer; messages above 1,100
// bytes travel as fragments; a link monitor pings and paces the sending.
// Everything here runs on the network thread (the reference count aside).
#pragma once
#include <atomic>

#include "engine/core/array.h"
#include "engine/core/types.h"
#include "engine/net/p2p_connection.h"
#include "engine/net/p2p_message_buffer.h"

namespace orm {

constexpr u32 kRudpMaxDatagram = 1100;
constexpr u32 kRudpMaxFragmentPayload = kRudpMaxDatagram - kP2PHeaderSize;  // 1,092
constexpr u32 kRudpMaxAcksPerPacket = (kRudpMaxDatagram - kP2PHeaderSize) / 2;  // 546
constexpr u32 kRudpHandshakeSize = 16;
constexpr u32 kRudpControlSize = 12;
// Datagrams a platform takes in one network tick (8 ms).
constexpr i32 kRudpMaxDatagramsPerTick = 4096;
// Unreliable messages a connection holds between two collections (a tick);
// past that they are dropped, as unreliable ones may be.
constexpr i32 kRudpMaxUnreliableHeld = 1024;
// Reliable packets a connection holds ahead of the last one delivered (a power
// of two): room for what a sender has in flight at its highest rate.
constexpr u32 kRudpReceiveWindow = 8192;
// A handshake that disagrees with a synchronised connection is the peer's
// restart only when the one that sent it has shown that it receives at the
// peer's address (it names this side's own initial sequence, which goes only
// there) and the old connection has not answered (acknowledged anything) for
// at least this long since the first such handshake.
constexpr u32 kRudpRestartQuietMs = 750;
// A restart claim that names a wrong initial sequence spoils the round of
// claims it belongs to; a new round starts after this long.
constexpr u32 kRudpRestartRoundMs = 10000;
// Reliable traffic that makes no progress for this long fails the connection:
// a packet sent and never acknowledged, or a gap in what arrives that is never
// filled while later packets keep coming.
constexpr u32 kRudpStallTimeoutMs = 8000;

// Sequence numbers compare modulo 2^16.
inline bool SequenceIsAfter(u16 a, u16 b) {
    const u16 d = static_cast<u16>(a - b);
    return d >= 1 && d <= 32767;
}
inline bool SequenceIsAtOrAfter(u16 a, u16 b) { return static_cast<u16>(a - b) <= 32767; }

struct RudpLinkStats_s {
    i32 timedOut = 0;
    u32 lastPingSent = 0;
    u32 lastHeard = 0;
    i32 roundTripSample = 0;  // ms; 0 when none waits
    i32 bytesSent = 0;        // this tick, reliable packets only (resends too)
    i32 bytesAcked = 0;       // this tick
    float averageSent = 0.0f;
    float averageAcked = 0.0f;
    float smoothedRoundTrip = 0.0f;
    float sendRate = 0.0f;  // bytes a tick
    i32 sendBudget = 0;     // bytes
};

// The reliable packets held after the base: a fixed ring of kRudpReceiveWindow
// slots and as many bits, one for each sequence number base + 1 ... base +
// kRudpReceiveWindow, found by the number's low bits. Accepting a packet in any
// order and delivering one cost the same few steps; nothing is shifted or
// counted. A packet further ahead is not taken (nor acknowledged): its sender
// sends it again once the window has moved.
// Each slot also keeps a fingerprint (FNV-1) of the last packet taken into it,
// held or delivered: a sender's copies of a packet are the same bytes, so a
// packet that arrives again with other bytes shows that a stranger has put
// his own into the peer's stream.
struct RudpReceiveWindow_s {
    u16 base = 0;     // last sequence number delivered
    u16 highest = 0;  // highest accepted
    i32 held = 0;     // packets in the slots

    void Init(u16 sequence);
    // Whether base + 1 ... base + kRudpReceiveWindow holds the number.
    bool Covers(u16 sequence) const {
        const u16 d = static_cast<u16>(sequence - base);
        return d >= 1 && d <= kRudpReceiveWindow;
    }
    // Whether the slot of a number the window covers holds its packet.
    bool Has(u16 sequence) const {
        return !bits.IsEmpty() && ((bits[(sequence & kMask) >> 5] >> (sequence & 31)) & 1u) != 0;
    }
    // Takes a packet whose number the window covers and does not hold.
    void Put(u16 sequence, P2PMessageBufferRef packet);
    // The packet of base + 1 + offset, or null.
    const P2PMessageBufferRef& At(i32 offset) const { return slots[static_cast<u16>(base + 1 + offset) & kMask]; }
    // Drops base + 1 and advances the base.
    P2PMessageBufferRef PopFront();
    void Free();
    // Whether a packet of the number was taken with other bytes (among the
    // last kRudpReceiveWindow numbers taken into each slot).
    bool Disagrees(u16 sequence, u32 fingerprint) const {
        if (prints.IsEmpty()) return false;
        const Fingerprint_s& f = prints[sequence & kMask];
        return f.known && f.sequence == sequence && f.hash != fingerprint;
    }
    static u32 FingerprintOf(const P2PMessageHeader_s* packet);

private:
    struct Fingerprint_s {
        u32 hash = 0;
        u16 sequence = 0;
        u8 known = 0;
    };
    static constexpr u32 kMask = kRudpReceiveWindow - 1;
    Array<P2PMessageBufferRef> slots;
    Array<u32> bits;
    Array<Fingerprint_s> prints;
};

// Sequence numbers in arrival order, each at most once: a list and a bit for
// each of the 65,536 numbers, so a list never holds more than 65,536.
class RudpSequenceList_c {
public:
    // False (and nothing added) when the number is already listed.
    bool Add(u16 sequence);
    // Removes the first n.
    void RemoveFirst(i32 n);
    void Clear();

    Array<u16>& Values() { return m_values; }
    const Array<u16>& Values() const { return m_values; }
    i32 Size() const { return m_values.Size(); }
    bool Contains(u16 sequence) const {
        return !m_bits.IsEmpty() && ((m_bits[sequence >> 5] >> (sequence & 31)) & 1u) != 0;
    }

private:
    Array<u16> m_values;
    Array<u32> m_bits;  // 2,048 words once anything was added
};

class OrmRudpConnection_c final : public P2PConnection_c {
public:
    explicit OrmRudpConnection_c(const NetUserId_s& peer);
    // Stores the last sequence number used, for the next connection to the peer.
    ~OrmRudpConnection_c() override;

    // 2 (when new) resets the link statistics; 4 empties the queues and clears
    // the address.
    void SetState(i32 state) override;
    // Network thread.
    i32 GetSendBudget() override { return m_link.sendBudget; }
    // Any thread: the values of the last network tick.
    float GetRoundTripTime() override { return m_publishedRoundTrip.load(std::memory_order_relaxed); }
    // Bytes a second the link allows now (any thread).
    float GetSendRate() const { return m_publishedRate.load(std::memory_order_relaxed); }
    // Publishes the link's round trip and rate for other threads (after a tick).
    void PublishLink(float seconds);

    // Queues a message, cut into fragments when above 1,100 bytes.
    void Enqueue(const P2PMessageBufferRef& message);
    // One received packet of kind 1, 2 or 3, header in host order; its length
    // is within what arrived.
    void HandlePacket(const P2PMessageHeader_s* packet);
    // The packets to send this tick.
    void GatherSendable(Array<P2PMessageBufferRef>& out);
    // Every deliverable message: the reliable ones in order, then the unreliable.
    void PopMessages(Array<P2PMessageBufferRef>& out);

    RudpLinkStats_s& GetLink() { return m_link; }
    RudpSequenceList_c& GetPendingAcks() { return m_pendingAcks; }
    bool IsSynchronised() const { return m_synchronised != 0; }
    u16 GetOwnInitialSequence() const { return m_ownInitialSequence; }
    u16 GetNextSequence() const { return m_nextSequence; }
    const RudpReceiveWindow_s& GetWindow() const { return m_window; }
    u16 GetPeerInitialSequence() const { return m_peerInitialSequence; }
    i32 GetSendQueueSize() const { return m_sendQueue.Size(); }
    i32 GetReceivedAckCount() const { return m_receivedAcks.Size(); }

private:
    void ReleaseQueues();
    // A handshake that disagrees with the synchronised numbers.
    void HandleRestartClaim(u16 sender, u16 receiver);
    // A reliable packet beyond the base's successor arrived while that one is
    // missing: fails the connection when the gap has stood too long.
    void NoteGap();

    i32 m_synchronised = 0;
    u16 m_ownInitialSequence = 0;
    u16 m_peerInitialSequence = 0;
    u32 m_lastHandshakeTick = 0;
    u8 m_answerPending = 0;
    RudpLinkStats_s m_link;
    Array<P2PMessageBufferRef> m_sendQueue;
    Array<P2PMessageBufferRef> m_receivedUnreliable;
    u16 m_nextSequence = 0;
    RudpReceiveWindow_s m_window;
    // Both hold each sequence number once: a flood of packets (or of
    // acknowledgements) for the same numbers coalesces.
    RudpSequenceList_c m_pendingAcks;
    RudpSequenceList_c m_receivedAcks;
    // The peer's restart, claimed by handshakes that disagree (ticks; 0: none).
    u32 m_restartRoundStart = 0;
    u8 m_restartRoundSpoiled = 0;
    u8 m_restartAnswerPending = 0;
    // When the missing packet after the base was first missed (0: none).
    u32 m_gapSince = 0;
    std::atomic<float> m_publishedRoundTrip{0.0f};
    std::atomic<float> m_publishedRate{0.0f};
};

}  // namespace orm
