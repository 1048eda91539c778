/*
 * Runs the peer connections over the loopback, store and UDP platforms. A network thread updates
 * the platforms, sends queued messages and collects received ones. The main thread's Update
 * removes unheld or failed connections and hands received messages to their handlers. m_listLock
 * guards the platform and connection-list work shared with the thread, m_outgoingLock guards the
 * queue that QueueMessage fills, and m_incomingLock guards the received list. Each listed
 * connection has one manager reference, taken in GetConnection and released in RemoveConnection.
 */
#include "engine/net/p2p_connection_manager_impl.h"

#include "engine/core/clock.h"
#include "engine/net/big_data_pending.h"
#include "engine/net/loopback_platform.h"
#include "engine/net/net_clock.h"
#include "engine/net/p2p_message_handlers.h"
#include "engine/net/steam_p2p_platform.h"
#include "engine/net/udp_platform.h"
#include "lib/store/steam_api.h"

namespace orm {

P2PConnectionManager_c* CreateP2PConnectionManager(const NetUserId_s& localId) {
    return new P2PConnectionManagerImpl_c(localId, true);
}

P2PConnectionManagerImpl_c::P2PConnectionManagerImpl_c(const NetUserId_s& localId, bool startThread)
    : m_localId(localId) {
    m_loopback = new LoopbackPlatform_c();
    // Without a store networking interface, m_steam stays null, and GetConnection returns null for
    // type-3 peers.
    if (SteamNetworking()) m_steam = new SteamP2PPlatform_c(&m_listLock);
    m_udp = new OrmP2PPlatform_c(localId);
    if (startThread) {
        m_running = true;
        m_thread = CreateNamedThread("NetworkUpdateThread", &ThreadEntry, this, kThreadStackSize, kThreadPriorityNormal, 0);
        // When the thread cannot be made, m_running stays false and no network tick ever runs.
        if (!m_thread) m_running = false;
    }
}

P2PConnectionManagerImpl_c::~P2PConnectionManagerImpl_c() {
    if (m_running) {
        // Clearing the flag before joining lets the loop end after its current tick.
        m_running = false;
        JoinThread(m_thread);
    }
    if (m_thread) Thread_c::CloseHandle(m_thread);
    while (!m_connections.IsEmpty()) RemoveConnection(m_connections[0]);
    // Connections are removed above while the platforms still exist, because RemoveConnection asks
    // each connection's platform to drop it.
    delete m_steam;
    delete m_fourth;
    delete m_udp;
    delete m_loopback;
    m_outgoing.Free();
    m_incoming.Free();
}

u32 P2PConnectionManagerImpl_c::ThreadEntry(void* argument) {
    auto* manager = static_cast<P2PConnectionManagerImpl_c*>(argument);
    // The measured difference between ticks, divided by 1000, is passed on. u32 subtraction stays
    // right across a wrap of the counter.
    u32 last = NetTickCount();
    while (manager->m_running.load()) {
        SleepMicroseconds(kTickMicroseconds);
        const u32 now = NetTickCount();
        manager->NetworkTick(static_cast<float>(now - last) / 1000.0f);
        last = now;
    }
    return 0;
}

const char* P2PConnectionManagerImpl_c::GetListenError() const {
    // Relies on m_udp being the OrmP2PPlatform_c made in the constructor.
    return static_cast<const OrmP2PPlatform_c*>(m_udp)->GetOpenError();
}

P2PPlatform_c* P2PConnectionManagerImpl_c::ChoosePlatform(const NetUserId_s& peer) const {
    // The local id always goes to the loopback, even when it is a store id.
    if (peer == m_localId) return m_loopback;
    if (peer.type == kNetUserIdStore) return m_steam;
    return m_udp;
}

void P2PConnectionManagerImpl_c::NetworkTick(float seconds) {
    {
        ScopedCriticalSection_c lock(m_listLock);
        ClearBigNetDataPending();
        for (P2PPlatform_c* p : {m_udp, m_fourth, m_steam, static_cast<P2PPlatform_c*>(m_loopback)})
            if (p) p->Update(seconds);
    }
    Array<P2PMessagePair_s> taken;
    {
        ScopedCriticalSection_c lock(m_outgoingLock);
        // The queue is moved out under its lock and sent without it, so QueueMessage callers never
        // wait on sends.
        taken = std::move(m_outgoing);
    }
    for (P2PMessagePair_s& pair : taken) {
        // A message whose connection is not usable at send time is dropped, not queued again.
        if (!pair.connection->IsUsable()) continue;
        if (P2PPlatform_c* p = ChoosePlatform(pair.connection->GetPeerId())) p->SendMessage(pair.connection, pair.buffer);
    }
    {
        ScopedCriticalSection_c lock(m_listLock);
        // Locks are taken list first, then incoming.
        ScopedCriticalSection_c inLock(m_incomingLock);
        for (P2PPlatform_c* p : {m_udp, m_fourth, m_steam, static_cast<P2PPlatform_c*>(m_loopback)})
            if (p) p->CollectReceived(m_incoming);
    }
}

P2PConnectionRef P2PConnectionManagerImpl_c::GetConnection(const NetUserId_s& peer) {
    // Found by id equality, so ids whose type has no equality rule never match, and each call for
    // one makes a new connection.
    for (P2PConnection_c* c : m_connections)
        if (c->GetPeerId() == peer) return P2PConnectionRef(c);
    P2PPlatform_c* platform = ChoosePlatform(peer);
    if (!platform) return nullptr;
    P2PConnection_c* connection;
    {
        ScopedCriticalSection_c lock(m_listLock);
        connection = platform->CreateConnection(peer);
        // This is the list's reference; the returned ref is the caller's.
        connection->AddRef();
        // A connection the platform already put in another state is left as it is.
        if (connection->GetState() == kP2PStateNew) connection->SetState(kP2PStateConnecting);
        m_connections.PushBack(connection);
    }
    return P2PConnectionRef(connection);
}

void P2PConnectionManagerImpl_c::QueueMessage(P2PConnectionRef connection, const P2PMessageHeader_s* message) {
    // A null connection or message, or a length shorter than a header, is dropped without any
    // notice.
    if (!connection || !message || message->GetLength() < kP2PHeaderSize) return;
    P2PMessageBufferRef buffer = P2PMessageBuffer_c::FromMessage(message);
    ScopedCriticalSection_c lock(m_outgoingLock);
    m_outgoing.PushBack({std::move(connection), std::move(buffer)});
}

void P2PConnectionManagerImpl_c::SendBigData(P2PConnectionRef connection, u32 id, u32 value, const void* data,
                                             u32 size, bool copy) {
    if (!connection || !connection->IsUsable()) return;
    ScopedCriticalSection_c lock(m_listLock);
    if (P2PPlatform_c* p = ChoosePlatform(connection->GetPeerId())) p->SendBigData(std::move(connection), id, value, data, size, copy);
}

SignalingSystem_c* P2PConnectionManagerImpl_c::GetSignallingSystem(const NetUserId_s& peer) {
    P2PPlatform_c* p = ChoosePlatform(peer);
    return p ? p->GetSignallingSystem() : nullptr;
}

void P2PConnectionManagerImpl_c::RemoveConnection(P2PConnection_c* connection) {
    ScopedCriticalSection_c lock(m_listLock);
    for (i32 i = 0; i < m_connections.Size(); ++i) {
        // Matched by peer id, so the listed entry is removed even when a different object with an
        // equal id is passed.
        if (!(m_connections[i]->GetPeerId() == connection->GetPeerId())) continue;
        P2PConnection_c* listed = m_connections[i];
        if (P2PPlatform_c* p = ChoosePlatform(listed->GetPeerId())) p->RemoveConnection(listed);
        // Marked closed so that holders such as the LAN slots see the state and drop it. Release
        // then drops the list's reference.
        listed->SetState(kP2PStateClosed);
        m_connections.EraseAtUnordered(i);
        listed->Release();
        return;
    }
}

void P2PConnectionManagerImpl_c::Update(float) {
    Array<P2PConnection_c*> dead;
    for (P2PConnection_c* c : m_connections)
        if (c->GetRefCount() == 2 || c->GetState() == kP2PStateFailed) dead.PushBack(c);
    for (P2PConnection_c* c : dead) RemoveConnection(c);

    Array<P2PMessagePair_s> taken;
    {
        ScopedCriticalSection_c lock(m_incomingLock);
        taken = std::move(m_incoming);
    }
    for (P2PMessagePair_s& pair : taken) {
        // Without a handler table, the rest of the taken messages are discarded.
        if (!HasP2PMessageHandlerTable()) break;
        const u8* bytes = pair.buffer->GetBytes();
        Callback_c* handler = FindP2PMessageHandler(pair.buffer->GetHeader().id);
        if (!handler) continue;
        // The copy keeps the connection alive for the duration of the handler call.
        P2PConnectionRef held = pair.connection;
        const P2PMessageRecvData_s record{this, held.Get(), bytes, pair.buffer->GetSize()};
        const P2PMessageRecvData_s* pointer = &record;
        // Handlers receive a pointer to the record pointer. The record exists only during the
        // call.
        handler->Invoke(&pointer);
    }
}

}  // namespace orm
