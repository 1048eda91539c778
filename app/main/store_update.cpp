/*
 * Runs the store client's callbacks, then advances tracked asynchronous store calls.
 */
#include "app/main/store_update.h"

#include "lib/store/steam_api.h"
#include "lib/varrow_steam/async_call.h"

void UpdateStoreCallbacks() {
    SteamAPI_RunCallbacks();
    varrow_steam::UpdateAsyncCalls();
}
