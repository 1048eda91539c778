// The platform of messages this machine sends to its own peer id: one
// connection, usable from its creation, whose messages are delivered to the
// local handlers at the manager's next update after the next network tick
// ("ormloopback").
#pragma once
#include "engine/net/p2p_platform.h"

namespace orm {

class OrmBigNetDataManager_c;

class LoopbackConnection_c final : public P2PConnection_c {
public:
    using P2PConnection_c::P2PConnection_c;
    i32 GetSendBudget() override { return 0x7FFFFFFF; }
};

class LoopbackPlatform_c final : public P2PPlatform_c {
public:
    LoopbackPlatform_c();
    ~LoopbackPlatform_c() override;

    void Update(float seconds) override;
    P2PConnection_c* CreateConnection(const NetUserId_s& peer) override;
    void RemoveConnection(P2PConnection_c* connection) override;
    void SendMessage(P2PConnectionRef connection, P2PMessageBufferRef message) override;
    void SendBigData(P2PConnectionRef connection, u32 id, u32 value, const void* data, u32 size, bool copy) override;
    void CollectReceived(Array<P2PMessagePair_s>& list) override;
    SignalingSystem_c* GetSignallingSystem() override { return nullptr; }
    void SendRaw(P2PConnection_c*, const void*, i32) override {}
    OrmBigNetDataManager_c* GetBigData() const { return m_bigData; }

private:
    LoopbackConnection_c* m_connection = nullptr;
    Array<P2PMessageBufferRef> m_queue;
    OrmBigNetDataManager_c* m_bigData;
};

}  // namespace orm
