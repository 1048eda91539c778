// varrow_steam::AchievementManager: the achievements the scripts declare,
// kept in step with the store (unlocked flag, display name, description),
// with requests to unlock or lock them. One program-wide instance, started at
// application initialisation when the store is there and stopped at shutdown.
// The local flags change only when the manager synchronises (on request, or
// when the user's statistics arrive) and when the store reports an unlock;
// the requests themselves never touch them.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/core/types.h"
#include "lib/store/steam_api.h"

class gmMachine;

namespace varrow_steam {

class AchievementManager {
public:
    struct Achievement_s {
        std::string name;
        std::string description;
        bool unlocked = false;
    };

    static AchievementManager& Get();
    static void Init() { Get().Start(); }
    static void Shutdown() { Get().Stop(); }

    bool IsInitialised() const { return m_initialised; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    // Adds a key (once initialised; a known key changes nothing).
    void Register(const std::string& key);
    // Reads every key's flag, name and description from the store.
    void Synchronise();
    bool IsUnlocked(const std::string& key) const;
    // False (and nothing asked) for an achievement already unlocked here.
    bool RequestUnlock(const std::string& key);
    void RequestUnlockAll();
    void RequestLockAll();
    void NotifyProgress(const std::string& key, i32 current, i32 maximum);
    const Achievement_s* Find(const std::string& key) const;

private:
    void Start();
    void Stop();
    void Unlock(const std::string& key);
    bool CanRequest(const std::string& key) const;
    void OnStatsReceived(UserStatsReceived_t* result);
    void OnAchievementStored(UserAchievementStored_t* notice);

    CCallbackManual<AchievementManager, UserAchievementStored_t> m_storedCallback;
    CCallbackManual<AchievementManager, UserStatsReceived_t> m_receivedCallback;
    u32 m_appId = 0;
    std::map<std::string, Achievement_s> m_achievements;
    std::vector<std::string> m_keys;  // in registration order
    bool m_initialised = false;
    bool m_enabled = true;
};

void RegisterAchievementLibrary(gmMachine* machine);

}  // namespace varrow_steam
