// The store's share of the application's update, once a frame before input and
// the script threads (the game's update and gmrun --net call it alike): the
// store client's callbacks run, then the time-outs of tracked store calls.
#pragma once

void UpdateStoreCallbacks();
