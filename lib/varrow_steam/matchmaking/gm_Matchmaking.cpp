/*
 * Keeps a list of this application's servers found on the local network and exposes it to script.
 * RequestLANServerList clears the list and starts a store request with this object as the
 * listener; the store then calls ServerResponded, which appends matching servers, and
 * RefreshComplete, which ends the requesting state. The script methods read the requesting flag,
 * the count and one server at a time, copying its fields into a table the caller supplies.
 */
#include "lib/varrow_steam/matchmaking/gm_Matchmaking.h"

#include <cstdio>

#include "lib/varrow_steam/script_args.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"

namespace varrow_steam {

// Releasing here ends any running request, so the store has no listener pointer to this object
// once it is gone.
MatchmakingServers::~MatchmakingServers() { Release(); }

void MatchmakingServers::Release() {
    // The request is released only while the store's server interface exists; either way the
    // handle and the flag are cleared.
    if (m_request)
        if (ISteamMatchmakingServers* servers = SteamMatchmakingServers()) servers->ReleaseRequest(m_request);
    m_request = nullptr;
    m_requesting = false;
}

void MatchmakingServers::RequestLANServerList() {
    if (m_requesting) return;
    // The previous, finished request is released first, so at most one request handle is held at a
    // time.
    Release();
    ISteamUtils* utils = SteamUtils();
    ISteamMatchmakingServers* servers = SteamMatchmakingServers();
    // The list is cleared before the store check, so a start without the store leaves it empty.
    m_servers.clear();
    if (!utils || !servers) return;
    m_app = utils->GetAppID();
    m_request = servers->RequestLANServerList(m_app, this);
    // A null handle means no search started, and IsRequesting stays false.
    m_requesting = m_request != nullptr;
}

void MatchmakingServers::ServerResponded(HServerListRequest request, int server) {
    ISteamMatchmakingServers* servers = SteamMatchmakingServers();
    const gameserveritem_t* item = servers ? servers->GetServerDetails(request, server) : nullptr;
    // Servers of other applications are skipped; a matching item is copied by value into the list.
    if (item && item->m_nAppID == m_app) m_servers.push_back(*item);
}

// Servers that do not answer are not recorded.
void MatchmakingServers::ServerFailedToRespond(HServerListRequest, int) {}

// The response code is not looked at: any outcome ends the requesting state. The request handle
// stays held until the next request or the destructor releases it.
void MatchmakingServers::RefreshComplete(HServerListRequest, EMatchMakingServerResponse) { m_requesting = false; }

namespace {

// Each binding takes the MatchmakingServers behind the call and raises a script exception when
// there is none.
#define LIST_SELF(signature)                              \
    gmBindArgs args(thread, GM_BIND_SITE(signature));     \
    MatchmakingServers* self = args.Self<MatchmakingServers>(); \
    if (!self) return GM_EXCEPTION

int gmMatchmakingServersRequestLANServerList(gmThread* thread) {
    LIST_SELF("RequestLANServerList()");
    self->RequestLANServerList();
    return GM_OK;
}

int gmMatchmakingServersIsRequesting(gmThread* thread) {
    LIST_SELF("IsRequesting()");
    thread->PushInt(self->IsRequesting() ? 1 : 0);
    return GM_OK;
}

int gmMatchmakingServersGetServerCount(gmThread* thread) {
    LIST_SELF("GetServerCount()");
    thread->PushInt(static_cast<i32>(self->Servers().size()));
    return GM_OK;
}

void FormatAddress(char* out, size_t size, uint32 ip, uint16 port) {
    std::snprintf(out, size, "%u.%u.%u.%u:%i", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF,
                  static_cast<int>(port));
}

// A fixed text field up to its first NUL (or its whole size).
void SetText(gmMachine* m, gmTableObject* table, const char* key, const char* text, size_t size) {
    // The length is counted only within the field's size, so a field with no NUL is cut at its end
    // rather than read past it.
    size_t n = 0;
    while (n < size && text[n]) ++n;
    table->SetByName(m, key, gmVariable::String(m->NewString(text, static_cast<i32>(n))));
}

int gmMatchmakingServersGetServerData(gmThread* thread) {
    LIST_SELF("GetServerData( index, table )");
    i32 index = 0;
    if (!args.Int(0, "index", index)) return GM_EXCEPTION;
    gmTableObject* table = args.Arg(1).GetTableObjectSafe();
    if (!table) return args.Error("expecting param 1 (table) as table");
    const auto& list = self->Servers();
    // The index is checked before use; -1, or an index equal to the count, gives a script error
    // that names both numbers.
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return args.Error("server index %d is outside the list of %d", index, static_cast<int>(list.size()));
    const gameserveritem_t& s = list[static_cast<size_t>(index)];
    gmMachine* m = thread->GetMachine();
    const uint32 ip = s.m_NetAdr.GetIP();
    char connection[32], query[32];
    FormatAddress(connection, sizeof(connection), ip, s.m_NetAdr.GetConnectionPort());
    FormatAddress(query, sizeof(query), ip, s.m_NetAdr.GetQueryPort());
    // A server with an empty name is listed under its connection address.
    if (s.m_szServerName[0])
        SetText(m, table, "name", s.m_szServerName, sizeof(s.m_szServerName));
    else
        SetText(m, table, "name", connection, sizeof(connection));
    auto setInt = [&](const char* key, i32 value) { table->SetByName(m, key, gmVariable::Int(value)); };
    setInt("ip", static_cast<i32>(ip));
    setInt("connection_port", s.m_NetAdr.GetConnectionPort());
    setInt("query_port", s.m_NetAdr.GetQueryPort());
    SetText(m, table, "connection_address_string", connection, sizeof(connection));
    SetText(m, table, "query_address_string", query, sizeof(query));
    setInt("ping", s.m_nPing);
    setInt("had_successful_response", s.m_bHadSuccessfulResponse ? 1 : 0);
    setInt("do_not_refresh", s.m_bDoNotRefresh ? 1 : 0);
    SetText(m, table, "game_dir", s.m_szGameDir, sizeof(s.m_szGameDir));
    SetText(m, table, "map", s.m_szMap, sizeof(s.m_szMap));
    SetText(m, table, "game_description", s.m_szGameDescription, sizeof(s.m_szGameDescription));
    setInt("app_id", static_cast<i32>(s.m_nAppID));
    setInt("players", s.m_nPlayers);
    setInt("max_players", s.m_nMaxPlayers);
    setInt("bot_players", s.m_nBotPlayers);
    setInt("password", s.m_bPassword ? 1 : 0);
    setInt("secure", s.m_bSecure ? 1 : 0);
    // The last-played time is narrowed to i32.
    setInt("time_last_played", static_cast<i32>(s.m_ulTimeLastPlayed));
    setInt("server_version", s.m_nServerVersion);
    setInt("steam_id_valid", s.m_steamID.IsValid() ? 1 : 0);
    // The store id keeps all 64 bits as an int64.
    table->SetByName(m, "steam_id", gmVariable::Int64(static_cast<i64>(s.m_steamID.ConvertToUint64())));
    SetText(m, table, "game_tags", s.m_szGameTags, sizeof(s.m_szGameTags));
    return GM_OK;
}

#undef LIST_SELF

const gmBindingRecord kRecords[] = {
    GM_BIND_METHOD_RECORD("RequestLANServerList", gmMatchmakingServersRequestLANServerList),
    GM_BIND_METHOD_RECORD("IsRequesting", gmMatchmakingServersIsRequesting),
    GM_BIND_METHOD_RECORD("GetServerCount", gmMatchmakingServersGetServerCount),
    GM_BIND_METHOD_RECORD("GetServerData", gmMatchmakingServersGetServerData),
};
const gmBindingClass kClass = {"MatchmakingServers", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

int NewMatchmakingServers(gmThread* thread) {
    // The strong handle keeps the new object alive until Push has handed it to the script wrapper;
    // from then on the script values holding it decide its life.
    common::StrongHandle<MatchmakingServers> list(new MatchmakingServers());
    StrongWrapper<MatchmakingServers>::Push(thread, list.Get());
    return GM_OK;
}

}  // namespace

void RegisterMatchmakingServersType(gmMachine* machine) {
    StrongWrapper<MatchmakingServers>::Register(machine, kClass, &NewMatchmakingServers);
}

}  // namespace varrow_steam

#include "script/gmDoc.h"

GM_DOC_TYPE_PAGE("MatchmakingServers", "online",
                 "The list of this game's servers on the local network, as the store finds them.",
                 "Made by `K.NewMatchmakingServers()`; it goes (ending a search under way) when the last value "
                 "holding it is collected.",
                 "online.md");
namespace {
// These rows describe the bindings in words; renaming a method or a table field above needs the
// matching change here.
const gmDocRow kMatchmakingServersDocs[] = {
    {"RequestLANServerList", "", "nothing",
     "Clears the list and starts searching the local network for servers of this game; servers are added as they "
     "answer. Ignored while a search runs; without the store the list stays empty."},
    {"IsRequesting", "", "int -- 1 or 0", "1 while a search is under way."},
    {"GetServerCount", "", "int", "The number of servers found so far."},
    {"GetServerData",
     "index: int -- 0 to GetServerCount() - 1; table: table -- receives the server's fields",
     "nothing",
     "Fills the table with the server's name, ip, connection_port, query_port, connection_address_string, "
     "query_address_string, ping (milliseconds), players, max_players, bot_players, map, game_dir, "
     "game_description, game_tags, app_id, password, secure, server_version, time_last_played, steam_id (int64) "
     "and flags. An index outside the list or arguments of other kinds are an error and the call fails."},
};
const gmDocRow kKMatchmakingDocs[] = {
    {"NewMatchmakingServers", "", "MatchmakingServers", "Makes an empty local server list."},
};
}  // namespace
GM_DOC_TYPE("MatchmakingServers", kMatchmakingServersDocs);
GM_DOC_TABLE("K", kKMatchmakingDocs);
