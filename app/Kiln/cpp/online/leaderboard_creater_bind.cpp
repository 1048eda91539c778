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
const gmBindingClass kClass = {"LeaderboardCreater", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

int NewLeaderboardCreater(gmThread* thread) {
    common::StrongHandle<LeaderboardCreater> creater(new LeaderboardCreater());
    StrongWrapper<LeaderboardCreater>::Push(thread, creater.Get());
    return GM_OK;
}

}  // namespace

void RegisterLeaderboardCreaterLibrary(gmMachine* machine) {
    StrongWrapper<LeaderboardCreater>::Register(machine, kClass, &NewLeaderboardCreater);
}
