/*
 * Exposes the player's side of store authentication to script as the GameClient type. Each object
 * holds its machine and a store callback bound at construction to OnConnectFail. That callback
 * forwards a failed peer-to-peer session to the script function saved in the object's failure
 * callback. The script methods share the CLIENT_SELF preamble. The tracer keeps the saved function
 * reachable for the garbage collector while the object lives.
 */
#include "lib/varrow_steam/user/gm_GameClient.h"

#include <algorithm>

#include "lib/varrow_misc/raw_buffer.h"
#include "lib/varrow_steam/script_args.h"
#include "script/gmCall.h"
#include "script/gmMachine.h"

namespace varrow_steam {

GameClient::GameClient(gmMachine* machine)
    : m_machine(machine), m_connectFail(this, &GameClient::OnConnectFail) {}

void GameClient::OnConnectFail(P2PSessionConnectFail_t* notice) {
    // With no script function set the notice is dropped.
    if (!m_failure.function) return;
    gmCall call;
    if (!call.BeginFunction(m_machine, m_failure.function, m_failure.thisValue)) return;
    // The remote id goes as int64, the same form PushUserId gives script, followed by the store's
    // session error code.
    call.AddParam(gmVariable::Int64(static_cast<i64>(notice->m_steamIDRemote.ConvertToUint64())));
    call.AddParamInt(notice->m_eP2PSessionError);
    call.End();
}

namespace {

// Declares args and self for each method and fails the call as a script exception when Self yields
// no GameClient.
#define CLIENT_SELF(signature)                         \
    gmBindArgs args(thread, GM_BIND_SITE(signature));  \
    GameClient* self = args.Self<GameClient>();        \
    if (!self) return GM_EXCEPTION

// Fills the buffer with the ticket (empty when none was made); the handle.
int gmGameClientGetAuthSessionTicket(gmThread* thread) {
    CLIENT_SELF("GetAuthSessionTicket( buffer )");
    varrow_misc::RawBuffer* buffer = nullptr;
    if (!args.Object(0, "buffer", buffer)) return GM_EXCEPTION;
    // Holds a reference to the buffer for the rest of the call.
    common::StrongHandle<varrow_misc::RawBuffer> held(buffer);
    // The buffer is first grown to the largest ticket so the store has room to write into its
    // data.
    buffer->Bytes().resize(GameClient::kMaxTicketSize);
    uint32 length = 0;
    ISteamUser* user = SteamUser();
    const HAuthTicket ticket = user ? user->GetAuthSessionTicket(buffer->Bytes().data(), GameClient::kMaxTicketSize,
                                                                 &length)
                                    : k_HAuthTicketInvalid;
    // Trimmed to the reported length, clamped to kMaxTicketSize; a reported 240 bytes leaves 240,
    // while an invalid ticket leaves the buffer empty.
    buffer->Bytes().resize(ticket == k_HAuthTicketInvalid ? 0 : std::min<u32>(length, GameClient::kMaxTicketSize));
    // Without the store this pushes k_HAuthTicketInvalid, the same value as a failed request.
    thread->PushInt(static_cast<i32>(ticket));
    return GM_OK;
}

int gmGameClientCancelAuthTicket(gmThread* thread) {
    CLIENT_SELF("CancelAuthTicket( ticket )");
    i32 ticket = 0;
    if (!args.Int(0, "ticket", ticket)) return GM_EXCEPTION;
    // The int is cast back to the store's handle type; nothing is pushed, and nothing happens
    // without the store.
    if (ISteamUser* user = SteamUser()) user->CancelAuthTicket(static_cast<HAuthTicket>(ticket));
    return GM_OK;
}

int gmGameClientSetGmCallbackP2PSessionConnectFail(gmThread* thread) {
    CLIENT_SELF("SetGmCallbackP2PSessionConnectFail( receiver, function )");
    // Saving the receiver and function is left to SetScriptCallback; its result decides between
    // success and a script exception.
    return varrow_netservices::SetScriptCallback(thread, self->GetFailureCallback()) ? GM_OK : GM_EXCEPTION;
}

int gmGameClientGetSteamID(gmThread* thread) {
    CLIENT_SELF("GetSteamID()");
    // Without the store nothing is pushed.
    if (ISteamUser* user = SteamUser()) PushUserId(thread, user->GetSteamID().ConvertToUint64());
    return GM_OK;
}

#undef CLIENT_SELF

const gmBindingRecord kRecords[] = {
    GM_BIND_METHOD_RECORD("GetAuthSessionTicket", gmGameClientGetAuthSessionTicket),
    GM_BIND_METHOD_RECORD("CancelAuthTicket", gmGameClientCancelAuthTicket),
    GM_BIND_METHOD_RECORD("SetGmCallbackP2PSessionConnectFail", gmGameClientSetGmCallbackP2PSessionConnectFail),
    GM_BIND_METHOD_RECORD("GetSteamID", gmGameClientGetSteamID),
};
// Binds the method records to the type name GameClient under the K table.
const gmBindingClass kClass = {"GameClient", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

int NewGameClient(gmThread* thread) {
    // The handle holds a reference to the new client while the wrapper pushes it.
    common::StrongHandle<GameClient> client(new GameClient(thread->GetMachine()));
    StrongWrapper<GameClient>::Push(thread, client.Get());
    return GM_OK;
}

bool TraceGameClient(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone) {
    // Only the one failure callback is traced, so its receiver and function survive collection as
    // long as the object does.
    if (GameClient* self = static_cast<GameClient*>(object->m_user))
        varrow_netservices::TraceScriptCallbacks(gc, &self->GetFailureCallback(), 1, workDone);
    return true;
}

}  // namespace

void RegisterGameClientType(gmMachine* machine) {
    // Registers the constructor and the tracer with the type.
    StrongWrapper<GameClient>::Register(machine, kClass, &NewGameClient, &TraceGameClient);
}

}  // namespace varrow_steam

#include "script/gmDoc.h"

GM_DOC_TYPE_PAGE("GameClient", "online",
                 "The player's side of store authentication: session tickets for a game server and the notice of a "
                 "failed peer-to-peer session.",
                 "Made by `K.NewGameClient()`; it goes when the last value holding it is collected.",
                 "online.md");
namespace {
// Documentation rows for the GameClient methods.
const gmDocRow kGameClientDocs[] = {
    {"GetAuthSessionTicket", "buffer: RawBuffer -- receives the ticket's bytes",
     "int -- the ticket handle, 0 (g_STEAM_AUTH_TICKET_INVALID) when none",
     "Makes an authentication ticket (up to 1024 bytes) and puts its bytes in the buffer; without a ticket the "
     "buffer is left empty. A buffer of another kind is an error and the call fails."},
    {"CancelAuthTicket", "ticket: int -- a handle from GetAuthSessionTicket", "nothing",
     "Withdraws the ticket so a server can no longer accept it. A ticket of another kind is an error and the call "
     "fails."},
    {"SetGmCallbackP2PSessionConnectFail",
     "receiver: any -- `this` of the call; function: function -- called with (user id: int64, error: int)",
     "nothing",
     "Calls the function with the remote user's id and the store's error code whenever a peer-to-peer session "
     "fails to connect. A function of another kind is an error and the call fails."},
    {"GetSteamID", "", "int64 -- the player's store id; nothing without the store",
     "The signed-in player's store id."},
};
// Documentation of the constructor in the K table.
const gmDocRow kKGameClientDocs[] = {
    {"NewGameClient", "", "GameClient", "Makes the game client's authentication object."},
};
}  // namespace
GM_DOC_TYPE("GameClient", kGameClientDocs);
GM_DOC_TABLE("K", kKGameClientDocs);
