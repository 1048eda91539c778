// varrow_steam::GameServer: runs this process as a store game server for
// script. Script type "GameServer" (constructor K.NewGameServer): Init and
// Shutdown of the server interface, the server's description, logging on, the
// validation of the session tickets clients send, and four script functions
// (receiver as `this`, on a new thread) for the server's notices, which the
// store delivers only inside RunCallbacks: servers connected; a peer-to-peer
// session request (the user's id); a peer-to-peer failure (the id, the error);
// a ticket validation result (the user's id, the auth response).
//
// Before Init and after Shutdown the server operations do nothing (a result of
// 0, an empty id); GetServerName gives the name last set all the same.
#pragma once
#include <string>

#include "engine/common/handle.h"
#include "lib/store/steam_api.h"
#include "lib/varrow_netservices/gm_net_args.h"

class gmMachine;

namespace varrow_steam {

class GameServer : public common::StrongHandledObject<GameServer, true, false> {
public:
    enum Slot { kServersConnected, kP2PSessionRequest, kP2PSessionConnectFail, kAuthTicketResponse, kSlotCount };

    explicit GameServer(gmMachine* machine);

    std::string& ServerName() { return m_serverName; }
    varrow_netservices::ScriptCallback_s* Callbacks() { return m_callbacks; }

private:
    void OnServersConnected(SteamServersConnected_t* notice);
    void OnSessionRequest(P2PSessionRequest_t* notice);
    void OnConnectFail(P2PSessionConnectFail_t* notice);
    void OnAuthTicketResponse(ValidateAuthTicketResponse_t* notice);
    // Calls a slot's function with the arguments (int64 id, then ints).
    void Forward(Slot slot, int count, const gmVariable* params);

    std::string m_serverName;
    gmMachine* m_machine;
    varrow_netservices::ScriptCallback_s m_callbacks[kSlotCount];
    // Game-server callbacks, registered in this order and (as members)
    // unregistered in the reverse one.
    CCallback<GameServer, SteamServersConnected_t, true> m_serversConnected;
    CCallback<GameServer, P2PSessionRequest_t, true> m_sessionRequest;
    CCallback<GameServer, P2PSessionConnectFail_t, true> m_connectFail;
    CCallback<GameServer, ValidateAuthTicketResponse_t, true> m_authTicketResponse;
};

// Registers the type and the server-mode constants.
void RegisterGameServerLibrary(gmMachine* machine);

}  // namespace varrow_steam
