#include "lib/store/store_user_stats.h"

#include <string>

#include "lib/store/store_client.h"
#include "lib/store/store_dispatch.h"
#include "lib/store/store_folder.h"

namespace store {
namespace {

// Handles probed past a name's own before a name is refused.
constexpr int kMostProbes = 64;

uint64 NameHash(const std::string& name) {
    uint64 h = 0xcbf29ce484222325ull;
    for (unsigned char c : name) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

std::string BoardPath(uint64 handle) { return FolderPath() + "/leaderboards/" + FormatRecordId(handle) + ".board"; }

bool IsLeaderboardName(const std::string& name) {
    if (name.empty() || name.size() > size_t(k_cchLeaderboardNameMax)) return false;
    for (char c : name)
        if (c == '\n' || c == '\r' || c == '\0') return false;
    return true;
}

class UserStats final : public ISteamUserStats {
public:
    SteamAPICall_t FindLeaderboard(const char* name) override { return Find(name, false, 0, 0, "FindLeaderboard"); }
    SteamAPICall_t FindOrCreateLeaderboard(const char* name, ELeaderboardSortMethod sort,
                                           ELeaderboardDisplayType display) override {
        return Find(name, true, sort, display, "FindOrCreateLeaderboard");
    }

private:
    static SteamAPICall_t Find(const char* name, bool create, int sort, int display, const char* callName) {
        LeaderboardFindResult_t result{};
        result.m_hSteamLeaderboard = FindLeaderboardHandle(name ? name : "", create, sort, display);
        result.m_bLeaderboardFound = result.m_hSteamLeaderboard != 0;
        return StartCall(LeaderboardFindResult_t::k_iCallback, &result, sizeof(result), false, callName);
    }
};

UserStats g_userStats;

}  // namespace

SteamLeaderboard_t FindLeaderboardHandle(const std::string& name, bool create, int sort, int display) {
    if (!IsInitialised() || !IsLeaderboardName(name)) return 0;
    std::string error;
    if (!EnsureFolder(FolderPath() + "/leaderboards", &error)) return 0;
    FileLock lock;
    if (!lock.Acquire(FolderPath() + "/store.lock", true)) return 0;
    uint64 handle = NameHash(name);
    for (int probe = 0; probe < kMostProbes; ++probe, ++handle) {
        if (handle == 0) continue;
        Record record;
        if (ReadRecord(BoardPath(handle), &record)) {
            if (record["name"] == name) return handle;
            continue;  // another name holds this handle
        }
        if (!create) return 0;
        const Record made{{"name", name}, {"sort", std::to_string(sort)}, {"display", std::to_string(display)}};
        return WriteRecord(BoardPath(handle), made) ? handle : 0;
    }
    return 0;
}

}  // namespace store

ISteamUserStats* SteamUserStats() { return store::IsInitialised() ? &store::g_userStats : nullptr; }
