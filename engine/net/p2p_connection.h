// The connection to one remote peer over one transport, counted with a locked
// count: the platform's list and the manager's list hold one reference each,
// every other holder its own, so a count of 2 means nobody else uses it.
#pragma once
#include <atomic>

#include "engine/core/ref_countable.h"
#include "engine/core/types.h"
#include "engine/net/counted_ptr.h"
#include "engine/net/net_user_id.h"

namespace orm {

enum P2PConnectionState_e : i32 {
    kP2PStateNew = 0,
    kP2PStateConnecting = 1,
    kP2PStateConnected = 2,
    kP2PStateFailed = 3,   // given up; the manager removes it at its next update
    kP2PStateClosed = 4,   // removed from its platform; holders should drop it
    kP2PStateLocal = 5,    // usable without a handshake (the loopback)
};

class P2PConnection_c : public AtomicRefCountable_c {
public:
    explicit P2PConnection_c(const NetUserId_s& peer) : m_peerId(peer) {}

    virtual void SetState(i32 state) {
        if (state == kP2PStateFailed) m_failed.store(true, std::memory_order_relaxed);
        m_state.store(state, std::memory_order_relaxed);
    }
    // Bytes the connection may send in the current network tick.
    virtual i32 GetSendBudget() { return 0; }
    // Smoothed round trip in milliseconds.
    virtual float GetRoundTripTime() { return 0.0f; }

    // Deletes the connection at the last reference; true then.
    bool ReleaseAndTest() { return Release(); }

    i32 GetState() const { return m_state.load(std::memory_order_relaxed); }
    // Connected (2) or local (5): carries traffic.
    bool IsUsable() const {
        const i32 state = GetState();
        return state == kP2PStateConnected || state == kP2PStateLocal;
    }
    // Whether the link ever failed (state 3), even once it has been removed:
    // the peer was lost, it did not leave.
    bool HasFailed() const { return m_failed.load(std::memory_order_relaxed); }
    const NetUserId_s& GetPeerId() const { return m_peerId; }
    // The UDP transport's peer address and port, host byte order (0 otherwise).
    u32 GetAddress() const { return m_address; }
    u16 GetPort() const { return m_port; }
    void SetAddress(u32 address, u16 port) {
        m_address = address;
        m_port = port;
    }

protected:
    // Changed on the network thread, read on the main thread.
    std::atomic<i32> m_state{kP2PStateNew};
    std::atomic<bool> m_failed{false};
    NetUserId_s m_peerId;
    u32 m_address = 0;
    u16 m_port = 0;
};

using P2PConnectionRef = CountedPtr<P2PConnection_c>;

}  // namespace orm
