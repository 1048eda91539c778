/*
 * Keeps the achievements that scripts register in step with the store, through one lazily built
 * manager. Start ties two store callbacks to the manager and records the app id. Until Start has
 * run, Register ignores keys and no unlock or lock request is sent. Requests go straight to the
 * store and leave the local flags alone. Those flags change only in Synchronise, which runs on
 * request or when this app's stats arrive, and in the stored-achievement callback, which re-reads
 * one key. The script functions at the end are thin wrappers over the single instance, added to
 * the KSteam table.
 */
#include "lib/varrow_steam/user/achievement_manager.h"

#include <algorithm>

#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmThread.h"

namespace varrow_steam {

AchievementManager& AchievementManager::Get() {
    // Built on the first call and never deleted here, so every later call returns the same object.
    static AchievementManager* manager = new AchievementManager();
    return *manager;
}

void AchievementManager::Start() {
    ISteamUtils* utils = SteamUtils();
    // Without the store's utilities the manager stays uninitialised: Register then ignores every
    // key and CanRequest refuses every request.
    if (!utils) return;
    m_storedCallback.Register(this, &AchievementManager::OnAchievementStored);
    m_receivedCallback.Register(this, &AchievementManager::OnStatsReceived);
    // Both callbacks compare the game id they receive with this value, so notices for another app
    // are dropped.
    m_appId = utils->GetAppID();
    m_initialised = true;
}

void AchievementManager::Stop() {
    m_storedCallback.Unregister();
    // The statistics listener stays until the manager itself goes (at exit);
    // it only synchronises what is registered, which is nothing now.
    m_achievements.clear();
    // Both containers are cleared together so the map and the ordered key list never disagree;
    // m_enabled keeps its value across a restart.
    m_keys.clear();
    m_initialised = false;
}

void AchievementManager::Register(const std::string& key) {
    // The map lookup keeps duplicates out, so each key appears once in m_keys.
    if (!m_initialised || m_achievements.count(key)) return;
    m_achievements.emplace(key, Achievement_s{});
    m_keys.push_back(key);
}

void AchievementManager::Synchronise() {
    ISteamUserStats* stats = SteamUserStats();
    if (!stats) return;
    for (auto& [key, achievement] : m_achievements) {
        bool unlocked = false;
        // When the store cannot read the flag the old local value stays, but name and description
        // are overwritten on every pass.
        if (stats->GetAchievement(key.c_str(), &unlocked)) achievement.unlocked = unlocked;
        achievement.name = stats->GetAchievementDisplayAttribute(key.c_str(), "name");
        achievement.description = stats->GetAchievementDisplayAttribute(key.c_str(), "desc");
    }
}

const AchievementManager::Achievement_s* AchievementManager::Find(const std::string& key) const {
    const auto it = m_achievements.find(key);
    // The pointer stays valid while more keys are registered, since map insertion does not move
    // nodes, and dangles once Stop clears the map.
    return it == m_achievements.end() ? nullptr : &it->second;
}

bool AchievementManager::IsUnlocked(const std::string& key) const {
    const Achievement_s* a = Find(key);
    return a && a->unlocked;
}

bool AchievementManager::CanRequest(const std::string& key) const {
    // All four must hold: started, enabled by script, store present and key registered; an unknown
    // key is never sent to the store.
    return m_initialised && m_enabled && SteamUserStats() && m_achievements.count(key);
}

void AchievementManager::Unlock(const std::string& key) {
    if (!CanRequest(key)) return;
    ISteamUserStats* stats = SteamUserStats();
    // Stats are stored only when the store accepted the unlock; the local flag waits for the
    // store's stored-achievement notice.
    if (stats->SetAchievement(key.c_str())) stats->StoreStats();
}

bool AchievementManager::RequestUnlock(const std::string& key) {
    // Only an already-unlocked local flag returns false; an unregistered key or disabled
    // achievements still return true although Unlock then sends nothing.
    if (IsUnlocked(key)) return false;
    Unlock(key);
    return true;
}

void AchievementManager::RequestUnlockAll() {
    // A copy: the store's answers never arrive inside these calls, but the
    // list is the manager's own.
    const std::vector<std::string> keys = m_keys;
    for (const std::string& key : keys) Unlock(key);
}

void AchievementManager::RequestLockAll() {
    // Clears on the store without StoreStats and without touching the local flags, which stay set
    // until the next Synchronise.
    for (const std::string& key : m_keys)
        if (CanRequest(key)) SteamUserStats()->ClearAchievement(key.c_str());
}

void AchievementManager::NotifyProgress(const std::string& key, i32 current, i32 maximum) {
    // Neither registration nor initialisation is checked here, only the enabled flag and the
    // store's presence.
    if (!m_enabled) return;
    // The casts reinterpret negative values: a current of -1 reaches the store as 4294967295.
    if (ISteamUserStats* stats = SteamUserStats())
        stats->IndicateAchievementProgress(key.c_str(), static_cast<u32>(current), static_cast<u32>(maximum));
}

void AchievementManager::OnStatsReceived(UserStatsReceived_t* result) {
    // Any stats arrival for this app re-reads every registered achievement.
    if (result->m_nGameID == m_appId) Synchronise();
}

void AchievementManager::OnAchievementStored(UserAchievementStored_t* notice) {
    // A non-zero maximum progress marks a progress notice rather than a completed unlock, so only
    // unlocks pass.
    if (notice->m_nGameID != m_appId || notice->m_nMaxProgress != 0) return;
    // The name is cut at its first NUL, or at the array's end when none is there, so an
    // unterminated name still yields a bounded key.
    const std::string key(notice->m_rgchAchievementName,
                          std::find(notice->m_rgchAchievementName,
                                    notice->m_rgchAchievementName + sizeof(notice->m_rgchAchievementName), '\0'));
    const auto it = m_achievements.find(key);
    ISteamUserStats* stats = SteamUserStats();
    if (it == m_achievements.end() || !stats) return;
    bool unlocked = false;
    // The flag is re-read from the store rather than set to true, so a refused read leaves it
    // unchanged.
    if (stats->GetAchievement(key.c_str(), &unlocked)) it->second.unlocked = unlocked;
}

namespace {

// Shortcut to the single manager for the script wrappers below.
AchievementManager& M() { return AchievementManager::Get(); }

int SetEnabledAchievement(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("SetEnabledAchievement( flag )"));
    i32 flag = 0;
    if (!args.Int(0, "flag", flag)) return GM_EXCEPTION;
    // Any non-zero int enables; the function pushes no result.
    M().SetEnabled(flag != 0);
    return GM_OK;
}

int SychronizeAchievements(gmThread* thread) {
    M().Synchronise();
    thread->PushNull();
    return GM_OK;
}

int RegisterAchievement(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("RegisterAchievement( key )"));
    const char* key = nullptr;
    if (!args.String(0, "key", key)) return GM_EXCEPTION;
    // The C string becomes a std::string key; a call before Start is silently ignored.
    M().Register(key);
    thread->PushNull();
    return GM_OK;
}

int IsAchievementUnlocked(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("IsAchievementUnlocked( key )"));
    const char* key = nullptr;
    if (!args.String(0, "key", key)) return GM_EXCEPTION;
    thread->PushInt(M().IsUnlocked(key) ? 1 : 0);
    return GM_OK;
}

int RequestUnlockAchievement(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("RequestUnlockAchievement( key )"));
    const char* key = nullptr;
    if (!args.String(0, "key", key)) return GM_EXCEPTION;
    thread->PushInt(M().RequestUnlock(key) ? 1 : 0);
    return GM_OK;
}

int RequestUnlockAllAchievements(gmThread* thread) {
    M().RequestUnlockAll();
    thread->PushNull();
    return GM_OK;
}

int RequestLockAllAchievements(gmThread* thread) {
    M().RequestLockAll();
    thread->PushNull();
    return GM_OK;
}

int NotifyAchievementProgress(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NotifyAchievementProgress( key, current, maximum )"));
    const char* key = nullptr;
    i32 current = 0, maximum = 0;
    if (!args.String(0, "key", key) || !args.Int(1, "current", current) || !args.Int(2, "maximum", maximum))
        return GM_EXCEPTION;
    // Pushes no result, unlike the wrappers that push null.
    M().NotifyProgress(key, current, maximum);
    return GM_OK;
}

}  // namespace

void RegisterAchievementLibrary(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"SetEnabledAchievement", &SetEnabledAchievement, nullptr},
        {"SychronizeAchievements", &SychronizeAchievements, nullptr},
        {"RegisterAchievement", &RegisterAchievement, nullptr},
        {"IsAchievementUnlocked", &IsAchievementUnlocked, nullptr},
        {"RequestUnlockAchievement", &RequestUnlockAchievement, nullptr},
        {"RequestUnlockAllAchievements", &RequestUnlockAllAchievements, nullptr},
        {"RequestLockAllAchievements", &RequestLockAllAchievements, nullptr},
        {"NotifyAchievementProgress", &NotifyAchievementProgress, nullptr},
    };
    // The entry count is taken from the array size, so adding a row needs no other change.
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "KSteam");
}

}  // namespace varrow_steam

#include "script/gmDoc.h"

namespace {
// Documentation rows for the KSteam achievement functions above, shown to script authors.
const gmDocRow kAchievementDocs[] = {
    {"SetEnabledAchievement", "flag: int -- non-zero enables", "nothing",
     "Allows or stops unlock and lock requests (reading stays allowed). A flag of another kind is an error and the "
     "call fails."},
    {"SychronizeAchievements", "", "null",
     "Reads every registered achievement's unlocked flag, name and description from the store again; done by "
     "itself whenever the player's stats arrive. Does nothing without the store."},
    {"RegisterAchievement", "key: string -- the achievement's store key", "null",
     "Adds the achievement to the ones the game tracks; a key already known, or a call before the store started, "
     "does nothing. A key of another kind is an error and the call fails."},
    {"IsAchievementUnlocked", "key: string -- the achievement's registered name", "int -- 1 or 0",
     "1 when the tracked achievement is unlocked; 0 for an unknown key. A key of another kind is an error and the "
     "call fails."},
    {"RequestUnlockAchievement", "key: string -- the achievement's registered name",
     "int -- 0 when already unlocked, else 1",
     "Asks the store to unlock the achievement and save the stats; the request does nothing when achievements are "
     "disabled, the store is missing or the key is not registered. A key of another kind is an error and the call "
     "fails."},
    {"RequestUnlockAllAchievements", "", "null", "Requests the unlock of every registered achievement."},
    {"RequestLockAllAchievements", "", "null",
     "Clears every registered achievement on the store (without saving the stats), under the same conditions as "
     "an unlock."},
    {"NotifyAchievementProgress",
     "key: string -- the achievement's registered name; current: int -- progress so far; "
     "maximum: int -- progress that unlocks", "nothing",
     "Shows the store's progress notice for the achievement when achievements are enabled. Arguments of other "
     "kinds are an error and the call fails."},
};
}  // namespace
GM_DOC_TABLE("KSteam", kAchievementDocs);
