// varrow_steam::MatchmakingServers: the game servers of this application on
// the local network, for script. Script type "MatchmakingServers"
// (constructor K.NewMatchmakingServers): RequestLANServerList() asks the
// store (ignored while a request runs); the servers that answer for this
// application are collected, in arrival order, inside SteamAPI_RunCallbacks
// until the store reports the refresh complete; GetServerData(index, table)
// fills a table from one of them (an index outside the list is a script
// error). The previous request is released when a new one starts, and the
// running one when the object goes, so the store never calls a dead object.
#pragma once
#include <vector>

#include "engine/common/handle.h"
#include "lib/store/steam_api.h"

class gmMachine;

namespace varrow_steam {

class MatchmakingServers : public common::StrongHandledObject<MatchmakingServers, true, false>,
                           public ISteamMatchmakingServerListResponse {
public:
    MatchmakingServers() = default;
    ~MatchmakingServers();
    MatchmakingServers(const MatchmakingServers&) = delete;
    MatchmakingServers& operator=(const MatchmakingServers&) = delete;

    void RequestLANServerList();
    bool IsRequesting() const { return m_requesting; }
    const std::vector<gameserveritem_t>& Servers() const { return m_servers; }

    void ServerResponded(HServerListRequest request, int server) override;
    void ServerFailedToRespond(HServerListRequest request, int server) override;
    void RefreshComplete(HServerListRequest request, EMatchMakingServerResponse response) override;

private:
    void Release();

    std::vector<gameserveritem_t> m_servers;
    HServerListRequest m_request = nullptr;
    bool m_requesting = false;
    AppId_t m_app = 0;
};

void RegisterMatchmakingServersType(gmMachine* machine);

}  // namespace varrow_steam
