// varrow_steam::GameClient: the signed-in store user as a client of a game
// server. Script type "GameClient" (constructor K.NewGameClient): session
// tickets for a server to validate (at most 1,024 bytes, into a RawBuffer),
// their cancelling, the user's id, and a script function called when the
// store reports a failed peer-to-peer session (receiver as `this`, the
// remote user's id and the error code, on a new thread).
#pragma once
#include "engine/common/handle.h"
#include "lib/store/steam_api.h"
#include "lib/varrow_netservices/gm_net_args.h"

class gmMachine;

namespace varrow_steam {

class GameClient : public common::StrongHandledObject<GameClient, true, false> {
public:
    static constexpr int kMaxTicketSize = 1024;

    explicit GameClient(gmMachine* machine);

    varrow_netservices::ScriptCallback_s& GetFailureCallback() { return m_failure; }

private:
    void OnConnectFail(P2PSessionConnectFail_t* notice);

    gmMachine* m_machine;
    varrow_netservices::ScriptCallback_s m_failure;
    CCallback<GameClient, P2PSessionConnectFail_t> m_connectFail;
};

// Registers the type (called by RegisterUserLibrary).
void RegisterGameClientType(gmMachine* machine);

}  // namespace varrow_steam
