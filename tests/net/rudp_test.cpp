// The reliable connection over a simulated wire: handshake, fragments, order,
// duplicates, sequence wrap, the receive window, acknowledgement lists and
// pacing, and what a stranger who forges the peer's datagrams can and cannot do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>

#include "engine/net/rudp_sequence_memory.h"
#include "tests/net/rudp_wire.h"

namespace {

using orm::NetUserId_s;
using orm::P2PMessageBufferRef;
using rudptest::Wire;

NetUserId_s Id(const std::string& name) { return NetUserId_s::FromText(name.c_str()); }

void Send(orm::OrmRudpPlatform_c& from, orm::OrmRudpConnection_c* c, const P2PMessageBufferRef& m) {
    from.SendMessage(orm::P2PConnectionRef(c), m);
}

bool SameBytes(const P2PMessageBufferRef& a, const P2PMessageBufferRef& b) {
    return a->GetLength() == b->GetLength() && std::memcmp(a->GetBytes() + 8, b->GetBytes() + 8, a->GetLength() - 8) == 0 &&
           a->GetHeader().id == b->GetHeader().id;
}

TEST(Rudp, HandshakeThenMessagesBothWaysInOrder) {
    rudptest::FakeClock clock;
    Wire w(Id("hs-a"), Id("hs-b"));
    ASSERT_TRUE(w.RunUntil([&] { return w.Synchronised(); }, 500));
    std::vector<P2PMessageBufferRef> sent;
    for (u32 i = 0; i < 20; ++i) {
        // A queued packet carries its connection's own sequence number: each
        // connection gets a copy of its own.
        sent.push_back(rudptest::MakeMessage(0x1000 + i, 8 + i * 50, i));
        Send(w.a, w.ca, rudptest::MakeMessage(0x1000 + i, 8 + i * 50, i));
        Send(w.b, w.cb, rudptest::MakeMessage(0x1000 + i, 8 + i * 50, i));
    }
    ASSERT_TRUE(w.RunUntil([&] { return w.gotA.size() == 20 && w.gotB.size() == 20; }, 2000));
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_TRUE(SameBytes(w.gotB[i], sent[i])) << i;
        EXPECT_TRUE(SameBytes(w.gotA[i], sent[i])) << i;
    }
    w.Run(200);
    EXPECT_EQ(w.ca->GetSendQueueSize(), 0);  // everything acknowledged
}

TEST(Rudp, MessagesUpTo1100BytesGoWholeLargerOnesAsFragments) {
    rudptest::FakeClock clock;
    Wire w(Id("frag-a"), Id("frag-b"));
    ASSERT_TRUE(w.RunUntil([&] { return w.Synchronised(); }, 500));
    w.ca->Enqueue(rudptest::MakeMessage(0xABCD, 1100, 1));
    EXPECT_EQ(w.ca->GetSendQueueSize(), 1);
    const P2PMessageBufferRef big = rudptest::MakeMessage(0xABCE, 1101, 2);
    w.ca->Enqueue(big);
    ASSERT_EQ(w.ca->GetSendQueueSize(), 3);
    // The fragments on the wire: 1,092 payload bytes under the fragment id, then
    // the last byte under the message's own id.
    std::map<u16, std::pair<u32, u32>> bySequence;  // the pieces as sent: id, payload size
    w.filter = [&](const rudptest::Datagram& d, bool fromA) {
        if (fromA)
            for (auto& [h, at] : rudptest::Packets(d))
                if (h.GetKind() == orm::kP2PKindReliable && h.id != 0xABCD)
                    bySequence[h.sequence] = {h.id, h.GetLength() - 8};
        return 1;
    };
    ASSERT_TRUE(w.RunUntil([&] { return w.gotB.size() == 2; }, 2000));
    std::vector<std::pair<u32, u32>> pieces;
    for (auto& [sequence, piece] : bySequence) pieces.push_back(piece);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], std::make_pair(orm::kP2PIdFragment, 1092u));
    EXPECT_EQ(pieces[1], std::make_pair(0xABCEu, 1u));
    EXPECT_EQ(w.gotB[0]->GetLength(), 1100u);
    EXPECT_TRUE(SameBytes(w.gotB[1], big));
}

TEST(Rudp, OutOfOrderFragmentsAndDuplicatesDeliverOnceInOrder) {
    rudptest::FakeClock clock;
    Wire w(Id("ooo-a"), Id("ooo-b"));
    ASSERT_TRUE(w.RunUntil([&] { return w.Synchronised(); }, 500));
    const P2PMessageBufferRef big = rudptest::MakeMessage(0x77, 3000, 5);  // three fragments
    const P2PMessageBufferRef small = rudptest::MakeMessage(0x78, 40, 6);
    const u16 first = static_cast<u16>(w.ca->GetNextSequence() + 1);
    // Hold A's datagrams until each of the four packets has left once.
    std::vector<rudptest::Datagram> held;
    std::set<u16> seen;
    w.filter = [&](const rudptest::Datagram& d, bool fromA) {
        if (!fromA) return 1;
        for (auto& [h, at] : rudptest::Packets(d))
            if (h.GetKind() == orm::kP2PKindReliable && seen.insert(h.sequence).second) held.push_back(d);
        return 0;
    };
    Send(w.a, w.ca, big);
    Send(w.a, w.ca, small);
    ASSERT_TRUE(w.RunUntil([&] { return seen.size() == 4; }, 500));
    w.filter = [](const rudptest::Datagram&, bool fromA) { return fromA ? 0 : 1; };
    // Everything but the first piece, last first and twice each: nothing yet.
    std::vector<rudptest::Datagram> firstPiece;
    for (size_t i = held.size(); i-- > 0;) {
        bool hasFirst = false;
        for (auto& [h, at] : rudptest::Packets(held[i])) hasFirst |= h.sequence == first;
        if (hasFirst) {
            firstPiece.push_back(held[i]);
            continue;
        }
        w.b.inbox.push_back(held[i]);
        w.b.inbox.push_back(held[i]);
        w.Tick();
    }
    EXPECT_TRUE(w.gotB.empty());
    ASSERT_FALSE(firstPiece.empty());
    for (int copy = 0; copy < 2; ++copy) w.b.inbox.push_back(firstPiece[0]);
    w.Tick();
    ASSERT_EQ(w.gotB.size(), 2u);
    EXPECT_TRUE(SameBytes(w.gotB[0], big));
    EXPECT_TRUE(SameBytes(w.gotB[1], small));
    w.filter = nullptr;
    w.Run(300);  // A's resends are duplicates now: acknowledged, not delivered
    EXPECT_EQ(w.gotB.size(), 2u);
    EXPECT_EQ(w.ca->GetSendQueueSize(), 0);
}

TEST(Rudp, LossReorderAndDuplicationLoseNothing) {
    rudptest::FakeClock clock;
    Wire w(Id("soak-a"), Id("soak-b"));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    w.filter = [&](const rudptest::Datagram& d, bool fromA) {
        if (u(random) < 0.1) return 0;
        if (u(random) < 0.25) {
            w.late.emplace_back(d, fromA);  // arrives a tick later, after newer ones
            return 0;
        }
        return u(random) < 0.02 ? 2 : 1;
    };
    ASSERT_TRUE(w.RunUntil([&] { return w.Synchronised(); }, 2000));
    std::vector<P2PMessageBufferRef> sent;
    std::uniform_real_distribution<double> logSize(0.0, std::log(8191.0));
    const u32 fixed[] = {9, 1100, 1101, 8191, 1100 + 1092};
    for (u32 i = 0; i < 300; ++i) {
        const u32 size = i < 5 ? fixed[i] : std::clamp<u32>(static_cast<u32>(std::exp(logSize(random))), 9, 8191);
        sent.push_back(rudptest::MakeMessage(0x5000 + i, size, i));
        Send(w.a, w.ca, sent.back());
        if (i % 3 == 0) Send(w.a, w.ca, rudptest::MakeMessage(0x9000 + i, 30, i, orm::kP2PKindUnreliable));
    }
    auto reliable = [&] {
        size_t n = 0;
        for (auto& m : w.gotB) n += m->GetHeader().id < 0x9000;
        return n;
    };
    ASSERT_TRUE(w.RunUntil([&] { return reliable() == sent.size(); }, 100000)) << reliable();
    size_t next = 0, unreliable = 0;
    for (auto& m : w.gotB) {
        if (m->GetHeader().id >= 0x9000) {
            ++unreliable;
            continue;
        }
        ASSERT_TRUE(SameBytes(m, sent[next])) << next;
        ++next;
    }
    EXPECT_LE(unreliable, 100u);  // at most once each
}

TEST(Rudp, SequenceNumbersWrapAndANewConnectionContinuesThem) {
    rudptest::FakeClock clock;
    const NetUserId_s a = Id("wrap-a"), b = Id("wrap-b");
    orm::StoreRudpSequence(b, 65530);  // A's numbering towards B
    {
        Wire w(a, b);
        EXPECT_EQ(w.ca->GetOwnInitialSequence(), 65530);
        ASSERT_TRUE(w.RunUntil([&] { return w.Synchronised(); }, 500));
        for (u32 i = 0; i < 12; ++i) Send(w.a, w.ca, rudptest::MakeMessage(0x300 + i, 20, i));
        ASSERT_TRUE(w.RunUntil([&] { return w.gotB.size() == 12; }, 2000));
        for (u32 i = 0; i < 12; ++i) EXPECT_EQ(w.gotB[i]->GetHeader().id, 0x300 + i);
        EXPECT_EQ(w.ca->GetNextSequence(), 6);  // 65530 + 12, past the wrap
    }
    Wire again(a, b);
    EXPECT_EQ(again.ca->GetOwnInitialSequence(), 6);  // not 1 again
}

// Feeds packets straight to a synchronised connection.
int g_receivers = 0;

struct Receiver {
    int number = ++g_receivers;
    Wire w{Id("rx-a" + std::to_string(number)), Id("rx-b" + std::to_string(number))};
    u16 base = 0;
    bool Sync() {
        if (!w.RunUntil([&] { return w.Synchronised(); }, 500)) return false;
        base = w.cb->GetWindow().base;
        return true;
    }
    void Feed(u16 sequence, u32 id, u32 payload) {
        std::vector<u8> p(8 + payload, 0xEE);
        orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(id, orm::kP2PKindReliable, 8 + payload);
        h.sequence = sequence;
        std::memcpy(p.data(), &h, 8);
        w.cb->HandlePacket(reinterpret_cast<const orm::P2PMessageHeader_s*>(p.data()));
    }
    size_t Pop() {
        orm::Array<P2PMessageBufferRef> out;
        w.cb->PopMessages(out);
        return static_cast<size_t>(out.Size());
    }
};

// A connection holds kRudpReceiveWindow packets ahead of the base: one further
// ahead is neither taken nor acknowledged (its sender sends it again), however
// far it is, and costs the connection nothing.
TEST(Rudp, PacketsBeyondTheWindowWaitForTheirResend) {
    rudptest::FakeClock clock;
    Receiver r;
    ASSERT_TRUE(r.Sync());
    orm::RudpSequenceList_c& pending = r.w.cb->GetPendingAcks();
    r.Feed(static_cast<u16>(r.base + orm::kRudpReceiveWindow), 0x10, 4);  // the last the window holds
    r.Feed(static_cast<u16>(r.base + 1), 0x10, 4);  // held in the slot base + 1 + window would take
    EXPECT_EQ(pending.Size(), 2);
    for (u32 ahead : {orm::kRudpReceiveWindow + 1, 10000u, 32767u}) r.Feed(static_cast<u16>(r.base + ahead), 0x10, 4);
    EXPECT_EQ(pending.Size(), 2);
    EXPECT_EQ(r.w.cb->GetWindow().held, 2);
    EXPECT_EQ(r.w.cb->GetState(), orm::kP2PStateConnected);
    // Filled from the base, everything up to the held one comes out in order.
    for (u32 i = 2; i < orm::kRudpReceiveWindow; ++i) r.Feed(static_cast<u16>(r.base + i), 0x10, 4);
    EXPECT_EQ(r.Pop(), static_cast<size_t>(orm::kRudpReceiveWindow));
    EXPECT_EQ(r.w.cb->GetWindow().held, 0);
}

// A sender does not run further ahead of what is acknowledged than the
// peer's window reaches: while its first packet is lost again and again, the
// packets after it stop at the window's end, and in the end all arrive.
TEST(Rudp, ASenderKeepsWithinThePeersWindow) {
    rudptest::FakeClock clock;
    Wire w(Id("win-a"), Id("win-b"));
    ASSERT_TRUE(w.RunUntil([&] { return w.Synchronised(); }, 500));
    const u16 first = static_cast<u16>(w.ca->GetNextSequence() + 1);
    const u32 total = orm::kRudpReceiveWindow + 2000;
    u32 furthest = 0;  // the furthest packet sent before the first arrived
    int losses = 0;
    w.filter = [&](const rudptest::Datagram& d, bool fromA) {
        if (!fromA) return 1;
        bool holdsFirst = false;
        for (auto& [h, at] : rudptest::Packets(d)) {
            if (h.GetKind() != orm::kP2PKindReliable) continue;
            if (w.gotB.empty()) furthest = std::max<u32>(furthest, static_cast<u16>(h.sequence - first));
            holdsFirst |= h.sequence == first;
        }
        if (holdsFirst && losses < 6) {
            ++losses;
            return 0;
        }
        return 1;
    };
    for (u32 i = 0; i < total; ++i) Send(w.a, w.ca, rudptest::MakeMessage(0x4000, 9, i));
    ASSERT_TRUE(w.RunUntil([&] { return w.gotB.size() == total; }, 20000)) << w.gotB.size();
    EXPECT_EQ(losses, 6);
    EXPECT_EQ(furthest, orm::kRudpReceiveWindow - 1);
    EXPECT_EQ(w.cb->GetState(), orm::kP2PStateConnected);
}

// A sender's copies of a packet are the same bytes: a packet that comes again
// under a number already taken (held, or delivered) with other bytes shows a
// forgery in the stream, and the connection fails; the same bytes again are
// only acknowledged again.
TEST(Rudp, APacketAgainWithOtherBytesFailsTheConnection) {
    struct Case {
        const char* name;
        bool delivered;   // the first copy was delivered before the second came
        u32 secondId;     // the second copy's id (0x10 as the first)
        bool fails;
    };
    const Case cases[] = {{"held, same bytes", false, 0x10, false},
                          {"held, other bytes", false, 0x11, true},
                          {"delivered, same bytes", true, 0x10, false},
                          {"delivered, other bytes", true, 0x11, true}};
    for (const Case& c : cases) {
        rudptest::FakeClock clock;
        Receiver r;
        ASSERT_TRUE(r.Sync());
        r.Feed(static_cast<u16>(r.base + 2), 0x10, 4);
        if (c.delivered) {
            r.Feed(static_cast<u16>(r.base + 1), 0x10, 4);
            ASSERT_EQ(r.Pop(), 2u) << c.name;
        }
        r.Feed(static_cast<u16>(r.base + 2), c.secondId, 4);
        EXPECT_EQ(r.w.cb->GetState() == orm::kP2PStateFailed, c.fails) << c.name;
    }
}

TEST(Rudp, AFragmentChainLongerThanAMessageFailsAndDeliversNothing) {
    rudptest::FakeClock clock;
    Receiver r;
    ASSERT_TRUE(r.Sync());
    for (u16 i = 1; i <= 8; ++i) r.Feed(static_cast<u16>(r.base + i), orm::kP2PIdFragment, 1092);
    r.Feed(static_cast<u16>(r.base + 9), 0x44, 10);  // nine pieces: 8,746 bytes
    EXPECT_EQ(r.Pop(), 0u);
    EXPECT_EQ(r.w.cb->GetState(), orm::kP2PStateFailed);

    Receiver ok;  // eight pieces of the largest message pass
    ASSERT_TRUE(ok.Sync());
    for (u16 i = 1; i <= 7; ++i) ok.Feed(static_cast<u16>(ok.base + i), orm::kP2PIdFragment, 1092);
    ok.Feed(static_cast<u16>(ok.base + 8), 0x44, 8183 - 7 * 1092);
    EXPECT_EQ(ok.Pop(), 1u);
    EXPECT_EQ(ok.w.cb->GetState(), orm::kP2PStateConnected);
}

// Fresh connections start at numbers an outsider cannot foresee, and never at
// 0 (which the handshake uses for "not known yet").
TEST(Rudp, FreshConnectionsStartAtUnforeseeableNumbers) {
    std::set<u16> starts;
    for (int i = 0; i < 8; ++i) {
        orm::OrmRudpConnection_c c(Id("fresh-" + std::to_string(i)));
        EXPECT_NE(c.GetOwnInitialSequence(), 0);
        starts.insert(c.GetOwnInitialSequence());
    }
    EXPECT_GE(starts.size(), 7u);  // eight draws of 65,535
}

u8 g_handshake[16];

const orm::P2PMessageHeader_s* Handshake(u16 sender, u16 receiver, u8 answer = 0) {
    const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(orm::kP2PIdHandshake, orm::kP2PKindUnreliable, 16);
    std::memset(g_handshake, 0, sizeof(g_handshake));
    std::memcpy(g_handshake, &h, 8);
    g_handshake[8] = answer;
    std::memcpy(g_handshake + 10, &sender, 2);
    std::memcpy(g_handshake + 12, &receiver, 2);
    return reinterpret_cast<const orm::P2PMessageHeader_s*>(g_handshake);
}

// Handshakes that disagree with a synchronised connection, sent by a stranger
// from the peer's address, while the peer keeps talking: none ends the
// connection, none holds its traffic back, and what flows on arrives whole.
TEST(Rudp, ForgedHandshakesLeaveALiveConnectionAlone) {
    rudptest::FakeClock clock;
    Wire w(Id("forge-a"), Id("forge-b"));
    ASSERT_TRUE(w.RunUntil([&] { return w.Synchronised(); }, 500));
    std::mt19937 random(11);
    const u16 own = w.ca->GetOwnInitialSequence();
    u32 sent = 0;
    for (int tick = 0; tick < 1500; ++tick) {  // 12 s
        if (tick % 2 == 0) {
            Send(w.a, w.ca, rudptest::MakeMessage(0x6000, 60, sent));
            Send(w.b, w.cb, rudptest::MakeMessage(0x6000, 60, sent++));
        }
        // Every kind of claim: unknown numbers, guesses, and (as if overheard)
        // A's own number with a new one of B's.
        const u16 claims[] = {static_cast<u16>(random()), 0, own};
        w.ca->HandlePacket(Handshake(static_cast<u16>(random() | 1), claims[tick % 3], static_cast<u8>(tick & 1)));
        w.Tick();
        ASSERT_EQ(w.ca->GetState(), orm::kP2PStateConnected) << "tick " << tick;
    }
    ASSERT_TRUE(w.RunUntil([&] { return w.gotA.size() == sent && w.gotB.size() == sent; }, 100));
    EXPECT_EQ(w.cb->GetState(), orm::kP2PStateConnected);
}

// A peer that really restarts (a new connection, new numbers, nothing
// remembered) is recognised: its handshake gets this side's number back, and
// its next one, naming it, ends the old connection once that has gone quiet.
// Returns the milliseconds from the restart to the old connection's failure.
u32 RestartRecognisedAfter(bool quietPeerTraffic) {
    rudptest::FakeClock clock;
    const NetUserId_s idA = Id("restart-a"), idB = Id("restart-b");
    Wire w(idA, idB);
    if (!w.RunUntil([&] { return w.Synchronised(); }, 500)) return 0;
    for (u32 i = 0; i < 5; ++i) Send(w.a, w.ca, rudptest::MakeMessage(0x6100, 30, i));
    w.Run(50);
    // B's process starts again: its old connection is gone without a word.
    w.b.RemoveConnection(w.cb);
    orm::StoreRudpSequence(idA, 0);  // a new process remembers nothing
    w.cb = static_cast<orm::OrmRudpConnection_c*>(w.b.CreateConnection(idA));
    w.cb->SetState(orm::kP2PStateConnecting);
    const u32 start = rudptest::g_now;
    for (int tick = 0; tick < 2000 && w.ca->GetState() == orm::kP2PStateConnected; ++tick) {
        if (!quietPeerTraffic && tick % 4 == 0) Send(w.a, w.ca, rudptest::MakeMessage(0x6101, 30, tick));
        w.Tick();
    }
    return w.ca->GetState() == orm::kP2PStateFailed ? rudptest::g_now - start : 0;
}

TEST(Rudp, ARealRestartIsRecognisedWithinTwoSeconds) {
    for (bool idle : {true, false}) {
        const u32 took = RestartRecognisedAfter(idle);
        EXPECT_GE(took, orm::kRudpRestartQuietMs) << (idle ? "idle" : "sending");
        EXPECT_LE(took, 2100u) << (idle ? "idle" : "sending");
        std::printf("restart recognised after %u ms (%s)\n", took, idle ? "idle" : "sending");
    }
}

// The peer's restart must be shown by one who knows this side's number: a
// round of claims with a wrong guess in it proves nothing, nor does a right
// one before the old connection has been quiet for a while.
TEST(Rudp, AClaimedRestartNeedsTheRightNumberAfterAQuietSpell) {
    struct Case {
        const char* name;
        bool guessFirst;
        u32 proofAfterMs;
        bool restarts;
    };
    const Case cases[] = {{"proof after the quiet spell", false, orm::kRudpRestartQuietMs + 8, true},
                          {"proof too soon", false, 100, false},
                          {"a wrong guess first", true, orm::kRudpRestartQuietMs + 8, false}};
    for (const Case& c : cases) {
        rudptest::FakeClock clock;
        Receiver r;
        ASSERT_TRUE(r.Sync());
        orm::OrmRudpConnection_c* cb = r.w.cb;
        const u16 own = cb->GetOwnInitialSequence(), fresh = static_cast<u16>(cb->GetPeerInitialSequence() + 77);
        cb->HandlePacket(Handshake(fresh, c.guessFirst ? static_cast<u16>(own + 1) : 0));
        rudptest::g_now += c.proofAfterMs;
        cb->HandlePacket(Handshake(fresh, own));
        EXPECT_EQ(cb->GetState() == orm::kP2PStateFailed, c.restarts) << c.name;
    }
}

TEST(Rudp, SixHundredAcknowledgementsGoAs546ThenTheRest) {
    rudptest::FakeClock clock;
    Receiver r;
    ASSERT_TRUE(r.Sync());
    for (u16 i = 1; i <= 600; ++i) r.Feed(static_cast<u16>(r.base + i), 0x20, 1);
    r.w.b.outbox.clear();
    std::vector<u32> ackCounts;
    for (int tick = 0; tick < 2; ++tick) {
        rudptest::g_now += 8;
        r.w.b.Update(0.008f);
        for (auto& d : r.w.b.outbox)
            for (auto& [h, at] : rudptest::Packets(d))
                if (h.GetKind() == orm::kP2PKindAckList) ackCounts.push_back((h.GetLength() - 8) / 2);
        r.w.b.outbox.clear();
    }
    EXPECT_EQ(ackCounts, (std::vector<u32>{546, 54}));
}

// A flood of packets asking for acknowledgements (old, duplicate, new) and of
// acknowledgement lists coalesces: each sequence number waits at most once, so
// neither list outgrows the 65,536 numbers there are. A flood of unreliable
// messages keeps what one tick may hold.
TEST(Rudp, FloodsOfPacketsAndAcknowledgementsCoalesce) {
    rudptest::FakeClock clock;
    Receiver r;
    ASSERT_TRUE(r.Sync());
    r.Feed(static_cast<u16>(r.base + 1), 0x20, 1);
    for (int round = 0; round < 40; ++round)
        for (u32 back = 0; back < 30000; back += 7) r.Feed(static_cast<u16>(r.base - back), 0x20, 1);  // old
    r.Feed(static_cast<u16>(r.base + 1), 0x20, 1);  // a duplicate of the new one
    orm::RudpSequenceList_c& pending = r.w.cb->GetPendingAcks();
    EXPECT_EQ(pending.Size(), 1 + 30000 / 7 + 1);
    EXPECT_EQ(pending.Values()[0], static_cast<u16>(r.base + 1));  // arrival order kept
    EXPECT_EQ(r.Pop(), 1u);

    // Acknowledgement lists naming every number many times over.
    std::vector<u8> acks(8 + 2 * 546);
    const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(orm::kP2PIdAckPacket, orm::kP2PKindAckList, 8 + 2 * 546);
    std::memcpy(acks.data(), &h, 8);
    for (u32 round = 0; round < 300; ++round) {
        for (u32 i = 0; i < 546; ++i) {
            const u16 q = static_cast<u16>(round * 546 + i);
            std::memcpy(acks.data() + 8 + 2 * i, &q, 2);
        }
        r.w.cb->HandlePacket(reinterpret_cast<const orm::P2PMessageHeader_s*>(acks.data()));
    }
    EXPECT_EQ(r.w.cb->GetReceivedAckCount(), 65536);
    // Sent in the next ticks: the pending list drains, whole, then refills only
    // with what arrives anew.
    for (int tick = 0; tick < 20 && pending.Size() > 0; ++tick) {
        rudptest::g_now += 8;
        r.w.b.Update(0.008f);
    }
    EXPECT_EQ(pending.Size(), 0);
    r.Feed(static_cast<u16>(r.base - 3), 0x20, 1);
    EXPECT_EQ(pending.Size(), 1);

    // Unreliable messages beyond what a tick holds are dropped, as they may be.
    u8 unreliable[8];
    const orm::P2PMessageHeader_s u = orm::P2PMessageHeader_s::Make(0x30, orm::kP2PKindUnreliable, 8);
    std::memcpy(unreliable, &u, 8);
    for (int i = 0; i < 3000; ++i) r.w.cb->HandlePacket(reinterpret_cast<const orm::P2PMessageHeader_s*>(unreliable));
    EXPECT_EQ(r.Pop(), static_cast<size_t>(orm::kRudpMaxUnreliableHeld));
    r.w.cb->HandlePacket(reinterpret_cast<const orm::P2PMessageHeader_s*>(unreliable));
    EXPECT_EQ(r.Pop(), 1u);
    EXPECT_EQ(r.w.cb->GetState(), orm::kP2PStateConnected);
}

TEST(Rudp, AnIdleLinkFallsToTheRateFloorYetLets1100BytesOut) {
    rudptest::FakeClock clock;
    Wire w(Id("floor-a"), Id("floor-b"));
    ASSERT_TRUE(w.RunUntil([&] { return w.Synchronised(); }, 500));
    w.Run(1000);
    const orm::RudpLinkStats_s& link = w.ca->GetLink();
    EXPECT_NEAR(link.sendRate, 51200.0f * 0.008f, 0.01f);
    EXPECT_EQ(link.sendBudget, 1100);
    Send(w.a, w.ca, rudptest::MakeMessage(0x66, 1100, 3));
    ASSERT_TRUE(w.RunUntil([&] { return w.gotB.size() == 1; }, 20));
}

TEST(Rudp, ASilentLinkTimesOutAfterEightSeconds) {
    rudptest::FakeClock clock;
    Wire w(Id("silent-a"), Id("silent-b"));
    ASSERT_TRUE(w.RunUntil([&] { return w.Synchronised(); }, 500));
    w.filter = [](const rudptest::Datagram&, bool fromA) { return fromA ? 1 : 0; };  // B goes quiet
    const u32 start = rudptest::g_now;
    ASSERT_TRUE(w.RunUntil([&] { return w.ca->GetState() == orm::kP2PStateFailed; }, 2000));
    const u32 took = rudptest::g_now - start;
    EXPECT_GE(took, 6000u);  // 8 s after the last pong, which came up to 2 s before
    EXPECT_LE(took, 8100u);
}

}  // namespace
