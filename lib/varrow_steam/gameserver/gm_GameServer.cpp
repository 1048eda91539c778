#include "lib/varrow_steam/gameserver/gm_GameServer.h"

#include "lib/varrow_misc/raw_buffer.h"
#include "lib/varrow_steam/script_args.h"
#include "script/gmCall.h"
#include "script/gmMachine.h"

namespace varrow_steam {

GameServer::GameServer(gmMachine* machine)
    : m_machine(machine),
      m_serversConnected(this, &GameServer::OnServersConnected),
      m_sessionRequest(this, &GameServer::OnSessionRequest),
      m_connectFail(this, &GameServer::OnConnectFail),
      m_authTicketResponse(this, &GameServer::OnAuthTicketResponse) {}

void GameServer::Forward(Slot slot, int count, const gmVariable* params) {
    const varrow_netservices::ScriptCallback_s& c = m_callbacks[slot];
    if (!c.function) return;
    gmCall call;
    if (!call.BeginFunction(m_machine, c.function, c.thisValue)) return;
    for (int i = 0; i < count; ++i) call.AddParam(params[i]);
    call.End();
}

void GameServer::OnServersConnected(SteamServersConnected_t*) { Forward(kServersConnected, 0, nullptr); }

void GameServer::OnSessionRequest(P2PSessionRequest_t* notice) {
    const gmVariable params[] = {gmVariable::Int64(static_cast<i64>(notice->m_steamIDRemote.ConvertToUint64()))};
    Forward(kP2PSessionRequest, 1, params);
}

void GameServer::OnConnectFail(P2PSessionConnectFail_t* notice) {
    const gmVariable params[] = {gmVariable::Int64(static_cast<i64>(notice->m_steamIDRemote.ConvertToUint64())),
                                 gmVariable::Int(notice->m_eP2PSessionError)};
    Forward(kP2PSessionConnectFail, 2, params);
}

void GameServer::OnAuthTicketResponse(ValidateAuthTicketResponse_t* notice) {
    const gmVariable params[] = {gmVariable::Int64(static_cast<i64>(notice->m_SteamID.ConvertToUint64())),
                                 gmVariable::Int(notice->m_eAuthSessionResponse)};
    Forward(kAuthTicketResponse, 2, params);
}

namespace {

#define SERVER_SELF(signature)                         \
    gmBindArgs args(thread, GM_BIND_SITE(signature));  \
    GameServer* self = args.Self<GameServer>();        \
    if (!self) return GM_EXCEPTION

int gmGameServerInit(gmThread* thread) {
    SERVER_SELF("Init( ip, steamPort, gamePort, queryPort, serverMode, version )");
    i32 ip = 0, steamPort = 0, gamePort = 0, queryPort = 0, mode = 0;
    const char* version = nullptr;
    if (!args.Int(0, "ip", ip) || !args.Int(1, "steamPort", steamPort) || !args.Int(2, "gamePort", gamePort) ||
        !args.Int(3, "queryPort", queryPort) || !args.Int(4, "serverMode", mode) || !args.String(5, "version", version))
        return GM_EXCEPTION;
    const bool ok = SteamGameServer_Init(static_cast<uint32>(ip), static_cast<uint16>(steamPort),
                                         static_cast<uint16>(gamePort), static_cast<uint16>(queryPort), mode, version);
    thread->PushInt(ok ? 1 : 0);
    return GM_OK;
}

int gmGameServerShutdown(gmThread* thread) {
    SERVER_SELF("Shutdown()");
    SteamGameServer_Shutdown();
    return GM_OK;
}

int gmGameServerRunCallbacks(gmThread* thread) {
    SERVER_SELF("RunCallbacks()");
    SteamGameServer_RunCallbacks();
    return GM_OK;
}

// The operations taking one text, one int flag or one int.
template <void (ISteamGameServer::*Op)(const char*)>
int TextOperation(gmThread* thread) {
    SERVER_SELF("( text )");
    const char* text = nullptr;
    if (!args.String(0, "text", text)) return GM_EXCEPTION;
    if (ISteamGameServer* server = SteamGameServer()) (server->*Op)(text);
    return GM_OK;
}

template <void (ISteamGameServer::*Op)(bool)>
int FlagOperation(gmThread* thread) {
    SERVER_SELF("( flag )");
    i32 flag = 0;
    if (!args.Int(0, "flag", flag)) return GM_EXCEPTION;
    if (ISteamGameServer* server = SteamGameServer()) (server->*Op)(flag != 0);
    return GM_OK;
}

template <void (ISteamGameServer::*Op)(int)>
int IntOperation(gmThread* thread) {
    SERVER_SELF("( value )");
    i32 value = 0;
    if (!args.Int(0, "value", value)) return GM_EXCEPTION;
    if (ISteamGameServer* server = SteamGameServer()) (server->*Op)(value);
    return GM_OK;
}

template <void (ISteamGameServer::*Op)()>
int PlainOperation(gmThread* thread) {
    SERVER_SELF("()");
    if (ISteamGameServer* server = SteamGameServer()) (server->*Op)();
    return GM_OK;
}

template <bool (ISteamGameServer::*Op)()>
int Query(gmThread* thread) {
    SERVER_SELF("()");
    ISteamGameServer* server = SteamGameServer();
    thread->PushInt(server && (server->*Op)() ? 1 : 0);
    return GM_OK;
}

int gmGameServerSetServerName(gmThread* thread) {
    SERVER_SELF("SetServerName( name )");
    const char* name = nullptr;
    if (!args.String(0, "name", name)) return GM_EXCEPTION;
    self->ServerName() = name;
    if (ISteamGameServer* server = SteamGameServer()) server->SetServerName(name);
    return GM_OK;
}

int gmGameServerUpdateUserData(gmThread* thread) {
    SERVER_SELF("UpdateUserData( id, name, score )");
    u64 id = 0;
    const char* name = nullptr;
    i32 score = 0;
    if (!ArgUserId(args, 0, "id", id) || !args.String(1, "name", name) || !args.Int(2, "score", score))
        return GM_EXCEPTION;
    ISteamGameServer* server = SteamGameServer();
    thread->PushInt(server && server->BUpdateUserData(CSteamID(id), name, static_cast<uint32>(score)) ? 1 : 0);
    return GM_OK;
}

int gmGameServerBeginAuthSession(gmThread* thread) {
    SERVER_SELF("BeginAuthSession( ticket, id )");
    varrow_misc::RawBuffer* ticket = nullptr;
    u64 id = 0;
    if (!args.Object(0, "ticket", ticket) || !ArgUserId(args, 1, "id", id)) return GM_EXCEPTION;
    common::StrongHandle<varrow_misc::RawBuffer> held(ticket);
    ISteamGameServer* server = SteamGameServer();
    const auto& bytes = ticket->Bytes();
    const EBeginAuthSessionResult result =
        server ? server->BeginAuthSession(bytes.data(), static_cast<int>(bytes.size()), CSteamID(id))
               : k_EBeginAuthSessionResultInvalidTicket;
    thread->PushInt(result);
    return GM_OK;
}

int gmGameServerEndAuthSession(gmThread* thread) {
    SERVER_SELF("EndAuthSession( id )");
    u64 id = 0;
    if (!ArgUserId(args, 0, "id", id)) return GM_EXCEPTION;
    if (ISteamGameServer* server = SteamGameServer()) server->EndAuthSession(CSteamID(id));
    return GM_OK;
}

int gmGameServerCancelAuthTicket(gmThread* thread) {
    SERVER_SELF("CancelAuthTicket( ticket )");
    i32 ticket = 0;
    if (!args.Int(0, "ticket", ticket)) return GM_EXCEPTION;
    if (ISteamGameServer* server = SteamGameServer()) server->CancelAuthTicket(static_cast<HAuthTicket>(ticket));
    return GM_OK;
}

template <GameServer::Slot Slot>
int SetCallback(gmThread* thread) {
    SERVER_SELF("SetGmCallback( receiver, function )");
    return varrow_netservices::SetScriptCallback(thread, self->Callbacks()[Slot]) ? GM_OK : GM_EXCEPTION;
}

int gmGameServerGetSteamID(gmThread* thread) {
    SERVER_SELF("GetSteamID()");
    ISteamGameServer* server = SteamGameServer();
    PushUserId(thread, server ? server->GetSteamID().ConvertToUint64() : 0);
    return GM_OK;
}

int gmGameServerGetServerName(gmThread* thread) {
    SERVER_SELF("GetServerName()");
    thread->PushNewString(self->ServerName().c_str(), static_cast<int>(self->ServerName().size()));
    return GM_OK;
}

#undef SERVER_SELF

const gmBindingRecord kRecords[] = {
    GM_BIND_METHOD_RECORD("Init", gmGameServerInit),
    GM_BIND_METHOD_RECORD("Shutdown", gmGameServerShutdown),
    GM_BIND_METHOD_RECORD("RunCallbacks", gmGameServerRunCallbacks),
    GM_BIND_METHOD_RECORD("SetModDir", TextOperation<&ISteamGameServer::SetModDir>),
    GM_BIND_METHOD_RECORD("SetProduct", TextOperation<&ISteamGameServer::SetProduct>),
    GM_BIND_METHOD_RECORD("SetGameDescription", TextOperation<&ISteamGameServer::SetGameDescription>),
    GM_BIND_METHOD_RECORD("EnableHeartbeats", FlagOperation<&ISteamGameServer::EnableHeartbeats>),
    GM_BIND_METHOD_RECORD("LogOnAnonymous", PlainOperation<&ISteamGameServer::LogOnAnonymous>),
    GM_BIND_METHOD_RECORD("LogOff", PlainOperation<&ISteamGameServer::LogOff>),
    GM_BIND_METHOD_RECORD("SetMaxPlayerCount", IntOperation<&ISteamGameServer::SetMaxPlayerCount>),
    GM_BIND_METHOD_RECORD("SetBotPlayerCount", IntOperation<&ISteamGameServer::SetBotPlayerCount>),
    GM_BIND_METHOD_RECORD("SetServerName", gmGameServerSetServerName),
    GM_BIND_METHOD_RECORD("SetMapName", TextOperation<&ISteamGameServer::SetMapName>),
    GM_BIND_METHOD_RECORD("SetPasswordProtected", FlagOperation<&ISteamGameServer::SetPasswordProtected>),
    GM_BIND_METHOD_RECORD("UpdateUserData", gmGameServerUpdateUserData),
    GM_BIND_METHOD_RECORD("BeginAuthSession", gmGameServerBeginAuthSession),
    GM_BIND_METHOD_RECORD("EndAuthSession", gmGameServerEndAuthSession),
    GM_BIND_METHOD_RECORD("CancelAuthTicket", gmGameServerCancelAuthTicket),
    GM_BIND_METHOD_RECORD("SetGmCallbackSteamServersConnected", SetCallback<GameServer::kServersConnected>),
    GM_BIND_METHOD_RECORD("SetGmCallbackP2PSessionRequest", SetCallback<GameServer::kP2PSessionRequest>),
    GM_BIND_METHOD_RECORD("SetGmCallbackP2PSessionConnectFail", SetCallback<GameServer::kP2PSessionConnectFail>),
    GM_BIND_METHOD_RECORD("SetGmCallbackAuthTicketResponse", SetCallback<GameServer::kAuthTicketResponse>),
    GM_BIND_METHOD_RECORD("GetSteamID", gmGameServerGetSteamID),
    GM_BIND_METHOD_RECORD("IsLoggedOn", Query<&ISteamGameServer::BLoggedOn>),
    GM_BIND_METHOD_RECORD("IsSecure", Query<&ISteamGameServer::BSecure>),
    GM_BIND_METHOD_RECORD("GetServerName", gmGameServerGetServerName),
};
const gmBindingClass kClass = {"GameServer", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

int NewGameServer(gmThread* thread) {
    common::StrongHandle<GameServer> server(new GameServer(thread->GetMachine()));
    StrongWrapper<GameServer>::Push(thread, server.Get());
    return GM_OK;
}

bool TraceGameServer(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone) {
    if (GameServer* self = static_cast<GameServer*>(object->m_user))
        varrow_netservices::TraceScriptCallbacks(gc, self->Callbacks(), GameServer::kSlotCount, workDone);
    return true;
}

}  // namespace

void RegisterGameServerLibrary(gmMachine* machine) {
    StrongWrapper<GameServer>::Register(machine, kClass, &NewGameServer, &TraceGameServer);
    static const Constant kConstants[] = {
        {"g_STEAM_SERVER_MODE_INVALID", eServerModeInvalid},
        {"g_STEAM_SERVER_MODE_NO_AUTHENTICATION", eServerModeNoAuthentication},
        {"g_STEAM_SERVER_MODE_AUTHENTICATION", eServerModeAuthentication},
        {"g_STEAM_SERVER_MODE_AUTHENTICATION_AND_SECURE", eServerModeAuthenticationAndSecure},
    };
    SetConstants(machine, kConstants);
}

}  // namespace varrow_steam
