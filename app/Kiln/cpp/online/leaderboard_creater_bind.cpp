/*
 * Exposes LeaderboardCreater to scripts. It binds the three methods as records of the type,
 * registers the type with its constructor in the K table, and describes both in documentation
 * pages. The Create binding casts the script's id to u32, so a negative id becomes a large
 * unregistered one.
 */
#include "app/Kiln/cpp/online/leaderboard_creater_bind.h"

#include "app/Kiln/cpp/online/leaderboard_creater.h"
#include "app/Kiln/cpp/script_bind_table.h"

using kiln::LeaderboardCreater;
namespace bind = kiln::bind;

namespace {

// Create reads its id and flag as ints without a type test.
const gmBindingRecord kRecords[] = {
    bind::Method<"Create", +[](LeaderboardCreater& c, bind::Int id, bind::Int skip) { c.Create(u32(id.v), skip.v); }>(),
    bind::Method<"IsBusy", +[](LeaderboardCreater& c) { return c.IsBusy(); }>(),
    bind::Method<"IsSucceed", +[](LeaderboardCreater& c) { return c.IsSucceed(); }>(),
};
// The record count is taken from the array, so adding a record needs no other change here.
const gmBindingClass kClass = {"LeaderboardCreater", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

int NewLeaderboardCreater(gmThread* thread) {
    // The strong handle holds a reference across the push; after it, the object lives as long as
    // script values hold it.
    common::StrongHandle<LeaderboardCreater> creater(new LeaderboardCreater());
    StrongWrapper<LeaderboardCreater>::Push(thread, creater.Get());
    return GM_OK;
}

}  // namespace

// Registers the type and its constructor with the machine; scripts can make creators only after
// this.
void RegisterLeaderboardCreaterLibrary(gmMachine* machine) {
    StrongWrapper<LeaderboardCreater>::Register(machine, kClass, &NewLeaderboardCreater);
}

#include "script/gmDoc.h"

GM_DOC_TYPE_PAGE("LeaderboardCreater", "online",
                 "Makes sure one of the game's registered leaderboards exists on the store, creating it when missing.",
                 "Made by `K.NewLeaderboardCreater()`; it goes when the last value holding it is collected (a "
                 "pending request is dropped then).",
                 "online.md");
namespace {
// Method rows of the type page, keyed by the names the records above bind.
const gmDocRow kLeaderboardCreaterDocs[] = {
    {"Create",
     "id: int -- the leaderboard's index in the game's registered list; skip: int -- non-zero does nothing",
     "nothing",
     "Asks the store to find the leaderboard or create it (sorted descending, shown as numbers) and marks the "
     "creator busy until the answer comes. An unknown id asks for the empty name; the arguments are read as ints "
     "without a test of their kind."},
    {"IsBusy", "", "int -- 1 or 0", "1 while a Create request is waiting for the store's answer."},
    {"IsSucceed", "", "int -- 1 or 0",
     "1 when the last Create found or made the leaderboard; 0 while busy, after a failure or after a skipped "
     "Create."},
};
// The constructor's row, listed under the K table where registration places it.
const gmDocRow kKLeaderboardCreaterDocs[] = {
    {"NewLeaderboardCreater", "", "LeaderboardCreater", "Makes a leaderboard creator, neither busy nor succeeded."},
};
}  // namespace
// Attaches the method rows to the type page and the constructor row to the K table.
GM_DOC_TYPE("LeaderboardCreater", kLeaderboardCreaterDocs);
GM_DOC_TABLE("K", kKLeaderboardCreaterDocs);
