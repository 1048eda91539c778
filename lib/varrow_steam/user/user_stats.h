// varrow_steam::UserStats: whether the signed-in user's statistics have come
// from the store (UserStatsReceived_t with success). One program-wide
// instance, started at application initialisation and stopped at shutdown;
// the script functions RequestCurrentStats and AreUserStatsReady of KSteam.
#pragma once
#include "engine/core/types.h"
#include "lib/store/steam_api.h"

class gmMachine;

namespace varrow_steam {

class UserStats {
public:
    enum State_e : i32 { kNotReceived = 0, kReceived = 2 };

    static UserStats& Get();
    static void Init() { Get().Start(); }
    static void Shutdown() { Get().Stop(); }

    i32 GetState() const { return m_state; }
    bool IsActive() const { return m_active != 0; }
    // Asks the store for the user's statistics (UserStatsReceived_t answers).
    void RequestCurrentStats();

private:
    void Start();
    void Stop();
    void OnReceived(UserStatsReceived_t* result);
    void OnStored(UserStatsStored_t*) {}

    CCallbackManual<UserStats, UserStatsReceived_t> m_received;
    CCallbackManual<UserStats, UserStatsStored_t> m_stored;
    i32 m_state = kNotReceived;
    u8 m_active = 0;
};

void RegisterUserStatsLibrary(gmMachine* machine);

}  // namespace varrow_steam
