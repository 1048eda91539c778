// The leaderboard creator on the store stand-in: the store answers a
// find-or-create at the next callback pump, and the leaderboard is then a
// record of the shared folder that every process finds under one handle.
#include <gtest/gtest.h>

#include <string>

#include "app/main/script_setup.h"
#include "engine/net/leaderboards.h"
#include "lib/store/steam_api.h"
#include "lib/store/store_folder.h"
#include "lib/store/store_user_stats.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "tests/net/net_test_util.h"

namespace {

class LeaderboardCreaterTest : public ::testing::Test {
protected:
    void SetUp() override { SetUpGameScripting(&m_machine); }
    void TearDown() override {
        ShutdownGameScripting(&m_machine);
        SteamAPI_Shutdown();
    }

    // Runs a statement at once; the value of the global "r" after it.
    std::string Run(const std::string& statement) {
        EXPECT_EQ(m_machine.RunSource((statement + " global r = \"\" + c.IsBusy() + c.IsSucceed();").c_str()), 0)
            << statement;
        const gmVariable r = m_machine.GetGlobals()->GetByName(&m_machine, "r");
        return r.IsString() ? r.m_string->GetString() : "?";
    }

    nettest::TempFolder m_folder;
    nettest::ScopedEnv m_dir{"VARROW_STORE_DIR", (m_folder.Path() + "/store").c_str()};
    nettest::ScopedEnv m_user{"VARROW_STORE_USER", "ann"};
    gmMachine m_machine;
};

TEST_F(LeaderboardCreaterTest, BusyUntilTheNextPumpThenFoundOrNot) {
    orm::RegisterLeaderboard(7, "soup_sales", orm::kLeaderboardScoreTypeDescendingNumeric, 3, true);

    // Without the store the request cannot start: no answer can come, so the
    // creator is not left busy.
    EXPECT_EQ(Run("global c = K.NewLeaderboardCreater();"), "00");
    EXPECT_EQ(Run("c.Create(7, 0);"), "00");

    ASSERT_TRUE(SteamAPI_Init());
    EXPECT_EQ(Run("c.Create(7, 0);"), "10");
    SteamAPI_RunCallbacks();
    EXPECT_EQ(Run(""), "01");
    const SteamLeaderboard_t handle = store::FindLeaderboardHandle("soup_sales", false, 0, 0);
    ASSERT_NE(handle, 0u);
    store::Record record;
    ASSERT_TRUE(store::ReadRecord(m_folder.Path() + "/store/leaderboards/" + store::FormatRecordId(handle) + ".board",
                                  &record));
    EXPECT_EQ(record["name"], "soup_sales");
    EXPECT_EQ(record["sort"], "2");
    EXPECT_EQ(record["display"], "1");

    // A non-zero flag only clears busy: the last answer is forgotten.
    EXPECT_EQ(Run("c.Create(7, 1);"), "00");
    // An unregistered id stands for the empty name, which the store never finds.
    EXPECT_EQ(Run("c.Create(99, 0);"), "10");
    SteamAPI_RunCallbacks();
    EXPECT_EQ(Run(""), "00");
    // A creator dropped while its request runs is never called back.
    EXPECT_EQ(m_machine.RunSource("c.Create(7, 0); global c = null; sysCollectGarbage(1);"), 0);
    m_machine.RunGarbageCollector(true);
    SteamAPI_RunCallbacks();
    orm::UnregisterLeaderboard(7);
}

// Names the store does not take, and one name's handle in every process.
TEST_F(LeaderboardCreaterTest, HandlesFollowNamesAndOddNamesAreNotFound) {
    ASSERT_TRUE(SteamAPI_Init());
    EXPECT_EQ(store::FindLeaderboardHandle("a", false, 2, 1), 0u);
    const SteamLeaderboard_t a = store::FindLeaderboardHandle("a", true, 2, 1);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(store::FindLeaderboardHandle("a", false, 2, 1), a);
    EXPECT_NE(store::FindLeaderboardHandle("../a/b", true, 2, 1), a);
    for (const std::string& name : {std::string(), std::string(129, 'x'), std::string("two\nlines")})
        EXPECT_EQ(store::FindLeaderboardHandle(name, true, 2, 1), 0u) << name.size();
    EXPECT_NE(store::FindLeaderboardHandle(std::string(128, 'x'), true, 2, 1), 0u);
}

}  // namespace
