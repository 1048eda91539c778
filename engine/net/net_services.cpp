/*
 * Runs the shared part of every back end: per-frame updates of the local players, creating and
 * ticking the peer-to-peer connection manager, and working a queue of trophy unlocks. It also
 * tracks the session's connections and tells players that want peer events about peers that
 * joined, left or sent session messages. Init registers the session-message handler, and the
 * destructor removes it. Shutdown deletes the manager and drops every callback listener.
 * CreateNetServices picks the store or LAN back end and discards it if Init fails.
 */
#include "engine/net/net_services.h"

#include <cstdio>
#include <cstring>

#include "engine/net/big_data_pending.h"
#include "engine/net/leaderboards.h"
#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"
#include "engine/net/orm_net_services.h"
#include "engine/net/p2p_connection_manager.h"
#include "engine/net/p2p_message_handlers.h"
#include "engine/net/steam_cloud_storage.h"
#include "engine/net/steam_net_services.h"
#include "lib/store/steam_api.h"

namespace orm {

NetServices_c::~NetServices_c() {
    // The handler table outlives this object: its handler must not.
    UnregisterP2PMessageHandlerOf(kP2PIdNetServicesSession, this);
    delete m_connectionManager;
    m_connectionManager = nullptr;
    DeleteLocalPlayers();
}

bool NetServices_c::Init() {
    // The base Init always succeeds; a back end's override reports failure, which
    // CreateNetServices uses to discard the instance.
    RegisterP2PMessageHandler(kP2PIdNetServicesSession,
                              new CallbackClassP1<NetServices_c, const P2PMessageRecvData_s*>(
                                  this, &NetServices_c::OnSessionMessage));
    return true;
}

void NetServices_c::Update(float dt) {
    // Players are updated first, so a player whose user id becomes known this frame lets the
    // manager be created and ticked in the same frame.
    for (i32 i = 0; i < m_localPlayers.Size(); ++i) m_localPlayers[i]->Update();
    // The manager is made at most once, while none exists. If the id type is outside 1 to 4,
    // nothing is made and the check repeats next frame.
    if (!m_connectionManager && m_initialised && !m_localPlayers.IsEmpty() && m_localPlayers[0]->GetUserId() != -1) {
        const NetUserId_s& id = m_localPlayers[0]->GetNetUserId();
        if (id.type >= 1 && id.type <= 4) m_connectionManager = CreateP2PConnectionManager(id);
    }
    if (m_connectionManager) m_connectionManager->Update(dt);

    // Trophy step: one request a frame, repeated until the trophy is unlocked.
    if (m_trophyQueue.empty()) return;
    // Only the front entry is worked. For the queue [(1,5),(2,7)], one frame calls Unlock(5), a
    // later frame sees it unlocked and pops it, and only then does (2,7) start. While the front
    // player is missing or its trophies aren't ready, the entries behind it wait.
    const auto [userId, trophyId] = m_trophyQueue.front();
    LocalPlayer_c* player = FindLocalPlayer(userId);
    Trophies_c* trophies = player ? player->GetTrophies() : nullptr;
    if (!trophies || trophies->GetState() != Trophies_c::kStateReady) return;
    if (trophies->IsUnlocked(trophyId))
        m_trophyQueue.pop_front();
    else
        trophies->Unlock(trophyId);
}

void NetServices_c::Shutdown() {
    // Nulling the pointer makes the destructor's later delete a no-op.
    delete m_connectionManager;
    m_connectionManager = nullptr;
    NetCallbackBase::ClearAll();
    // Requests still waiting for the store end with it.
    Leaderboards_c::ResetBusy();
    SteamCloudStorage_c::ResetBusy();
}

void NetServices_c::SetSessionAttributes(const Array<SessionAttributeInfo_s>& declarations) {
    m_attributeInfo = declarations;
    // This is the only place the declared flag is set.
    m_attributesDeclared = 1;
}

void NetServices_c::SetSessionSearchFilter(i32 parameter, const Array<std::pair<i32, String_c>>& keys) {
    m_searchParameter = parameter;
    m_searchKeys = keys;
}

i32 NetServices_c::GetInitialUserId() const {
    return m_localPlayers.IsEmpty() ? -1 : m_localPlayers[0]->GetUserId();
}

i32 NetServices_c::GetLocalPlayerUserId(i32 index) const {
    return index >= 0 && index < m_localPlayers.Size() ? m_localPlayers[index]->GetUserId() : -1;
}

LocalPlayer_c* NetServices_c::FindLocalPlayer(i32 userId) const {
    // Linear search: the first player with the id wins.
    for (LocalPlayer_c* p : m_localPlayers)
        if (p->GetUserId() == userId) return p;
    return nullptr;
}

LocalPlayer_c* NetServices_c::FindLocalPlayerByNetUserId(const NetUserId_s& id) const {
    for (LocalPlayer_c* p : m_localPlayers)
        if (p->GetNetUserId() == id) return p;
    return nullptr;
}

bool NetServices_c::AnyLocalPlayerInSession() const {
    for (LocalPlayer_c* p : m_localPlayers)
        if (p->IsInSession()) return true;
    return false;
}

bool NetServices_c::AnyUserUGCRestricted() const {
    for (LocalPlayer_c* p : m_localPlayers)
        if (p->IsUGCRestricted()) return true;
    return false;
}

bool NetServices_c::IsBusy() const {
    for (LocalPlayer_c* p : m_localPlayers)
        if (p->IsBusy()) return true;
    // Busy when any player is busy; otherwise it depends on whether big net data is still pending.
    return IsBigNetDataPending();
}

i32 NetServices_c::GetSessionAttributeKind(const char* key) const {
    for (const SessionAttributeInfo_s& a : m_attributeInfo)
        if (a.key == key) return a.kind;
    // An undeclared key gives 0, the same value the type getter below returns.
    return 0;
}

i32 NetServices_c::GetSessionAttributeValueType(const char* key) const {
    for (const SessionAttributeInfo_s& a : m_attributeInfo)
        if (a.key == key) return a.valueType;
    return 0;
}

void NetServices_c::UnlockTrophy(i32 userId, i32 trophyId) {
    // A duplicate request is queued twice; the second entry is popped on its first ready frame
    // because the trophy is already unlocked.
    if (userId != -1) m_trophyQueue.emplace_back(userId, trophyId);
}

void NetServices_c::RemoveLocalPlayer(i32 userId) {
    for (i32 i = 0; i < m_localPlayers.Size(); ++i) {
        if (m_localPlayers[i]->GetUserId() != userId) continue;
        LocalPlayer_c* player = m_localPlayers[i];
        // The player is erased and deleted before DESTROYED is posted, so listeners of that result
        // no longer find it. An unknown id does nothing and posts nothing.
        m_localPlayers.EraseAt(i);
        delete player;
        PostUserState(userId, kNetStateDestroyed);
        return;
    }
}

void NetServices_c::SetSessionConnections(Array<P2PConnectionRef>&& connections) {
    // Compares the new set with the old. For old {A,B} and new {B,C}, C is reported connected and
    // then A disconnected, while B gets no event. Connect events always come before disconnect
    // events.
    for (const P2PConnectionRef& c : connections)
        if (m_sessionConnections.Find(c) < 0)
            for (i32 i = 0; i < m_localPlayers.Size(); ++i)
                if (m_localPlayers[i]->WantsPeerEvents()) m_localPlayers[i]->OnPeerConnected(c);
    for (const P2PConnectionRef& c : m_sessionConnections)
        if (connections.Find(c) < 0)
            for (i32 i = 0; i < m_localPlayers.Size(); ++i)
                if (m_localPlayers[i]->WantsPeerEvents()) m_localPlayers[i]->OnPeerDisconnected(c);
    m_sessionConnections = connections;
    // The moved-in array has been copied, so its storage is released here.
    connections.Free();
}

void NetServices_c::PostUserState(i32 userId, i32 state) {
    // The record lives on the stack; Broadcast calls every listener before returning, so the
    // pointer stays valid throughout.
    const UserStateChangedResult_s record{userId, state};
    NetCallbackBase::Broadcast(kNetResultUserStateChanged, &record);
}

void NetServices_c::DeleteLocalPlayers() {
    for (LocalPlayer_c* p : m_localPlayers) delete p;
    m_localPlayers.Free();
}

void NetServices_c::OnSessionMessage(const P2PMessageRecvData_s* data) {
    // The copy holds at most 1,032 bytes, and the payload reported is what was
    // copied of it, never the header's length past the copy.
    const u32 length = data->GetLength();
    // A message shorter than the header is dropped without telling anyone.
    if (length < kP2PHeaderSize) return;
    // A 2,000-byte message is cut to 1,032 bytes, giving players 1,032 minus kP2PHeaderSize
    // payload bytes.
    const u32 copied = length < kSessionMessageCopyLimit ? length : kSessionMessageCopyLimit;
    u8 copy[kSessionMessageCopyLimit];
    std::memcpy(copy, data->message, copied);
    // Every player that wants peer events is handed the same stack copy, which is valid only
    // during its call.
    for (i32 i = 0; i < m_localPlayers.Size(); ++i)
        if (m_localPlayers[i]->WantsPeerEvents())
            m_localPlayers[i]->OnPeerMessage(P2PConnectionRef(data->connection), copy + kP2PHeaderSize,
                                             static_cast<i32>(copied - kP2PHeaderSize));
}

NetServices_c* CreateNetServices() {
    NetServices_c* services = nullptr;
    if (SteamAPI_IsSteamRunning())
        services = new SteamNetServices_c();
    else
        services = new OrmNetServices_c();
    // On failure the object is deleted, so its destructor undoes the handler registration before
    // null is returned.
    if (!services->Init()) {
        std::fprintf(stderr, "The online services could not start; the game runs without them.\n");
        delete services;
        return nullptr;
    }
    return NetServices_c::GetInstance();
}

}  // namespace orm
