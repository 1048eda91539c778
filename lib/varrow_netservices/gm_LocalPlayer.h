// "LocalPlayer": the script face of one local player, made with
// orm.NewLocalPlayer(userId). Script asks through it for presence, friends,
// leaderboard scores, cloud data and user variables, and installs functions
// that are called, each on a new script thread, when the matching results
// arrive. Downloaded leaderboard entries are kept in a score cache whose
// indexes script passes back (RequestUserVars, GetRemoteUserData).
//
// Also registers the local-player constants (g_NET_STATE_*, g_FRIENDS_*, ...)
// and the function tables "Leaderboards" and "CloudStorage" of the
// leaderboard and cloud registries.
//
// A method without a local player of its user id, or whose player has no
// leaderboards or cloud storage (the LAN back end has none), does nothing and
// returns its default. A wrong-typed argument logs a script error; the method
// returns null and the thread goes on.
#pragma once
#include "engine/common/handle.h"
#include "engine/core/array.h"
#include "engine/core/string.h"
#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"
#include "lib/varrow_netservices/gm_net_args.h"

class gmMachine;

namespace varrow_netservices {

class GmLocalPlayer : public common::StrongHandledObject<GmLocalPlayer> {
public:
    enum Slot_e : int {
        kFriendsUpdated,
        kLeaderboardUpload,
        kLeaderboardResult,
        kLeaderboardResultsStart,
        kLeaderboardResultsFinish,
        kUserVariablesSet,
        kUserVariablesGet,
        kUserDataSet,
        kUserDataGet,
        kSlotCount
    };

    GmLocalPlayer(gmMachine* machine, i32 userId);
    ~GmLocalPlayer();

    i32 GetUserId() const { return m_userId; }
    ScriptCallback_s& GetCallback(int slot) { return m_callbacks[slot]; }
    const ScriptCallback_s* GetCallbacks() const { return m_callbacks; }
    orm::Array<orm::LeaderboardEntry_s>& GetScoreCache() { return m_scoreCache; }
    orm::Array<orm::UserVariable_s>& GetPendingVariables() { return m_pendingVariables; }
    void SetPatternFilter(const char* pattern);
    void ClearPatternFilter();
    void SetUserDataAsStreamer(bool on) { m_userDataAsStreamer = on ? 1 : 0; }

    // Calls the user-data-get function as a result 13 would.
    void RunUserDataGet(i32 userId, i32 code, const void* data, i32 size);

private:
    struct Value_s {
        enum Kind_e { kInt, kInt64, kText } kind;
        i64 number;
        const char* text;
    };
    void Run(int slot, std::initializer_list<Value_s> values);

    void OnFriendsUpdated(const orm::FriendsUpdatedResult_s* r);
    void OnLeaderboard(const orm::LeaderboardResult_s* r);
    void OnLeaderboardUpload(const orm::LeaderboardUploadResult_s* r);
    void OnUserVariablesSet(const orm::SetUserVariablesResult_s* r);
    void OnUserVariablesGet(const orm::GetUserVariablesResult_s* r);
    void OnUserDataSet(const orm::SetUserDataResult_s* r);
    void OnUserDataGet(const orm::GetUserDataResult_s* r);

    orm::NetCallback<GmLocalPlayer, orm::FriendsUpdatedResult_s> m_friendsListener;
    orm::NetCallback<GmLocalPlayer, orm::LeaderboardResult_s> m_leaderboardListener;
    orm::NetCallback<GmLocalPlayer, orm::LeaderboardUploadResult_s> m_uploadListener;
    orm::NetCallback<GmLocalPlayer, orm::SetUserVariablesResult_s> m_variablesSetListener;
    orm::NetCallback<GmLocalPlayer, orm::GetUserVariablesResult_s> m_variablesGetListener;
    orm::NetCallback<GmLocalPlayer, orm::SetUserDataResult_s> m_dataSetListener;
    orm::NetCallback<GmLocalPlayer, orm::GetUserDataResult_s> m_dataGetListener;
    gmMachine* m_machine;
    ScriptCallback_s m_callbacks[kSlotCount];
    u8 m_userDataAsStreamer = 0;
    i32 m_userId;
    orm::Array<orm::LeaderboardEntry_s> m_scoreCache;
    orm::String_c m_patternFilter;
    u8 m_filterOn = 0;
    orm::Array<orm::UserVariable_s> m_pendingVariables;
};

// The type (constructor orm.NewLocalPlayer), the constants and the two tables.
void RegisterLocalPlayerLibrary(gmMachine* machine);

}  // namespace varrow_netservices
