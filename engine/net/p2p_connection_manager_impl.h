// The connection manager's implementation: the platforms, the connection list
// and the three lists the network thread shares with the main thread, each
// under its own lock (connection list; outgoing; incoming, always taken inside
// the connection-list lock when both are held).
#pragma once
#include <atomic>

#include "engine/core/array.h"
#include "engine/core/critical_section.h"
#include "engine/core/thread.h"
#include "engine/net/p2p_connection_manager.h"
#include "engine/net/p2p_platform.h"

namespace orm {

class LoopbackPlatform_c;

class P2PConnectionManagerImpl_c final : public P2PConnectionManager_c {
public:
    static constexpr u32 kThreadStackSize = 66880;
    static constexpr u32 kTickMicroseconds = 8000;

    // Without the thread, NetworkTick runs the thread's pass on the caller
    // (tests step it by hand).
    P2PConnectionManagerImpl_c(const NetUserId_s& localId, bool startThread);
    ~P2PConnectionManagerImpl_c() override;

    P2PConnectionRef GetConnection(const NetUserId_s& peer) override;
    void QueueMessage(P2PConnectionRef connection, const P2PMessageHeader_s* message) override;
    void SendBigData(P2PConnectionRef connection, u32 id, u32 value, const void* data, u32 size, bool copy) override;
    SignalingSystem_c* GetSignallingSystem(const NetUserId_s& peer) override;
    void Update(float seconds) override;
    const NetUserId_s& GetLocalId() const override { return m_localId; }
    const char* GetListenError() const override;

    // One pass of the network thread with the given elapsed seconds.
    void NetworkTick(float seconds);
    P2PPlatform_c* ChoosePlatform(const NetUserId_s& peer) const;
    P2PPlatform_c* GetSteamPlatform() const { return m_steam; }
    P2PPlatform_c* GetUdpPlatform() const { return m_udp; }
    LoopbackPlatform_c* GetLoopbackPlatform() const { return m_loopback; }
    i32 GetConnectionCount() const { return m_connections.Size(); }

private:
    static u32 ThreadEntry(void* argument);
    void RemoveConnection(P2PConnection_c* connection);

    CriticalSection_c m_listLock;
    NetUserId_s m_localId;
    P2PPlatform_c* m_steam = nullptr;
    P2PPlatform_c* m_fourth = nullptr;  // no fourth transport exists
    P2PPlatform_c* m_udp = nullptr;
    LoopbackPlatform_c* m_loopback = nullptr;
    Array<P2PConnection_c*> m_connections;  // one reference each
    ThreadHandle_t m_thread = nullptr;
    std::atomic<bool> m_running{false};
    CriticalSection_c m_outgoingLock;
    Array<P2PMessagePair_s> m_outgoing;
    CriticalSection_c m_incomingLock;
    Array<P2PMessagePair_s> m_incoming;
};

}  // namespace orm
