/*
 * Asks the store's friends interface for a persona name, sleeping 300 ms after each empty answer,
 * and stops early when the interface is missing.
 */
#include "engine/net/persona_name.h"

#include "engine/net/net_clock.h"
#include "lib/store/steam_api.h"

namespace orm {

const char* GetPersonaNameWithRetry(u64 storeId) {
    for (int ask = 0; ask < 10; ++ask) {
        ISteamFriends* friends = SteamFriends();
        if (!friends) break;
        const char* name = friends->GetFriendPersonaName(CSteamID(storeId));
        if (name && *name) return name;
        NetSleepMicroseconds(300000);
    }
    return "[UNKNOWN]";
}

}  // namespace orm
