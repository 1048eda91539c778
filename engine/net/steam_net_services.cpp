/*
 * Runs the store client for the online services. Init starts the base first and then the store
 * client, and Update pumps the store's callbacks after the base update, but only once the client
 * has started. Shutdown deletes the local players before it stops the client. AddLocalPlayer turns
 * the logged-on store user into a local player, and SetSessionAttributes keeps the first
 * declaration list with two attributes added.
 */
#include "engine/net/steam_net_services.h"

#include "engine/net/net_results.h"
#include "engine/net/steam_local_player.h"
#include "lib/store/steam_api.h"

namespace orm {

bool SteamNetServices_c::Init() {
    NetServices_c::Init();
    Register(true);
    // When the store client fails to start, m_initialised stays 0, so Update never pumps callbacks
    // and Shutdown never stops the client, though the base is already initialised and registered.
    if (!SteamAPI_Init()) return false;
    m_initialised = 1;
    return true;
}

void SteamNetServices_c::Update(float dt) {
    NetServices_c::Update(dt);
    if (m_initialised) SteamAPI_RunCallbacks();
}

void SteamNetServices_c::Shutdown() {
    DeleteLocalPlayers();
    NetServices_c::Shutdown();
    if (m_initialised) SteamAPI_Shutdown();
    m_initialised = 0;
}

bool SteamNetServices_c::GetNetworkTicks(u64* microseconds) {
    ISteamUtils* utils = SteamUtils();
    // Without the utils interface the server time counts as 0, so the result is only the epoch
    // offset times a million; true is returned either way.
    const u64 t = utils ? utils->GetServerRealTime() : 0;
    *microseconds = (t + kNetworkTickEpochSeconds) * 1000000ull;
    return true;
}

void SteamNetServices_c::SetSessionAttributes(const Array<SessionAttributeInfo_s>& declarations) {
    if (m_attributesDeclared) return;
    m_attributeInfo = declarations;
    SessionAttributeInfo_s name;
    name.key = "sessionName";
    name.kind = 1;
    name.valueType = kSessionValueText;
    // The two added attributes come after the caller's declarations, so the caller's indices stay
    // as they were.
    m_attributeInfo.PushBack(name);
    SessionAttributeInfo_s slots;
    slots.key = "sessionSlots";
    slots.kind = 1;
    slots.valueType = kSessionValueInt;
    m_attributeInfo.PushBack(slots);
    m_attributesDeclared = 1;
}

LocalPlayer_c* SteamNetServices_c::AddLocalPlayer(i32 userId) {
    ISteamUser* user = SteamUser();
    // A store user who is not logged on gets no player; an existing player for the id is returned
    // as is, and no states are posted again.
    if (!user || !user->BLoggedOn()) return nullptr;
    if (LocalPlayer_c* existing = FindLocalPlayer(userId)) return existing;
    auto* player = new SteamLocalPlayer_c(userId);
    player->SetNetUserId(NetUserId_s::FromStoreId(user->GetSteamID().ConvertToUint64()));
    player->SetSignInState(kNetStateLoggedIn);
    AppendLocalPlayer(player);
    // A new player posts "created" and then "logged in", in that order, after it has joined the
    // list.
    PostUserState(userId, kNetStateCreated);
    PostUserState(userId, kNetStateLoggedIn);
    return player;
}

}  // namespace orm
