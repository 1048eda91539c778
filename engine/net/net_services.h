// The online services: an engine system with one instance, updated every frame.
// It owns the local players, creates the peer-to-peer connection manager once a
// local player has a network identity, keeps the session attribute
// declarations, queues trophy unlocks and posts user-state results. The store
// back end (SteamNetServices_c) runs when the store client does, the LAN back
// end (OrmNetServices_c) otherwise.
#pragma once
#include <deque>
#include <utility>

#include "engine/core/array.h"
#include "engine/core/engine_system.h"
#include "engine/core/string.h"
#include "engine/core/types.h"
#include "engine/net/local_player.h"
#include "engine/net/net_user_id.h"
#include "engine/net/p2p_connection.h"
#include "engine/net/p2p_message.h"
#include "engine/net/session_types.h"

namespace orm {

class P2PConnectionManager_c;

struct NetDateTime_s {
    u16 year, month, day, hour, minute, second;
    i32 microseconds;
};

// Seconds the store's server time is shifted by to make network ticks: 28,800
// more than the 62,135,596,800 from 0001-01-01 to 1970-01-01.
constexpr u64 kNetworkTickEpochSeconds = 62135625600ull;

class NetServices_c : public TEngineSystem_c<NetServices_c> {
public:
    static constexpr u32 kSessionMessageCopyLimit = 1032;  // header and up to 1,024 payload bytes

    NetServices_c() = default;
    ~NetServices_c() override;

    void Update(float dt) override;
    void Shutdown() override;
    virtual void DisplayUGCRestricted() {}
    virtual String_c GetUserName(i32) { return "Player"; }
    virtual bool SignIn(bool) { return true; }
    virtual bool GetNetworkDateTime(NetDateTime_s* out, i32 userId) = 0;
    virtual bool GetNetworkTicks(u64* microseconds) = 0;
    virtual String_c GetPlatformName() = 0;
    virtual void SetSessionAttributes(const Array<SessionAttributeInfo_s>& declarations);
    virtual void SetSessionSearchFilter(i32 parameter, const Array<std::pair<i32, String_c>>& keys);
    // Registers the session-message handler; false when the back end cannot start.
    virtual bool Init();
    virtual void SetSessionUserId(i32 userId) { m_sessionUserId = userId; }

    i32 GetSessionUserId() const { return m_sessionUserId; }
    bool IsInitialised() const { return m_initialised != 0; }
    i32 GetInitialUserId() const;
    i32 GetLocalPlayerUserId(i32 index) const;
    i32 GetLocalPlayerCount() const { return m_localPlayers.Size(); }
    LocalPlayer_c* FindLocalPlayer(i32 userId) const;
    LocalPlayer_c* FindLocalPlayerByNetUserId(const NetUserId_s& id) const;
    bool IsLocalNetUserId(const NetUserId_s& id) const { return FindLocalPlayerByNetUserId(id) != nullptr; }
    bool AnyLocalPlayerInSession() const;
    bool AnyUserUGCRestricted() const;
    bool IsBusy() const;
    i32 GetSessionAttributeKind(const char* key) const;
    i32 GetSessionAttributeValueType(const char* key) const;
    const Array<SessionAttributeInfo_s>& GetSessionAttributeDeclarations() const { return m_attributeInfo; }
    // Queues (user, trophy) unless the user id is -1.
    void UnlockTrophy(i32 userId, i32 trophyId);
    i32 GetQueuedTrophyCount() const { return static_cast<i32>(m_trophyQueue.size()); }
    // The store back end's; null elsewhere.
    virtual LocalPlayer_c* AddLocalPlayer(i32) { return nullptr; }
    // Removes and deletes the first player with the id; posts DESTROYED.
    void RemoveLocalPlayer(i32 userId);
    // The connections of the current multiplayer session: players that want
    // peer events hear of the connections that came and went. Takes the array.
    void SetSessionConnections(Array<P2PConnectionRef>&& connections);
    const Array<P2PConnectionRef>& GetSessionConnections() const { return m_sessionConnections; }
    P2PConnectionManager_c* GetConnectionManager() const { return m_connectionManager; }

protected:
    void PostUserState(i32 userId, i32 state);
    void AppendLocalPlayer(LocalPlayer_c* player) { m_localPlayers.PushBack(player); }
    void DeleteLocalPlayers();
    // The peer-to-peer message the local players' sessions exchange.
    void OnSessionMessage(const P2PMessageRecvData_s* data);

    i32 m_sessionUserId = -1;
    u8 m_initialised = 0;
    u8 m_attributesDeclared = 0;
    Array<LocalPlayer_c*> m_localPlayers;
    P2PConnectionManager_c* m_connectionManager = nullptr;
    Array<P2PConnectionRef> m_sessionConnections;
    std::deque<std::pair<i32, i32>> m_trophyQueue;
    i32 m_searchParameter = 0;
    Array<std::pair<i32, String_c>> m_searchKeys;
    u8 m_connected = 1;
    Array<SessionAttributeInfo_s> m_attributeInfo;
};

// Chooses the back end (the store's when its client runs), initialises it and
// returns the instance; null, with a message, when the back end cannot start.
NetServices_c* CreateNetServices();

}  // namespace orm
