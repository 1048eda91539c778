/*
 * Tracks whether the store has delivered the signed-in user's stats. One never-deleted instance
 * attaches its manual callbacks in Start and detaches them in Stop. The request and the ready test
 * are exposed to script under KSteam.
 */
#include "lib/varrow_steam/user/user_stats.h"

#include "script/gmMachine.h"
#include "script/gmThread.h"

namespace varrow_steam {

UserStats& UserStats::Get() {
    // Allocated once and never freed, so the reference stays valid until the program exits.
    static UserStats* stats = new UserStats();
    return *stats;
}

void UserStats::Start() {
    m_received.Register(this, &UserStats::OnReceived);
    m_stored.Register(this, &UserStats::OnStored);
    m_active = 1;
}

void UserStats::Stop() {
    // Calling Stop without Start, or calling it twice, does nothing.
    if (!m_active) return;
    m_received.Unregister();
    m_stored.Unregister();
    m_active = 0;
}

void UserStats::OnReceived(UserStatsReceived_t* result) {
    // A failed answer leaves the state as it was, and nothing ever sets it back to kNotReceived.
    if (result->m_eResult == k_EResultOK) m_state = kReceived;
}

void UserStats::RequestCurrentStats() {
    if (ISteamUserStats* stats = SteamUserStats()) stats->RequestCurrentStats();
}

namespace {

int RequestCurrentStats(gmThread* thread) {
    UserStats::Get().RequestCurrentStats();
    thread->PushNull();
    return GM_OK;
}

int AreUserStatsReady(gmThread* thread) {
    thread->PushInt(UserStats::Get().GetState() == UserStats::kReceived ? 1 : 0);
    return GM_OK;
}

}  // namespace

void RegisterUserStatsLibrary(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"RequestCurrentStats", &RequestCurrentStats, nullptr},
        {"AreUserStatsReady", &AreUserStatsReady, nullptr},
    };
    // The count 2 must match the number of entries in kFunctions.
    machine->AddFunctionTable(kFunctions, 2, "KSteam");
}

}  // namespace varrow_steam

#include "script/gmDoc.h"

namespace {
const gmDocRow kUserStatsDocs[] = {
    {"RequestCurrentStats", "", "null",
     "Asks the store for the player's stats and achievements; `AreUserStatsReady` turns 1 when they arrive. "
     "Does nothing without the store."},
    {"AreUserStatsReady", "", "int -- 1 or 0",
     "1 once the store has sent the player's stats and achievements, else 0."},
};
}  // namespace
GM_DOC_TABLE("KSteam", kUserStatsDocs);
