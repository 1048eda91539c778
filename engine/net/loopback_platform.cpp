/*
 * Loops messages addressed to this machine's own peer id back to it. SendMessage only queues the
 * buffer. CollectReceived first hands out the big-data manager's completed transfers, then the
 * queued messages, each paired with the single current connection. Update drives the big-data
 * manager's sending. The platform holds one reference to that connection: CreateConnection
 * replaces it, and RemoveConnection or the destructor marks it closed before releasing it.
 */
#include "engine/net/loopback_platform.h"

#include "engine/net/big_data.h"

namespace orm {

LoopbackPlatform_c::LoopbackPlatform_c() : m_bigData(new OrmBigNetDataManager_c(this, "ormloopback")) {}

LoopbackPlatform_c::~LoopbackPlatform_c() {
    delete m_bigData;
    m_queue.Free();
    if (m_connection) {
        m_connection->SetState(kP2PStateClosed);
        m_connection->Release();
    }
}

void LoopbackPlatform_c::Update(float) { m_bigData->SendStep(); }

P2PConnection_c* LoopbackPlatform_c::CreateConnection(const NetUserId_s& peer) {
    auto* connection = new LoopbackConnection_c(peer);
    connection->SetState(kP2PStateLocal);
    // The new connection gets the platform's reference before the previous one loses its own, so
    // the two can never be the same released object.
    connection->AddRef();
    if (m_connection) m_connection->Release();
    m_connection = connection;
    return connection;
}

void LoopbackPlatform_c::RemoveConnection(P2PConnection_c* connection) {
    // Only the current connection is removed; a stale or foreign pointer, or a call with no
    // connection, changes nothing.
    if (connection != m_connection || !m_connection) return;
    m_connection->SetState(kP2PStateClosed);
    m_connection->Release();
    m_connection = nullptr;
}

void LoopbackPlatform_c::SendMessage(P2PConnectionRef, P2PMessageBufferRef message) {
    m_queue.PushBack(std::move(message));
}

void LoopbackPlatform_c::SendBigData(P2PConnectionRef connection, u32 id, u32 value, const void* data, u32 size,
                                     bool copy) {
    m_bigData->SendBigData(std::move(connection), id, value, data, size, copy);
}

void LoopbackPlatform_c::CollectReceived(Array<P2PMessagePair_s>& list) {
    m_bigData->CollectCompleted(list);
    // Without a connection to deliver them through, queued messages are dropped.
    if (m_connection)
        for (P2PMessageBufferRef& m : m_queue) list.PushBack({P2PConnectionRef(m_connection), std::move(m)});
    m_queue.Clear();
}

}  // namespace orm
