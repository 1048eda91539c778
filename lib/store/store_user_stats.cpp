#include "lib/store/store_user_stats.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "lib/store/store_client.h"
#include "lib/store/store_dispatch.h"
#include "lib/store/store_faults.h"
#include "lib/store/store_folder.h"

namespace store {
namespace {

constexpr size_t kKeptDownloads = 16;
// Handles probed past a name's own before a name is refused.
constexpr int kMostProbes = 64;

struct Entry {
    uint64 user = 0;
    int32 score = 0;
    uint64 sequence = 0;
    UGCHandle_t ugc = k_UGCHandleInvalid;
    std::vector<int32> details;
};

struct Download {
    SteamLeaderboardEntries_t handle = 0;
    std::vector<Entry> entries;  // ranked
    std::vector<int32> ranks;
};

struct Stats {
    bool ownLoaded = false;
    std::map<std::string, int32> own;
    std::set<std::string> achieved;
    std::set<std::string> unlockedSinceStore;
    Record definitions;            // as last read
    std::set<std::string> texts;   // every attribute text handed out, kept in place
    std::map<uint64, std::map<std::string, int32>> received;
    std::deque<Download> downloads;
    SteamLeaderboardEntries_t nextEntries = 1;
};

Stats& S() {
    static Stats* stats = new Stats();
    return *stats;
}

std::string AppFolder(const char* kind) {
    return FolderPath() + "/" + kind + "/" + std::to_string(LocalAppId());
}

bool EnsureAppFolder(const char* kind) {
    std::string error;
    return EnsureFolder(FolderPath() + "/" + kind, &error) && EnsureFolder(AppFolder(kind), &error);
}

std::string StatsPath(uint64 user) { return AppFolder("stats") + "/" + FormatRecordId(user) + ".stats"; }

std::map<std::string, int32> ReadStats(uint64 user, std::set<std::string>* achieved = nullptr) {
    std::map<std::string, int32> out;
    Record r;
    if (!ReadRecord(StatsPath(user), &r)) return out;
    for (const auto& [key, value] : r) {
        if (key.rfind("stat.", 0) == 0) out[key.substr(5)] = static_cast<int32>(std::strtol(value.c_str(), nullptr, 10));
        if (achieved && key.rfind("achievement.", 0) == 0 && value == "1") achieved->insert(key.substr(12));
    }
    return out;
}

// Whether the application defines the achievement (re-reads the definitions).
bool IsAchievement(const char* name) {
    if (!IsValidStatName(name)) return false;
    Record r;
    if (!ReadRecord(AchievementDefinitionsPath(), &r)) r.clear();
    S().definitions = std::move(r);
    const auto it = S().definitions.find(std::string("name.") + name);
    return it != S().definitions.end();
}

bool ParseInt(const char*& p, long long* out) {
    while (*p == ' ') ++p;
    if (!*p) return false;
    char* end = nullptr;
    errno = 0;
    *out = std::strtoll(p, &end, 0);
    if (end == p || errno != 0) return false;
    p = end;
    return true;
}

// The entries of a board record (malformed ones are skipped).
std::vector<Entry> ReadEntries(const Record& r) {
    std::vector<Entry> out;
    for (const auto& [key, value] : r) {
        if (key.rfind("user.", 0) != 0) continue;
        Entry e;
        if (!ParseRecordId(key.substr(5), &e.user)) continue;
        const char* p = value.c_str();
        long long score = 0, sequence = 0;
        if (!ParseInt(p, &score) || !ParseInt(p, &sequence)) continue;
        while (*p == ' ') ++p;
        uint64_t ugc = 0;
        if (std::strcmp(p, "-") != 0 && !ParseRecordId(p, &ugc)) continue;
        e.score = static_cast<int32>(score);
        e.sequence = static_cast<uint64>(sequence);
        e.ugc = ugc ? ugc : k_UGCHandleInvalid;
        const auto d = r.find("details." + key.substr(5));
        if (d != r.end()) {
            const char* q = d->second.c_str();
            long long v = 0;
            while (e.details.size() < size_t(k_cLeaderboardDetailsMax) && ParseInt(q, &v))
                e.details.push_back(static_cast<int32>(v));
        }
        out.push_back(std::move(e));
    }
    return out;
}

void WriteEntry(Record& r, const Entry& e) {
    const std::string id = FormatRecordId(e.user);
    r["user." + id] = std::to_string(e.score) + " " + std::to_string(e.sequence) + " " +
                      (e.ugc == k_UGCHandleInvalid ? std::string("-") : FormatRecordId(e.ugc));
    std::string details;
    for (size_t i = 0; i < e.details.size(); ++i) details += (i ? " " : "") + std::to_string(e.details[i]);
    r["details." + id] = details;
}

bool Better(int sort, int32 a, int32 b) { return sort == k_ELeaderboardSortMethodAscending ? a < b : a > b; }

void Rank(std::vector<Entry>& entries, int sort) {
    std::stable_sort(entries.begin(), entries.end(), [sort](const Entry& a, const Entry& b) {
        if (a.score != b.score) return Better(sort, a.score, b.score);
        return a.sequence < b.sequence;
    });
}

int SortOf(const Record& r) {
    return std::strtol(r.count("sort") ? r.at("sort").c_str() : "2", nullptr, 10) == 1
               ? k_ELeaderboardSortMethodAscending
               : k_ELeaderboardSortMethodDescending;
}

// 1-based rank of the user's entry, 0 when it has none.
int RankOf(const std::vector<Entry>& ranked, uint64 user) {
    for (size_t i = 0; i < ranked.size(); ++i)
        if (ranked[i].user == user) return static_cast<int>(i + 1);
    return 0;
}

class UserStats final : public ISteamUserStats {
public:
    bool GetStat(const char* name, int32* value) override {
        if (!IsValidStatName(name) || !value) return false;
        LoadOwn();
        const auto it = S().own.find(name);
        *value = it == S().own.end() ? 0 : it->second;
        return true;
    }
    bool SetStat(const char* name, int32 value) override {
        if (!IsValidStatName(name)) return false;
        LoadOwn();
        S().own[name] = value;
        return true;
    }
    bool StoreStats() override {
        LoadOwn();
        UserStatsStored_t result{LocalAppId(), k_EResultOK};
        if (ShouldFail("StoreStats")) {
            result.m_eResult = k_EResultFail;
        } else {
            FileLock lock;
            Record r;
            for (const auto& [name, value] : S().own) r["stat." + name] = std::to_string(value);
            for (const std::string& name : S().achieved) r["achievement." + name] = "1";
            if (!EnsureAppFolder("stats") || !lock.Acquire(FolderPath() + "/store.lock", true) ||
                !WriteRecord(StatsPath(LocalUserId()), r))
                result.m_eResult = k_EResultFail;
        }
        PostCallback(k_iUserStatsStored, &result, sizeof(result));
        if (result.m_eResult == k_EResultOK) {
            for (const std::string& name : S().unlockedSinceStore) PostAchievementStored(name.c_str(), 0, 0);
            S().unlockedSinceStore.clear();
        }
        return true;
    }
    bool RequestCurrentStats() override {
        UserStatsReceived_t result{LocalAppId(), k_EResultOK, CSteamID(LocalUserId())};
        if (ShouldFail("RequestCurrentStats")) {
            result.m_eResult = k_EResultFail;
        } else {
            S().ownLoaded = false;
            S().unlockedSinceStore.clear();
            LoadOwn();
        }
        PostCallback(k_iUserStatsReceived, &result, sizeof(result));
        return true;
    }
    bool GetAchievement(const char* name, bool* achieved) override {
        if (!achieved || !IsAchievement(name)) return false;
        LoadOwn();
        *achieved = S().achieved.count(name) != 0;
        return true;
    }
    bool SetAchievement(const char* name) override {
        if (!IsAchievement(name)) return false;
        LoadOwn();
        if (S().achieved.insert(name).second) S().unlockedSinceStore.insert(name);
        return true;
    }
    bool ClearAchievement(const char* name) override {
        if (!IsAchievement(name)) return false;
        LoadOwn();
        S().achieved.erase(name);
        S().unlockedSinceStore.erase(name);
        return true;
    }
    const char* GetAchievementDisplayAttribute(const char* name, const char* key) override {
        if (!key || !IsAchievement(name)) return "";
        const auto it = S().definitions.find(std::string(key) + "." + name);
        return it == S().definitions.end() ? "" : S().texts.insert(it->second).first->c_str();
    }
    bool IndicateAchievementProgress(const char* name, uint32 current, uint32 max) override {
        if (!IsAchievement(name) || max == 0 || current > max) return false;
        LoadOwn();
        if (S().achieved.count(name)) return false;
        PostAchievementStored(name, current, max);
        return true;
    }
    SteamAPICall_t RequestUserStats(CSteamID user) override {
        UserStatsReceived_t result{LocalAppId(), k_EResultOK, user};
        if (!user.IsValid() || !FindUserName(user.ConvertToUint64()))
            result.m_eResult = k_EResultFail;
        else
            S().received[user.ConvertToUint64()] = ReadStats(user.ConvertToUint64());
        return StartCall(k_iUserStatsReceived, &result, sizeof(result), false, "RequestUserStats");
    }
    bool GetUserStat(CSteamID user, const char* name, int32* value) override {
        const auto it = S().received.find(user.ConvertToUint64());
        if (it == S().received.end() || !IsValidStatName(name) || !value) return false;
        const auto stat = it->second.find(name);
        *value = stat == it->second.end() ? 0 : stat->second;
        return true;
    }

    SteamAPICall_t FindOrCreateLeaderboard(const char* name, ELeaderboardSortMethod sort,
                                           ELeaderboardDisplayType display) override {
        return Find(name, true, sort, display, "FindOrCreateLeaderboard");
    }
    SteamAPICall_t FindLeaderboard(const char* name) override {
        return Find(name, false, k_ELeaderboardSortMethodDescending, k_ELeaderboardDisplayTypeNumeric,
                    "FindLeaderboard");
    }

    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, ELeaderboardUploadScoreMethod method, int32 score,
                                          const int32* details, int detailCount) override {
        LeaderboardScoreUploaded_t result{0, board, score, 0, 0, 0};
        detailCount = std::clamp(detailCount, 0, k_cLeaderboardDetailsMax);
        FileLock lock;
        Record r;
        if (lock.Acquire(FolderPath() + "/store.lock", true) && ReadRecord(BoardPath(board), &r) && r.count("name")) {
            std::vector<Entry> entries = ReadEntries(r);
            const int sort = SortOf(r);
            Rank(entries, sort);
            const uint64 user = LocalUserId();
            const int previous = RankOf(entries, user);
            result.m_nGlobalRankPrevious = previous;
            const bool replace = previous == 0 || method == k_ELeaderboardUploadScoreMethodForceUpdate ||
                                 (method == k_ELeaderboardUploadScoreMethodKeepBest &&
                                  Better(sort, score, entries[size_t(previous - 1)].score));
            if (replace) {
                const uint64 sequence = std::strtoull(r["next"].c_str(), nullptr, 10);
                Entry e;
                e.user = user;
                e.score = score;
                e.sequence = sequence;
                if (details) e.details.assign(details, details + detailCount);
                if (previous) entries.erase(entries.begin() + (previous - 1));
                entries.push_back(e);
                Rank(entries, sort);
                WriteEntry(r, e);
                r["next"] = std::to_string(sequence + 1);
                if (WriteRecord(BoardPath(board), r)) {
                    result.m_bSuccess = 1;
                    result.m_bScoreChanged = 1;
                    result.m_nGlobalRankNew = RankOf(entries, user);
                }
            } else {
                result.m_bSuccess = 1;
                result.m_nGlobalRankNew = previous;
            }
        }
        return StartCall(k_iLeaderboardScoreUploaded, &result, sizeof(result), false, "UploadLeaderboardScore");
    }

    SteamAPICall_t AttachLeaderboardUGC(SteamLeaderboard_t board, UGCHandle_t ugc) override {
        LeaderboardUGCSet_t result{k_EResultFail, board};
        FileLock lock;
        Record r, shared;
        const std::string id = FormatRecordId(LocalUserId());
        if (lock.Acquire(FolderPath() + "/store.lock", true) && ReadRecord(BoardPath(board), &r) &&
            r.count("user." + id) && ReadRecord(FolderPath() + "/ugc/" + FormatRecordId(ugc) + ".ugc", &shared) &&
            shared["owner"] == id) {
            for (Entry& e : ReadEntries(r))
                if (e.user == LocalUserId()) {
                    e.ugc = ugc;
                    WriteEntry(r, e);
                }
            if (WriteRecord(BoardPath(board), r)) result.m_eResult = k_EResultOK;
        }
        return StartCall(k_iLeaderboardUGCSet, &result, sizeof(result), false, "AttachLeaderboardUGC");
    }

    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, ELeaderboardDataRequest request, int start,
                                              int end) override {
        std::vector<Entry> ranked;
        const bool found = Ranked(board, &ranked);
        std::vector<int> picked;
        const int count = static_cast<int>(ranked.size());
        if (request == k_ELeaderboardDataRequestGlobal) {
            for (long long rank = std::max(1, start); rank <= end && rank <= count; ++rank)
                picked.push_back(static_cast<int>(rank));
        } else if (request == k_ELeaderboardDataRequestGlobalAroundUser) {
            const int own = RankOf(ranked, LocalUserId());
            if (own)
                for (long long rank = std::max(1ll, (long long)own + start); rank <= (long long)own + end && rank <= count;
                     ++rank)
                    picked.push_back(static_cast<int>(rank));
        } else if (request == k_ELeaderboardDataRequestFriends) {
            // The user and the user's friends (the range is not used), by rank.
            std::set<uint64> members{LocalUserId()};
            if (ISteamFriends* friends = SteamFriends()) {
                const int n = friends->GetFriendCount(k_EFriendFlagImmediate);
                for (int i = 0; i < n; ++i)
                    members.insert(friends->GetFriendByIndex(i, k_EFriendFlagImmediate).ConvertToUint64());
            }
            for (int rank = 1; rank <= count; ++rank)
                if (members.count(ranked[size_t(rank - 1)].user)) picked.push_back(rank);
        }
        return Deliver(board, found, ranked, picked);
    }

    SteamAPICall_t DownloadLeaderboardEntriesForUsers(SteamLeaderboard_t board, CSteamID* users, int count) override {
        std::vector<Entry> ranked;
        const bool found = Ranked(board, &ranked);
        std::vector<int> picked;
        for (int i = 0; users && i < count && i < 100; ++i)
            if (const int rank = RankOf(ranked, users[i].ConvertToUint64())) picked.push_back(rank);
        std::sort(picked.begin(), picked.end());
        picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
        return Deliver(board, found, ranked, picked);
    }

    int GetLeaderboardEntryCount(SteamLeaderboard_t board) override {
        Record r;
        if (!ReadRecord(BoardPath(board), &r) || !r.count("name")) return 0;
        return static_cast<int>(ReadEntries(r).size());
    }

    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index, LeaderboardEntry_t* entry,
                                       int32* details, int maxDetails) override {
        for (const Download& d : S().downloads) {
            if (d.handle != entries) continue;
            if (index < 0 || size_t(index) >= d.entries.size() || !entry) return false;
            const Entry& e = d.entries[size_t(index)];
            entry->m_steamIDUser = CSteamID(e.user);
            entry->m_nGlobalRank = d.ranks[size_t(index)];
            entry->m_nScore = e.score;
            entry->m_cDetails = static_cast<int32>(e.details.size());
            entry->m_hUGC = e.ugc;
            if (details && maxDetails > 0)
                std::copy_n(e.details.begin(), std::min(size_t(maxDetails), e.details.size()), details);
            return true;
        }
        return false;
    }

private:
    static void LoadOwn() {
        if (S().ownLoaded) return;
        S().achieved.clear();
        S().own = ReadStats(LocalUserId(), &S().achieved);
        S().ownLoaded = true;
    }

    static void PostAchievementStored(const char* name, uint32 current, uint32 max) {
        UserAchievementStored_t notice{};
        notice.m_nGameID = LocalAppId();
        std::snprintf(notice.m_rgchAchievementName, sizeof(notice.m_rgchAchievementName), "%s", name);
        notice.m_nCurProgress = current;
        notice.m_nMaxProgress = max;
        PostCallback(k_iUserAchievementStored, &notice, sizeof(notice));
    }

    static SteamAPICall_t Find(const char* name, bool create, int sort, int display, const char* callName) {
        LeaderboardFindResult_t result{};
        result.m_hSteamLeaderboard = FindLeaderboardHandle(name ? name : "", create, sort, display);
        result.m_bLeaderboardFound = result.m_hSteamLeaderboard != 0;
        return StartCall(k_iLeaderboardFindResult, &result, sizeof(result), false, callName);
    }

    static bool Ranked(SteamLeaderboard_t board, std::vector<Entry>* ranked) {
        Record r;
        if (!ReadRecord(BoardPath(board), &r) || !r.count("name")) return false;
        *ranked = ReadEntries(r);
        Rank(*ranked, SortOf(r));
        return true;
    }

    static SteamAPICall_t Deliver(SteamLeaderboard_t board, bool found, const std::vector<Entry>& ranked,
                                  const std::vector<int>& picked) {
        Download d;
        d.handle = S().nextEntries++;
        for (int rank : picked) {
            d.entries.push_back(ranked[size_t(rank - 1)]);
            d.ranks.push_back(rank);
        }
        LeaderboardScoresDownloaded_t result{board, d.handle, static_cast<int>(d.entries.size())};
        S().downloads.push_back(std::move(d));
        while (S().downloads.size() > kKeptDownloads) S().downloads.pop_front();
        return StartCall(k_iLeaderboardScoresDownloaded, &result, sizeof(result), !found,
                         "DownloadLeaderboardEntries");
    }
};

UserStats g_userStats;

}  // namespace

bool IsValidStatName(const char* name) {
    if (!name || !*name) return false;
    size_t n = 0;
    for (const char* p = name; *p; ++p, ++n)
        if (n >= 128 || !((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_'))
            return false;
    return true;
}

std::string AchievementDefinitionsPath() {
    return FolderPath() + "/achievements/" + std::to_string(LocalAppId()) + ".defs";
}

std::string BoardPath(SteamLeaderboard_t board) {
    return FolderPath() + "/leaderboards/" + FormatRecordId(board) + ".board";
}

namespace {

bool IsLeaderboardName(const std::string& name) {
    return !name.empty() && name.size() <= size_t(k_cchLeaderboardNameMax) &&
           name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace

SteamLeaderboard_t FindLeaderboardHandle(const std::string& name, bool create, int sort, int display) {
    std::string error;
    if (!IsInitialised() || !IsLeaderboardName(name) || !EnsureFolder(FolderPath() + "/leaderboards", &error))
        return 0;
    FileLock lock;
    if (!lock.Acquire(FolderPath() + "/store.lock", true)) return 0;
    const std::string app = std::to_string(LocalAppId());
    uint64 handle = HashHandle(app + "/" + name);
    for (int probe = 0; probe < kMostProbes; ++probe, ++handle) {
        if (handle == 0 || handle == ~0ull) continue;
        Record record;
        if (ReadRecord(BoardPath(handle), &record)) {
            if (record["name"] == name && record["app"] == app) return handle;
            continue;  // another board holds this handle
        }
        if (!create) return 0;
        const Record made{{"name", name},
                          {"app", app},
                          {"sort", std::to_string(sort == k_ELeaderboardSortMethodAscending ? 1 : 2)},
                          {"display", std::to_string(display)},
                          {"next", "0"}};
        return WriteRecord(BoardPath(handle), made) ? handle : 0;
    }
    return 0;
}

void ResetStats() {
    Stats& s = S();
    s.ownLoaded = false;
    s.own.clear();
    s.achieved.clear();
    s.unlockedSinceStore.clear();
    s.definitions.clear();
    s.received.clear();
    s.downloads.clear();
}

}  // namespace store

ISteamUserStats* SteamUserStats() { return store::IsInitialised() ? &store::g_userStats : nullptr; }
