/*
 * Keeps the leaderboard registrations in a hash map that is allocated once and never deleted. It
 * packs a player's name into a score's detail values and unpacks it again. It also holds the LAN
 * back end, whose requests broadcast a failure result at once.
 */
#include "engine/net/leaderboards.h"

#include <algorithm>
#include <cstring>

#include "engine/core/hash_map.h"
#include "engine/net/net_callback.h"

namespace orm {

u8 Leaderboards_c::s_busy = 0;

namespace {

HashMap<u32, LeaderboardRegistration_s>& Registrations() {
    static HashMap<u32, LeaderboardRegistration_s>* table = new HashMap<u32, LeaderboardRegistration_s>();
    return *table;
}

}  // namespace

void RegisterLeaderboard(u32 id, const char* name, i32 scoreType, i32 detailCount, bool createIfMissing) {
    LeaderboardRegistration_s r;
    r.name = name ? name : "";
    r.scoreType = scoreType;
    r.detailCount = std::min(detailCount, LeaderboardEntry_s::kMaxDetails);
    r.createIfMissing = createIfMissing ? 1 : 0;
    Registrations().Insert(id, std::move(r));
}

void UnregisterLeaderboard(u32 id) { Registrations().Erase(id); }

LeaderboardRegistration_s& GetLeaderboardRegistration(u32 id) { return Registrations()[id]; }

void ClearLeaderboardRegistrations() { Registrations().Clear(); }

void PackLeaderboardDetails(const LeaderboardEntry_s& entry, i32 registeredCount, Array<i32>& out) {
    out.Clear();
    // A negative registered count counts as zero: 3 registered details give exactly 20 values.
    const i32 total = std::max(registeredCount, 0) + 17;
    const i32 details = std::clamp(entry.detailCount, 0, LeaderboardEntry_s::kMaxDetails);
    for (i32 i = 0; i < details; ++i) out.PushBack(entry.details[i]);
    // The length stops one short of the name array, so an unterminated name is never read past its
    // end.
    const i32 length = static_cast<i32>(strnlen(entry.name, sizeof(entry.name) - 1));
    out.PushBack(length);
    // Four characters go in each value, the first in the lowest byte: "abcde" gives length 5, then
    // 0x64636261 and 0x65.
    for (i32 i = 0; i < length; i += 4) {
        u32 packed = 0;
        for (i32 k = 0; k < 4 && i + k < length; ++k)
            packed |= static_cast<u32>(static_cast<u8>(entry.name[i + k])) << (8 * k);
        out.PushBack(static_cast<i32>(packed));
    }
    while (out.Size() < total) out.PushBack(0);
    // Truncation drops the tail, so details plus packed name beyond the total are lost.
    if (out.Size() > total) out.Resize(total);
}

bool UnpackLeaderboardName(const i32* values, i32 count, char (&name)[64]) {
    name[0] = '\0';
    if (!values || count < 1 || values[0] <= 0) return false;
    const i32 length = std::min(values[0], 63);
    i32 n = 0;
    // Stops after count values even when the length is not reached, and after 63 characters so the
    // terminator fits in name.
    for (; n < length && 1 + n / 4 < count; ++n)
        name[n] = static_cast<char>((static_cast<u32>(values[1 + n / 4]) >> (8 * (n % 4))) & 0xFF);
    name[n] = '\0';
    return true;
}

// Broadcasts a failed upload with rank -1. Neither this nor Fail touches the busy flag.
bool OrmLeaderboards_c::UploadScore(i32, const LeaderboardEntry_s*) {
    LeaderboardUploadResult_s r;
    r.userId = 0;
    r.code = -1;
    r.scoreUnchanged = 0;
    r.newGlobalRank = -1;
    NetCallbackBase::Broadcast(kNetResultLeaderboardUpload, &r);
    return false;
}

bool OrmLeaderboards_c::Fail() {
    LeaderboardResult_s r;
    r.userId = 0;
    r.code = -1;
    r.entryCount = -1;
    r.status = 0;
    NetCallbackBase::Broadcast(kNetResultLeaderboard, &r);
    return false;
}

}  // namespace orm
