/*
 * Binds GameServer to script as the type GameServer with its constructor in table K. Most methods
 * check their argument kinds, then pass them to the store's game-server interface. When
 * SteamGameServer() gives no interface, they skip the call or push 0. Four listener members take
 * store notices; each handler packs the notice's fields into gmVariables, and Forward calls the
 * script function installed for that slot. SetCallback installs those functions and
 * TraceGameServer keeps them alive for the collector. The notices come in during
 * SteamGameServer_RunCallbacks, which script starts with RunCallbacks.
 */
#include "lib/varrow_steam/gameserver/gm_GameServer.h"

#include "lib/varrow_misc/raw_buffer.h"
#include "lib/varrow_steam/script_args.h"
#include "script/gmCall.h"
#include "script/gmMachine.h"

namespace varrow_steam {

// Each listener is built with this object and the handler it calls, and each one feeds exactly one
// slot.
GameServer::GameServer(gmMachine* machine)
    : m_machine(machine),
      m_serversConnected(this, &GameServer::OnServersConnected),
      m_sessionRequest(this, &GameServer::OnSessionRequest),
      m_connectFail(this, &GameServer::OnConnectFail),
      m_authTicketResponse(this, &GameServer::OnAuthTicketResponse) {}

// Nothing happens when the slot has no function or the call cannot begin. The params become the
// function's arguments in order, with c.thisValue as this, and the function's return value is not
// used.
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
    // Store ids are 64-bit, so they reach script as int64. The cast keeps the bit pattern, so an
    // id at or above 2^63 reads as negative.
    const gmVariable params[] = {gmVariable::Int64(static_cast<i64>(notice->m_steamIDRemote.ConvertToUint64()))};
    Forward(kP2PSessionRequest, 1, params);
}

void GameServer::OnConnectFail(P2PSessionConnectFail_t* notice) {
    const gmVariable params[] = {gmVariable::Int64(static_cast<i64>(notice->m_steamIDRemote.ConvertToUint64())),
                                 gmVariable::Int(notice->m_eP2PSessionError)};
    Forward(kP2PSessionConnectFail, 2, params);
}

void GameServer::OnAuthTicketResponse(ValidateAuthTicketResponse_t* notice) {
    // Same shape as the connect-fail notice: the client's id, then the enum answer.
    const gmVariable params[] = {gmVariable::Int64(static_cast<i64>(notice->m_SteamID.ConvertToUint64())),
                                 gmVariable::Int(notice->m_eAuthSessionResponse)};
    Forward(kAuthTicketResponse, 2, params);
}

namespace {

// Starts every method: it declares args and self in the method's scope and raises an exception
// when the receiver is not a GameServer.
#define SERVER_SELF(signature)                         \
    gmBindArgs args(thread, GM_BIND_SITE(signature));  \
    GameServer* self = args.Self<GameServer>();        \
    if (!self) return GM_EXCEPTION

int gmGameServerInit(gmThread* thread) {
    SERVER_SELF("Init( ip, steamPort, gamePort, queryPort, serverMode, version )");
    i32 ip = 0, steamPort = 0, gamePort = 0, queryPort = 0, mode = 0;
    const char* version = nullptr;
    // All six kinds are checked before anything starts, and the first wrong one ends the call with
    // an exception.
    if (!args.Int(0, "ip", ip) || !args.Int(1, "steamPort", steamPort) || !args.Int(2, "gamePort", gamePort) ||
        !args.Int(3, "queryPort", queryPort) || !args.Int(4, "serverMode", mode) || !args.String(5, "version", version))
        return GM_EXCEPTION;
    // The ip goes through as the script's 32 bits, but the ports are cut to 16 bits, so 70000
    // becomes 4464.
    const bool ok = SteamGameServer_Init(static_cast<uint32>(ip), static_cast<uint16>(steamPort),
                                         static_cast<uint16>(gamePort), static_cast<uint16>(queryPort), mode, version);
    thread->PushInt(ok ? 1 : 0);
    return GM_OK;
}

int gmGameServerShutdown(gmThread* thread) {
    SERVER_SELF("Shutdown()");
    // Stops the process-wide game server; the object and its installed callbacks stay as they are.
    SteamGameServer_Shutdown();
    return GM_OK;
}

int gmGameServerRunCallbacks(gmThread* thread) {
    SERVER_SELF("RunCallbacks()");
    // The four handlers, and so the script callbacks, run during this call.
    SteamGameServer_RunCallbacks();
    return GM_OK;
}

// The operations taking one text, one int flag or one int.
template <void (ISteamGameServer::*Op)(const char*)>
int TextOperation(gmThread* thread) {
    // One body per bound store method, picked at compile time by the member pointer. The argument
    // is checked even without an interface; the store call is then skipped.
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
    // Any non-zero int counts as true, so 2 turns the setting on.
    if (ISteamGameServer* server = SteamGameServer()) (server->*Op)(flag != 0);
    return GM_OK;
}

template <void (ISteamGameServer::*Op)(int)>
int IntOperation(gmThread* thread) {
    SERVER_SELF("( value )");
    i32 value = 0;
    if (!args.Int(0, "value", value)) return GM_EXCEPTION;
    // The int is passed unchanged, so a negative count reaches the store as given.
    if (ISteamGameServer* server = SteamGameServer()) (server->*Op)(value);
    return GM_OK;
}

template <void (ISteamGameServer::*Op)()>
int PlainOperation(gmThread* thread) {
    SERVER_SELF("()");
    // Serves LogOnAnonymous and LogOff, which take no arguments.
    if (ISteamGameServer* server = SteamGameServer()) (server->*Op)();
    return GM_OK;
}

template <bool (ISteamGameServer::*Op)()>
int Query(gmThread* thread) {
    SERVER_SELF("()");
    ISteamGameServer* server = SteamGameServer();
    // Pushes 0 both when there is no interface and when the store answers false.
    thread->PushInt(server && (server->*Op)() ? 1 : 0);
    return GM_OK;
}

int gmGameServerSetServerName(gmThread* thread) {
    SERVER_SELF("SetServerName( name )");
    const char* name = nullptr;
    if (!args.String(0, "name", name)) return GM_EXCEPTION;
    // The name is kept on the object even without an interface, so GetServerName returns it before
    // the server runs.
    self->ServerName() = name;
    if (ISteamGameServer* server = SteamGameServer()) server->SetServerName(name);
    return GM_OK;
}

int gmGameServerUpdateUserData(gmThread* thread) {
    SERVER_SELF("UpdateUserData( id, name, score )");
    u64 id = 0;
    const char* name = nullptr;
    i32 score = 0;
    // The id, name and score are all checked before the store is called.
    if (!ArgUserId(args, 0, "id", id) || !args.String(1, "name", name) || !args.Int(2, "score", score))
        return GM_EXCEPTION;
    ISteamGameServer* server = SteamGameServer();
    // The score is cast to uint32, so a score of -1 reaches the store as 4294967295.
    thread->PushInt(server && server->BUpdateUserData(CSteamID(id), name, static_cast<uint32>(score)) ? 1 : 0);
    return GM_OK;
}

int gmGameServerBeginAuthSession(gmThread* thread) {
    SERVER_SELF("BeginAuthSession( ticket, id )");
    varrow_misc::RawBuffer* ticket = nullptr;
    u64 id = 0;
    if (!args.Object(0, "ticket", ticket) || !ArgUserId(args, 1, "id", id)) return GM_EXCEPTION;
    // The strong handle holds the buffer for the rest of the call, while its bytes are handed to
    // the store.
    common::StrongHandle<varrow_misc::RawBuffer> held(ticket);
    ISteamGameServer* server = SteamGameServer();
    const auto& bytes = ticket->Bytes();
    // Without an interface the result reads as an invalid ticket, so script gets a value from the
    // same result set either way.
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
    // The script's int is taken as the ticket handle as it is.
    if (ISteamGameServer* server = SteamGameServer()) server->CancelAuthTicket(static_cast<HAuthTicket>(ticket));
    return GM_OK;
}

template <GameServer::Slot Slot>
int SetCallback(gmThread* thread) {
    SERVER_SELF("SetGmCallback( receiver, function )");
    // The slot is a template argument, so each SetGmCallback method writes one fixed element of
    // Callbacks(). A second argument that is not a function keeps the old callback and raises an
    // exception.
    return varrow_netservices::SetScriptCallback(thread, self->Callbacks()[Slot]) ? GM_OK : GM_EXCEPTION;
}

int gmGameServerGetSteamID(gmThread* thread) {
    SERVER_SELF("GetSteamID()");
    ISteamGameServer* server = SteamGameServer();
    // Pushes id 0 when there is no interface.
    PushUserId(thread, server ? server->GetSteamID().ConvertToUint64() : 0);
    return GM_OK;
}

int gmGameServerGetServerName(gmThread* thread) {
    SERVER_SELF("GetServerName()");
    // The length is passed explicitly rather than found by scanning for the end.
    thread->PushNewString(self->ServerName().c_str(), static_cast<int>(self->ServerName().size()));
    return GM_OK;
}

#undef SERVER_SELF

// The order here is the script's method list. Template instances bind most store methods without a
// wrapper function of their own.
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
// Pairs the method list with the type name and the table K, so scripts make one with
// K.NewGameServer().
const gmBindingClass kClass = {"GameServer", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

int NewGameServer(gmThread* thread) {
    // The object is owned by a strong handle from the moment it exists, and that handle holds it
    // while it is pushed.
    common::StrongHandle<GameServer> server(new GameServer(thread->GetMachine()));
    StrongWrapper<GameServer>::Push(thread, server.Get());
    return GM_OK;
}

// The collector's visit greys each installed receiver and function while the object is reachable.
// A null m_user is skipped.
bool TraceGameServer(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone) {
    if (GameServer* self = static_cast<GameServer*>(object->m_user))
        varrow_netservices::TraceScriptCallbacks(gc, self->Callbacks(), GameServer::kSlotCount, workDone);
    return true;
}

}  // namespace

void RegisterGameServerLibrary(gmMachine* machine) {
    // Registering the tracer with the type is what keeps installed callbacks from being collected.
    StrongWrapper<GameServer>::Register(machine, kClass, &NewGameServer, &TraceGameServer);
    // These become globals named g_STEAM_SERVER_MODE_*, holding the store's enum values for Init's
    // serverMode.
    static const Constant kConstants[] = {
        {"g_STEAM_SERVER_MODE_INVALID", eServerModeInvalid},
        {"g_STEAM_SERVER_MODE_NO_AUTHENTICATION", eServerModeNoAuthentication},
        {"g_STEAM_SERVER_MODE_AUTHENTICATION", eServerModeAuthentication},
        {"g_STEAM_SERVER_MODE_AUTHENTICATION_AND_SECURE", eServerModeAuthenticationAndSecure},
    };
    SetConstants(machine, kConstants);
}

}  // namespace varrow_steam

#include "script/gmDoc.h"

namespace varrow_steam {
namespace {

GM_DOC_TYPE_PAGE("GameServer", "online",
                 "A store game server run by this process: starts it, describes it to the server list, logs it on, "
                 "checks players' tickets and forwards its notices to script functions.",
                 "Made by `K.NewGameServer()`; then `Init`, describe, `LogOnAnonymous`, call `RunCallbacks` every "
                 "frame, and at the end `LogOff` and `Shutdown`. It goes when the last value holding it is collected.",
                 "online.md");

// Each macro builds one doc row by joining adjacent string literals, so meaning, what and the
// other pieces must be literals.
#define SERVER_TEXT_DOC(name, meaning, what) \
    {name, "text: string -- " meaning, "nothing", what " A text of another kind is an error and the call fails."}
#define SERVER_INT_DOC(name, meaning, what) \
    {name, "value: int -- " meaning, "nothing", what " A value of another kind is an error and the call fails."}
#define SERVER_FLAG_DOC(name, what) \
    {name, "flag: int -- non-zero on", "nothing", what " A flag of another kind is an error and the call fails."}
// The callback rows tell how each notice's fields arrive, matching the params each handler builds.
#define SERVER_CALLBACK_DOC(name, calledWith, when)                                                        \
    {name, "receiver: any -- `this` of the call; function: function -- called with " calledWith, "nothing", \
     "Calls the function " when "; a second call replaces the first function. A function of another kind is an "   \
     "error and the call fails."}

// One row for each method in kRecords, with the arguments, result and behaviour shown in the
// script reference.
const gmDocRow kGameServerDocs[] = {
    {"Init",
     "ip: int -- IPv4 address to bind, 0 any; steamPort: int -- port for the store; gamePort: int -- port players "
     "connect to; queryPort: int -- port of server-list queries; serverMode: int -- g_STEAM_SERVER_MODE_*; "
     "version: string -- the game's version",
     "int -- 1 started, else 0",
     "Starts the game server in this process. Arguments of other kinds are an error and the call fails."},
    {"Shutdown", "", "nothing", "Stops the game server started by Init."},
    {"RunCallbacks", "", "nothing",
     "Delivers the game server's waiting notices to the functions set with the SetGmCallback methods; call it "
     "every frame."},
    SERVER_TEXT_DOC("SetModDir", "the game folder's name", "Sets the game folder name the server list shows."),
    SERVER_TEXT_DOC("SetProduct", "the product name", "Sets the product name the server list uses."),
    SERVER_TEXT_DOC("SetGameDescription", "the description text", "Sets the game description the server list shows."),
    SERVER_FLAG_DOC("EnableHeartbeats", "Turns the announcements to the server list on or off."),
    {"LogOnAnonymous", "", "nothing", "Logs the server on to the store with an anonymous account."},
    {"LogOff", "", "nothing", "Logs the server off the store."},
    SERVER_INT_DOC("SetMaxPlayerCount", "player places, 0 or more",
     "Sets the number of player places the server list shows."),
    SERVER_INT_DOC("SetBotPlayerCount", "computer players, 0 or more",
     "Sets the number of computer players the server list shows."),
    {"SetServerName", "name: string -- the server's name", "nothing",
     "Sets the server's name in the server list and keeps it for GetServerName. A name of another kind is an error "
     "and the call fails."},
    SERVER_TEXT_DOC("SetMapName", "the map's name", "Sets the map name the server list shows."),
    SERVER_FLAG_DOC("SetPasswordProtected", "Marks the server as needing a password, or not."),
    {"UpdateUserData", "id: int64 or int -- the player's store id; name: string -- the name shown; "
     "score: int -- the score shown",
     "int -- 1 or 0",
     "Updates the player's name and score as the server list shows them. Arguments of other kinds are an error and "
     "the call fails."},
    {"BeginAuthSession",
     "ticket: RawBuffer -- the ticket bytes a client made with GetAuthSessionTicket; id: int64 or int -- the "
     "client's store id",
     "int -- g_STEAM_BEGIN_AUTH_RESULT_*",
     "Starts checking the client's ticket; the final answer arrives through the auth ticket callback. Arguments of "
     "other kinds are an error and the call fails."},
    {"EndAuthSession", "id: int64 or int -- the client's store id", "nothing",
     "Ends the ticket session of a client that left. An id of another kind is an error and the call fails."},
    {"CancelAuthTicket", "ticket: int -- a ticket handle", "nothing",
     "Withdraws a ticket this server made. A ticket of another kind is an error and the call fails."},
    SERVER_CALLBACK_DOC("SetGmCallbackSteamServersConnected", "no arguments",
                        "when the server has connected to the store"),
    SERVER_CALLBACK_DOC("SetGmCallbackP2PSessionRequest", "(user id: int64)",
                        "when a user asks for a peer-to-peer session with the server"),
    SERVER_CALLBACK_DOC("SetGmCallbackP2PSessionConnectFail", "(user id: int64, error: int -- g_STEAM_P2P_ERROR_*)",
                        "when a peer-to-peer session fails to connect"),
    SERVER_CALLBACK_DOC("SetGmCallbackAuthTicketResponse",
                        "(user id: int64, response: int -- g_STEAM_AUTH_RESPONSE_*)",
                        "when the check of a client's ticket ends"),
    {"GetSteamID", "", "int64 -- 0 without the store", "The game server's own store id."},
    {"IsLoggedOn", "", "int -- 1 or 0", "1 while the server is logged on to the store."},
    {"IsSecure", "", "int -- 1 or 0", "1 when the store marks the server secure (cheat-protected)."},
    {"GetServerName", "", "string -- empty before SetServerName", "The name last given to SetServerName."},
};

#undef SERVER_TEXT_DOC
#undef SERVER_INT_DOC
#undef SERVER_FLAG_DOC
#undef SERVER_CALLBACK_DOC

// The constructor row for table K; the type's own rows are above.
const gmDocRow kKGameServerDocs[] = {
    {"NewGameServer", "", "GameServer", "Makes a game server object; nothing starts before its Init."},
};
// One wildcard row covers the four mode constants from RegisterGameServerLibrary.
const gmDocRow kGameServerGlobalDocs[] = {
    {"g_STEAM_SERVER_MODE_*", "", "int",
     "The server mode of GameServer.Init: INVALID 0, NO_AUTHENTICATION 1, AUTHENTICATION 2, "
     "AUTHENTICATION_AND_SECURE 3."},
};
// Files the method rows under the GameServer type, the constructor under K and the constants under
// the globals.
GM_DOC_TYPE("GameServer", kGameServerDocs);
GM_DOC_TABLE("K", kKGameServerDocs);
GM_DOC_TABLE("globals", kGameServerGlobalDocs);

}  // namespace
}  // namespace varrow_steam
