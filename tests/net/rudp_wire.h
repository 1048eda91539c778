// Two reliable platforms joined by a simulated wire, on an injected clock, so
// that seconds of traffic run in milliseconds and every datagram can be
// dropped, delayed, repeated or forged by the test.
#pragma once
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "engine/net/net_clock.h"
#include "engine/net/p2p_message.h"
#include "engine/net/rudp_platform.h"

namespace rudptest {

inline u32 g_now = 100000;
inline u32 Ticks() { return g_now; }
inline void Sleep(u32 us) { g_now += us / 1000; }

// Installs the test clock for the scope.
struct FakeClock {
    FakeClock() {
        g_now = 100000;
        orm::SetNetClockForTests(&Ticks, &Sleep);
    }
    ~FakeClock() { orm::SetNetClockForTests(nullptr, nullptr); }
};

using Datagram = std::vector<u8>;

class FixedSignalling final : public orm::SignalingSystem_c {
public:
    i32 state = orm::kSessionConnected;
    i32 GetSessionState(const orm::NetUserId_s&, u32*, u16*) override { return state; }
    void CloseSession(const orm::NetUserId_s&) override {}
    void ForgetFailedSession(const orm::NetUserId_s&) override {}
};

class WirePlatform final : public orm::OrmRudpPlatform_c {
public:
    std::vector<Datagram> outbox;
    std::deque<Datagram> inbox;
    FixedSignalling signalling;

    void Update(float seconds) override {
        UpdateConnectionStates(seconds, false);
        while (!inbox.empty()) {
            Datagram d = std::move(inbox.front());
            inbox.pop_front();
            if (!m_connections.IsEmpty()) HandleDatagram(m_connections[0], d.data(), static_cast<i32>(d.size()));
        }
        Flush();
    }
    void RemoveConnection(orm::P2PConnection_c* c) override { Unlist(c); }
    orm::SignalingSystem_c* GetSignallingSystem() override { return &signalling; }
    void SendRaw(orm::P2PConnection_c*, const void* bytes, i32 length) override {
        const u8* b = static_cast<const u8*>(bytes);
        outbox.emplace_back(b, b + length);
    }
    orm::OrmRudpConnection_c* Connection() { return m_connections.IsEmpty() ? nullptr : m_connections[0]; }
};

// A reliable message of the given total length: id, then a counter pattern.
inline orm::P2PMessageBufferRef MakeMessage(u32 id, u32 length, u32 seed, u32 kind = orm::kP2PKindReliable) {
    std::vector<u8> bytes(length);
    const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(id, kind, length);
    std::memcpy(bytes.data(), &h, sizeof(h));
    for (u32 i = 8; i < length; ++i) bytes[i] = static_cast<u8>(seed * 31 + i * 7);
    return orm::P2PMessageBuffer_c::FromBytes(bytes.data(), length);
}

// The packets of a datagram: {header in host order, offset}.
inline std::vector<std::pair<orm::P2PMessageHeader_s, size_t>> Packets(const Datagram& d) {
    std::vector<std::pair<orm::P2PMessageHeader_s, size_t>> out;
    for (size_t at = 0; at + 8 <= d.size();) {
        const orm::P2PMessageHeader_s h = orm::ReadWireHeader(d.data() + at);
        if (h.GetLength() < 8 || at + h.GetLength() > d.size()) break;
        out.emplace_back(h, at);
        at += h.GetLength();
    }
    return out;
}

// Platforms A and B, one connection each (to the other's id), connected.
struct Wire {
    WirePlatform a, b;
    orm::OrmRudpConnection_c* ca;
    orm::OrmRudpConnection_c* cb;
    // Decides each datagram's fate on the way: return copies to deliver (0 drops).
    std::function<int(const Datagram&, bool fromA)> filter;
    std::vector<orm::P2PMessageBufferRef> gotA, gotB;
    // Held back by the filter, delivered at the start of the next tick (so the
    // datagrams of that tick overtake none of them, those of the tick after do).
    std::vector<std::pair<Datagram, bool>> late;

    Wire(const orm::NetUserId_s& idA, const orm::NetUserId_s& idB) {
        ca = static_cast<orm::OrmRudpConnection_c*>(a.CreateConnection(idB));
        cb = static_cast<orm::OrmRudpConnection_c*>(b.CreateConnection(idA));
        ca->SetState(orm::kP2PStateConnecting);
        cb->SetState(orm::kP2PStateConnecting);
    }

    void Carry(WirePlatform& from, WirePlatform& to, bool fromA) {
        for (Datagram& d : from.outbox) {
            const int copies = filter ? filter(d, fromA) : 1;
            for (int i = 0; i < copies; ++i) to.inbox.push_back(d);
        }
        from.outbox.clear();
    }

    void Collect() {
        orm::Array<orm::P2PMessagePair_s> list;
        a.CollectReceived(list);
        for (auto& p : list) gotA.push_back(p.buffer);
        list.Clear();
        b.CollectReceived(list);
        for (auto& p : list) gotB.push_back(p.buffer);
    }

    // One 8 ms network tick on both sides.
    void Tick(u32 ms = 8) {
        for (auto& [d, fromA] : late) (fromA ? b : a).inbox.push_back(std::move(d));
        late.clear();
        g_now += ms;
        a.Update(ms / 1000.0f);
        Carry(a, b, true);
        b.Update(ms / 1000.0f);
        Carry(b, a, false);
        Collect();
    }

    void Run(int ticks) {
        for (int i = 0; i < ticks; ++i) Tick();
    }

    bool RunUntil(const std::function<bool()>& done, int maxTicks) {
        for (int i = 0; i < maxTicks; ++i) {
            if (done()) return true;
            Tick();
        }
        return done();
    }

    bool Synchronised() { return ca->IsSynchronised() && cb->IsSynchronised(); }
};

}  // namespace rudptest
