// The store services of the script library on the store stand-in: tracked
// calls and their time-outs (on an injected clock), the double-buffered
// leaderboard view, the entry uploader, achievements and user statistics,
// and the cloud auto-save, whose file an independent Python reader checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/main/script_setup.h"
#include "lib/store/steam_api.h"
#include "lib/store/store_client.h"
#include "lib/store/store_dispatch.h"
#include "lib/store/store_faults.h"
#include "lib/store/store_folder.h"
#include "lib/store/store_remote_storage.h"
#include "lib/store/store_user_stats.h"
#include "lib/varrow_steam/async_call.h"
#include "lib/varrow_steam/leaderboard/gm_DoubleBufferedLeaderboardView.h"
#include "lib/varrow_steam/user/achievement_manager.h"
#include "lib/varrow_steam/user/user_stats.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "tests/net/net_test_util.h"

namespace {

using varrow_steam::DoubleBufferedLeaderboardView;
using View = DoubleBufferedLeaderboardView;

// Seconds clock handed to the async-call tracker in SetUp. Tests move time by assigning g_now, so
// a time-out fires only when a test sets it far enough past the call's start, as 1000 to 1010
// below.
i64 g_now = 1000;
i64 Now() { return g_now; }

// Each test gets a fresh temporary store folder and a store user named ann through environment
// variables. The members are built before SetUp runs, so SteamAPI_Init already sees these
// variables.
class StoreServices : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock goes in before the store starts, so every tracked call made during the test is
        // timed by Now.
        varrow_steam::SetSecondsClock(&Now);
        // g_now is a global, so a value left by an earlier test is reset here.
        g_now = 1000;
        ASSERT_TRUE(SteamAPI_Init());
        SetUpGameScripting(&m_machine);
    }
    void TearDown() override {
        // Shutdown runs roughly in reverse order of start: the achievement and stats managers go
        // before scripting and the store. The store's test setting is set back to null, so a hold
        // or fail setting made by one test does not carry into the next.
        varrow_steam::AchievementManager::Shutdown();
        varrow_steam::UserStats::Shutdown();
        ShutdownGameScripting(&m_machine);
        store::SetTestSetting(nullptr);
        SteamAPI_Shutdown();
        varrow_steam::SetSecondsClock(nullptr);
    }

    // One application update: the store's answers, then the time-outs.
    static void Pump() {
        // Answers are delivered before time-outs are checked, so an answer that arrives in the
        // same update as its time-out still wins; the first test relies on this order.
        SteamAPI_RunCallbacks();
        varrow_steam::UpdateAsyncCalls();
    }

    // Runs statements at once; the text of the global "r" after them.
    std::string Run(const std::string& statements) {
        // Resetting r first makes a statement list that never assigns r read back as null rather
        // than the previous result. A nonzero RunSource result fails the expectation and prints
        // the statements.
        EXPECT_EQ(m_machine.RunSource(("global r = null; " + statements).c_str()), 0) << statements;
        // The script log is flushed to stderr and cleared after each run, so its messages appear
        // next to the statements that caused them and are not printed again.
        m_machine.GetLog().PrintAllAndClear(stderr);
        const gmVariable r = m_machine.GetGlobals()->GetByName(&m_machine, "r");
        // Values that are not strings are formatted into this buffer; the text is copied into the
        // returned std::string before the buffer goes out of scope.
        char buffer[256];
        return r.GetTextOrFormat(&m_machine, buffer, sizeof(buffer));
    }

    // Ids of other users lie 100 and more above the store's user id base, e.g. Other(1) is
    // k_ulStoreUserIdBase + 101. Ann is the id the store gives the logged-in user.
    static u64 Other(int i) { return k_ulStoreUserIdBase + 100 + u64(i); }
    static u64 Ann() { return SteamUser()->GetSteamID().ConvertToUint64(); }

    // Entries of other users, in upload order, on the board (made when missing).
    static void AddEntries(const std::string& board, const std::vector<std::pair<u64, int>>& entries) {
        // The true argument lets the find create the board, so AddEntries with an empty list, as
        // in the first test, just makes an empty board.
        const SteamLeaderboard_t handle = store::FindLeaderboardHandle(board, true, 2, 1);
        ASSERT_NE(handle, 0u);
        store::Record r;
        ASSERT_TRUE(store::ReadRecord(store::BoardPath(handle), &r));
        // The record's next counter numbers uploads: each new entry takes the next number and the
        // counter is written back, so numbers keep growing across calls.
        u64 next = std::stoull(r["next"]);
        for (const auto& [user, score] : entries) {
            // An entry is stored as score, upload number and a dash, with the two details 1 and 2.
            // A user already on the board has both keys overwritten rather than gaining a second
            // entry.
            r["user." + store::FormatRecordId(user)] = std::to_string(score) + " " + std::to_string(next++) + " -";
            r["details." + store::FormatRecordId(user)] = "1 2";
        }
        r["next"] = std::to_string(next);
        ASSERT_TRUE(store::WriteRecord(store::BoardPath(handle), r));
    }

    // Pumps and updates the view until it leaves the state (at most 20 times).
    static void UpdateUntilNot(View& view, i32 state) {
        // The bound of 20 keeps a stuck state from hanging the test. Because the loop can also end
        // on its bound, callers check the state afterwards.
        for (int i = 0; i < 20 && view.GetState() == state; ++i) {
            Pump();
            view.Update();
        }
    }

    // The Python reader parses store files apart from the C++ code, so the file layout is checked
    // from outside.
    std::string Python(const std::string& arguments) {
        return nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR
                                "/tests/game/store/store_services.py " + arguments);
    }

    // m_folder is declared first so its path exists when the environment members are built from
    // it. Members are destroyed in reverse order, so the machine goes before the variables are
    // restored and the folder removed.
    nettest::TempFolder m_folder;
    nettest::ScopedEnv m_dir{"VARROW_STORE_DIR", (m_folder.Path() + "/store").c_str()};
    nettest::ScopedEnv m_user{"VARROW_STORE_USER", "ann"};
    nettest::ScopedEnv m_test{"VARROW_STORE_TEST", nullptr};
    gmMachine m_machine;
};

TEST_F(StoreServices, FindTimesOutAtTenSecondsUnlessItsAnswerCameFirst) {
    AddEntries("soup", {});
    // FindLeaderboard answers are held back until store::ReleaseHeld, so only the time-out can end
    // the first attach.
    ASSERT_TRUE(store::SetTestSetting("FindLeaderboard=hold"));
    common::StrongHandle<View> view(new View());
    view->Attach("soup");
    EXPECT_EQ(view->GetState(), View::kAttaching);
    // Nine seconds after the call started: up to 20 updates still leave the view attaching.
    g_now = 1009;
    UpdateUntilNot(*view, View::kAttaching);
    EXPECT_EQ(view->GetState(), View::kAttaching);
    // At ten seconds the time-out detaches the view and drops the tracked call, leaving none.
    g_now = 1010;
    Pump();
    view->Update();
    EXPECT_EQ(view->GetState(), View::kDetached);
    EXPECT_EQ(varrow_steam::GetTrackedAsyncCallCount(), 0);

    // The answer delivered in the update whose time-out passes wins; the
    // timed-out call's late answer reaches nobody.
    view->Attach("soup");
    // The second attach started at 1010, so at 1020 its time-out passes in the same update as its
    // released answer. Pump runs callbacks first, so the view attaches. ReleaseHeld also lets out
    // the first call's answer, which has no tracked call left to reach.
    g_now = 1020;
    store::ReleaseHeld();
    Pump();
    view->Update();
    EXPECT_EQ(view->GetState(), View::kAttachedIdle);
    EXPECT_EQ(view->GetNumTotalEntries(), 0);
}

TEST_F(StoreServices, ViewKeepsItsCommittedEntriesUntilCommit) {
    AddEntries("soup", {{Other(1), 300}, {Other(2), 200}, {Other(3), 100}});
    common::StrongHandle<View> view(new View());
    view->Attach("soup");
    UpdateUntilNot(*view, View::kAttaching);
    ASSERT_EQ(view->GetState(), View::kAttachedIdle);
    // Asks for global ranks 1 to 10; the view reports downloading until the answer is pumped in.
    view->DownloadNewEntries(k_ELeaderboardDataRequestGlobal, 1, 10);
    EXPECT_EQ(view->GetState(), View::kDownloadingEntries);
    UpdateUntilNot(*view, View::kDownloadingEntries);
    // Downloaded entries wait as pending. The committed list stays empty until
    // CommitPendingEntries moves them in.
    ASSERT_EQ(view->GetState(), View::kPendingDownloadedEntries);
    EXPECT_EQ(view->GetNumPendingEntries(), 3);
    EXPECT_TRUE(view->GetCommitted().empty());
    view->CommitPendingEntries();
    ASSERT_EQ(view->GetCommitted().size(), 3u);
    // Committed entries are ordered by score, highest first: 300 comes first and 100 has rank 3.
    EXPECT_EQ(view->GetCommitted()[0].entry.m_nScore, 300);
    EXPECT_EQ(view->GetCommitted()[2].entry.m_nGlobalRank, 3);

    // A new entry arrives: the screen's list stays through the download,
    // a discard and a second download, until the commit.
    AddEntries("soup", {{Other(4), 250}});
    // The first pass discards the four pending entries and keeps the three old ones. The second
    // pass commits, after which Other(4) with 250 sits at index 1, between 300 and 200.
    for (const bool commit : {false, true}) {
        view->DownloadNewEntries(k_ELeaderboardDataRequestGlobal, 1, 10);
        EXPECT_EQ(view->GetCommitted().size(), 3u);
        UpdateUntilNot(*view, View::kDownloadingEntries);
        EXPECT_EQ(view->GetNumPendingEntries(), 4);
        EXPECT_EQ(view->GetCommitted().size(), 3u);
        commit ? view->CommitPendingEntries() : view->DiscardPendingEntries();
        EXPECT_EQ(view->GetState(), View::kAttachedIdle);
    }
    ASSERT_EQ(view->GetCommitted().size(), 4u);
    EXPECT_EQ(view->GetCommitted()[1].entry.m_nScore, 250);
    EXPECT_EQ(view->GetNumTotalEntries(), 4);
}

TEST_F(StoreServices, UnknownBoardStaysIdleAndAMissingLocalEntryEndsAroundUserDownloads) {
    // A board name the store doesn't know still reaches attached idle. Download requests on it
    // leave the state idle, whether or not the local entry is required.
    common::StrongHandle<View> unknown(new View());
    unknown->Attach("no_such_board");
    UpdateUntilNot(*unknown, View::kAttaching);
    EXPECT_EQ(unknown->GetState(), View::kAttachedIdle);
    for (const bool required : {false, true}) {
        unknown->SetRequireLocalUsersEntry(required);
        unknown->DownloadNewEntries(k_ELeaderboardDataRequestGlobal, 1, 10);
        EXPECT_EQ(unknown->GetState(), View::kAttachedIdle) << required;
    }

    AddEntries("soup", {{Other(1), 300}, {Other(2), 200}});
    common::StrongHandle<View> view(new View());
    // Requiring the local user's entry makes a download first pass through
    // kDownloadingLocalUsersEntry.
    view->SetRequireLocalUsersEntry(true);
    view->Attach("soup");
    UpdateUntilNot(*view, View::kAttaching);
    // Around the user, who has no entry: nothing to show.
    view->DownloadNewEntries(k_ELeaderboardDataRequestGlobalAroundUser, -2, 2);
    // ann has no entry for the range -2 to 2 to be taken around, so the pending list ends empty
    // and the local entry is not ready.
    EXPECT_EQ(view->GetState(), View::kDownloadingLocalUsersEntry);
    UpdateUntilNot(*view, View::kDownloadingLocalUsersEntry);
    EXPECT_EQ(view->GetState(), View::kPendingDownloadedEntries);
    EXPECT_EQ(view->GetNumPendingEntries(), 0);
    EXPECT_FALSE(view->IsLocalUsersEntryReady());
    view->DiscardPendingEntries();
    // A global range still comes without the user's entry.
    view->DownloadNewEntries(k_ELeaderboardDataRequestGlobal, 1, 10);
    // Global downloads also pass through the local-entry state first, hence two waits; the two
    // other entries arrive without ann's.
    UpdateUntilNot(*view, View::kDownloadingLocalUsersEntry);
    UpdateUntilNot(*view, View::kDownloadingEntries);
    EXPECT_EQ(view->GetNumPendingEntries(), 2);
    view->CommitPendingEntries();

    // With an entry of the user's own.
    AddEntries("soup", {{Ann(), 250}});
    // ann at 250 ranks 2, between 300 and 200, so the range -1 to 1 around her yields all three
    // entries.
    view->DownloadNewEntries(k_ELeaderboardDataRequestGlobalAroundUser, -1, 1);
    UpdateUntilNot(*view, View::kDownloadingLocalUsersEntry);
    UpdateUntilNot(*view, View::kDownloadingEntries);
    EXPECT_TRUE(view->IsLocalUsersEntryReady());
    EXPECT_EQ(view->GetLocalUsersEntry().entry.m_nGlobalRank, 2);
    EXPECT_EQ(view->GetNumPendingEntries(), 3);
}

// The script face of the view: entry tables, ranks of an empty list, null
// for an index outside the list; a view dropped mid-call is never called.
TEST_F(StoreServices, ViewScriptType) {
    AddEntries("soup", {{Ann(), 300}, {Other(2), 200}});
    // Just after Attach the state prints as 1. With no committed entries both ranks are -1, and
    // entry 0 and the local entry are null.
    EXPECT_EQ(Run("global v = K.NewDoubleBufferedLeaderboardView(); v.Attach(`soup`);"
                  "r = \"\" + v.GetState() + v.GetCommitedEntryHighestRank() + v.GetCommitedEntryLowestRank()"
                  " + v.GetCommitedEntry(0) + v.GetLocalUsersEntry();"),
              "1-1-1nullnull");
    // A download is requested after each of four pumped updates. By the end the state prints as 5
    // and two entries are pending.
    for (int i = 0; i < 4; ++i) {
        Pump();
        Run("v.Update(); v.DownloadNewEntries(g_STEAM_LEADERBOARD_DATA_REQUEST_GLOBAL, 1, 5);");
    }
    EXPECT_EQ(Run("r = v.GetState() + \" \" + v.GetNumPendingEntries(); v.CommitPendingEntries();"), "5 2");
    // Entry 1 is Other(2): an empty online_name, rank 2, score 200 and the two details 1 and 2
    // from AddEntries. Indexes 2 and -1 fall outside the list and give null.
    EXPECT_EQ(Run("local e = v.GetCommitedEntry(1); r = e.online_name + \" \" + e.rank + \" \" + e.score + \" \""
                  " + e.details.Size() + \" \" + e.details[1] + \" \" + e.online_id + \" \" + v.GetCommitedEntry(2)"
                  " + v.GetCommitedEntry(-1) + \" \" + v.GetCommitedEntryLowestRank();"),
              " 2 200 2 2 " + std::to_string(Other(2)) + " nullnull 2");
    // Entry 0 is ann's own, whose name is the store user name ann.
    EXPECT_EQ(Run("r = v.GetCommitedEntry(0).online_name;"), "ann");
    // A download is started, and the view is dropped and collected before its answer. The
    // following Pump must deliver that answer without calling the freed view.
    Run("v.DownloadNewEntries(0, 1, 5); global v = null; sysCollectGarbage(1);");
    m_machine.RunGarbageCollector(true);
    Pump();
}

// Runs the uploader "u" to its end; "score-updated rank-updated rank error".
#define UPLOAD_TO_THE_END()                                              \
    for (int i = 0; i < 20 && Run("u.Update(); r = u.Done();") != "1"; ++i) Pump()
// Script text giving the four results in this order, separated by spaces: score updated, rank
// updated, best rank, error.
constexpr const char* kUploadReport =
    "r = \"\" + u.IsLocalUsersBestScoreUpdated() + \" \" + u.IsLocalUsersBestRankUpdated() + \" \" + "
    "u.GetLocalUsersBestRank() + \" \" + u.Error();";

TEST_F(StoreServices, UploaderReportsScoreAndRankChanges) {
    std::vector<std::pair<u64, int>> others;
    // Eleven other entries, scoring 10 to 110.
    for (int i = 1; i <= 11; ++i) others.push_back({Other(i), 10 * i});  // 10 .. 110
    AddEntries("soup", others);

    // Rank 12, then 3 with a better score; the results are null until done.
    EXPECT_EQ(Run("global u = K.NewLeaderboardEntryUploader(`soup`, 5, array_int(7, 8));" + std::string(kUploadReport)),
              "null null null 0");
    // Score 5 is below all eleven, so after the upload the best rank is 12.
    UPLOAD_TO_THE_END();
    EXPECT_EQ(Run(kUploadReport), "1 1 12 0");
    // 95 beats the nine scores 10 to 90 and trails 100 and 110, so rank 3; score and rank both
    // improve.
    Run("global u = K.NewLeaderboardEntryUploader(`soup`, 95, array_int(7, 8));");
    UPLOAD_TO_THE_END();
    EXPECT_EQ(Run(kUploadReport), "1 1 3 0");
    // Better again, still third.
    Run("global u = K.NewLeaderboardEntryUploader(`soup`, 96, array_int());");
    // 96 improves the score, but 100 and 110 still lead, so the rank stays 3 and rank updated is
    // 0.
    UPLOAD_TO_THE_END();
    EXPECT_EQ(Run(kUploadReport), "1 0 3 0");
    // Worse: the entry is read back for the rank.
    Run("global u = K.NewLeaderboardEntryUploader(`soup`, 50, array_int());");
    // 50 trails the kept best of 96, so neither flag is set, and rank 3 is the stored entry's.
    UPLOAD_TO_THE_END();
    EXPECT_EQ(Run(kUploadReport), "0 0 3 0");

    // At most 64 details are kept (70 given); the board keeps what came.
    Run("local d = array_int(); local i; for (i = 0; i < 70; i += 1) { d.PushBack(i); }"
        "global u = K.NewLeaderboardEntryUploader(`soup`, 500, d);");
    // 500 tops every score on the board, so rank 1.
    UPLOAD_TO_THE_END();
    EXPECT_EQ(Run(kUploadReport), "1 1 1 0");
    store::Record r;
    ASSERT_TRUE(store::ReadRecord(store::BoardPath(store::FindLeaderboardHandle("soup", false, 2, 1)), &r));
    const std::string details = r["details." + store::FormatRecordId(Ann())];
    // 64 kept details joined by single spaces contain 63 spaces.
    EXPECT_EQ(std::count(details.begin(), details.end(), ' '), 63) << details;

    // An unknown board fails at the find; an aborted upload ends at once.
    Run("global u = K.NewLeaderboardEntryUploader(`nothing`, 1, array_int());");
    // A missing board gives error 1, and the rank stays -1.
    UPLOAD_TO_THE_END();
    EXPECT_EQ(Run(kUploadReport), "0 0 -1 1");
    ASSERT_TRUE(store::SetTestSetting("UploadLeaderboardScore=hold"));
    // Three updates get the upload under way. With UploadLeaderboardScore held, no answer comes,
    // and Abort ends the uploader with no updates, rank -1 and error 0.
    Run("global u = K.NewLeaderboardEntryUploader(`soup`, 1000, array_int()); u.Update(); u.Update(); u.Update();");
    EXPECT_EQ(Run("u.Abort();" + std::string(kUploadReport)), "0 0 -1 0");
    // Dropped while its upload is held: the late answer reaches nobody.
    Run("global u = K.NewLeaderboardEntryUploader(`soup`, 1000, array_int()); u.Update(); u.Update(); u.Update();"
        "global u = null; sysCollectGarbage(1);");
    // The uploader is collected before the held answer is released and pumped, so that answer is
    // delivered after the object is gone.
    m_machine.RunGarbageCollector(true);
    store::ReleaseHeld();
    Pump();
    EXPECT_EQ(Run("K.NewLeaderboardEntryUploader(`soup`, 1, 2);"), "null");  // details must be an array_int
}

TEST_F(StoreServices, AchievementsUnlockThroughTheStore) {
    // The definitions record gives each achievement id a name. and desc. key; both are checked
    // through Find once the stats answer has arrived.
    const std::string defs = m_folder.Path() + "/store/achievements";
    std::string error;
    ASSERT_TRUE(store::EnsureFolder(defs, &error));
    ASSERT_TRUE(store::WriteRecord(store::AchievementDefinitionsPath(),
                                   {{"name.FIRST_DIG", "First dig"},
                                    {"desc.FIRST_DIG", "Dig one tile"},
                                    {"name.SOUP", "Soup's on"},
                                    {"desc.SOUP", "Sell a bowl"}}));
    Run("KSteam.RegisterAchievement(`FIRST_DIG`);");  // before the manager starts: nothing
    varrow_steam::UserStats::Init();
    varrow_steam::AchievementManager::Init();
    // Registering SOUP twice raises no script error, since Run expects RunSource to return 0.
    Run("KSteam.RegisterAchievement(`FIRST_DIG`); KSteam.RegisterAchievement(`SOUP`);"
        "KSteam.RegisterAchievement(`SOUP`);");

    // Stats are not ready until RequestCurrentStats is answered by the next Pump.
    EXPECT_EQ(Run("r = KSteam.AreUserStatsReady(); KSteam.RequestCurrentStats();"), "0");
    Pump();
    EXPECT_EQ(Run("r = KSteam.AreUserStatsReady();"), "1");
    const auto* dig = varrow_steam::AchievementManager::Get().Find("FIRST_DIG");
    ASSERT_NE(dig, nullptr);
    EXPECT_EQ(dig->name, "First dig");
    EXPECT_EQ(varrow_steam::AchievementManager::Get().Find("SOUP")->description, "Sell a bowl");

    // The unlock request is accepted (1), but the achievement reads locked (0) until its answer is
    // pumped.
    EXPECT_EQ(Run("r = \"\" + KSteam.RequestUnlockAchievement(`FIRST_DIG`) + KSteam.IsAchievementUnlocked(`FIRST_DIG`);"),
              "10");
    Pump();
    // After the pump FIRST_DIG reads unlocked and a repeated request returns 0; the request for
    // NOT_REGISTERED returns 1.
    EXPECT_EQ(Run("r = \"\" + KSteam.IsAchievementUnlocked(`FIRST_DIG`) + KSteam.RequestUnlockAchievement(`FIRST_DIG`)"
                  " + KSteam.RequestUnlockAchievement(`NOT_REGISTERED`);"),
              "101");
    // The store keeps ann's stats under stats/1 in a record named by her id; Python lists the
    // unlocked achievements from it.
    const std::string record = m_folder.Path() + "/store/stats/1/" + store::FormatRecordId(Ann()) + ".stats";
    EXPECT_EQ(Python("achievements " + record), "FIRST_DIG\n");

    // Disabled: no request and no progress reaches the store.
    Run("KSteam.SetEnabledAchievement(0); KSteam.RequestUnlockAllAchievements();"
        "KSteam.NotifyAchievementProgress(`SOUP`, 1, 3);");
    // With achievements disabled nothing is queued for the store, and SOUP stays locked after the
    // pump.
    EXPECT_EQ(store::QueuedCount(), 0u);
    Pump();
    EXPECT_EQ(Run("r = KSteam.IsAchievementUnlocked(`SOUP`);"), "0");
    Run("KSteam.SetEnabledAchievement(1); KSteam.NotifyAchievementProgress(`SOUP`, 1, 3);");
    // Once re-enabled, the progress notice is queued as one store request.
    EXPECT_EQ(store::QueuedCount(), 1u);
    Run("KSteam.RequestUnlockAllAchievements();");
    Pump();
    EXPECT_EQ(Python("achievements " + record), "FIRST_DIG\nSOUP\n");
    EXPECT_EQ(Run("r = KSteam.IsAchievementUnlocked(`SOUP`);"), "1");

    // Locking changes the store's copy; the flags follow at the next sync.
    Run("KSteam.RequestLockAllAchievements(); r = KSteam.IsAchievementUnlocked(`SOUP`);");
    EXPECT_EQ(Run("KSteam.SychronizeAchievements(); r = KSteam.IsAchievementUnlocked(`SOUP`);"), "0");
}

TEST_F(StoreServices, CloudAutoSaveFileAndLoads) {
    // The auto-save file lives in ann's remote folder; the Python checker compares its bytes with
    // the given hex.
    const std::string file = store::RemoteFileFolder(Ann()) + "/autosave.savebin";
    EXPECT_EQ(Run("KSteam.AutoFixedSaveGameSaveAsync(array(1, 2, 3)); r = KSteam.AutoFixedSaveGameSaveLastError();"),
              "0");
    EXPECT_EQ(Python("autosave-check " + file + " 010000000200000003000000"), "ok\n");
    // Mixed values: the load below reads them back as 1, -1, -7, 0 and 4. The floats lose their
    // fraction toward zero, the vector gives -7 and the text gives 0.
    Run("KSteam.AutoFixedSaveGameSaveAsync(array(1.9, -1.9, vector3(-7.5, 1, 1), `text`, 4));");
    EXPECT_EQ(Python("autosave-check " + file + " 01000000fffffffff9ffffff0000000004000000"), "ok\n");

    // An empty array is not grown by the load. The array resized to 5 matches the five saved
    // values and gets them all.
    EXPECT_EQ(Run("global e = array(); r = \"\" + KSteam.AutoFixedSaveGameLoadAsyncEnd(e) + \" \" + e.Size();"), "0 0");
    Run("global Show = function(a) { local s = \"\"; foreach (v in a) { s += \" \" + v; } return s; };");
    EXPECT_EQ(Run("global a = array(9, 9, 9, 9, 9, 9); a.Resize(5);"
                  "r = \"\" + KSteam.AutoFixedSaveGameLoadAsyncEnd(a) + Show(a);"),
              "0 1 -1 -7 0 4");
    // A raw buffer of 3 bytes comes back with size 65536, while the plain number 7 gives null.
    EXPECT_EQ(Run("global b = K.NewRawBuffer(3); r = \"\" + KSteam.AutoFixedSaveGameLoadAsyncEnd(b) + \" \" + b.Size();"),
              "0 65536");
    EXPECT_EQ(Run("r = KSteam.AutoFixedSaveGameLoadAsyncEnd(7);"), "null");

    // Damaged files load as -4 and leave the argument alone.
    for (const char* how : {"short", "long", "flip"}) {
        Run("KSteam.AutoFixedSaveGameSaveAsync(array(1, 2, 3));");
        EXPECT_EQ(Python("autosave-damage " + file + " " + how), "ok\n");
        EXPECT_EQ(Run("global a = array(5, 5); r = \"\" + KSteam.AutoFixedSaveGameLoadAsyncEnd(a) + Show(a);"),
                  "-4 5 5")
            << how;
    }

    // A save that cannot be written is reported until cleared.
    ASSERT_TRUE(store::SetTestSetting("FileWrite=fail"));
    // With FileWrite failing, the last error reads -4 and neither save nor load stays in progress,
    // which gives -4, 0 and 0 run together.
    EXPECT_EQ(Run("KSteam.AutoFixedSaveGameSaveAsync(array(1)); r = \"\" + KSteam.AutoFixedSaveGameSaveLastError()"
                  " + KSteam.AutoFixedSaveGameSaveInProgress() + KSteam.AutoFixedSaveGameLoadInProgress();"),
              "-400");
    EXPECT_EQ(Run("KSteam.AutoFixedSaveGameSaveClearLastError(); r = KSteam.AutoFixedSaveGameSaveLastError();"), "0");
}

TEST_F(StoreServices, FriendsUserUtilsAndByteOrder) {
    std::string error;
    ASSERT_TRUE(store::EnsureFolder(m_folder.Path() + "/store/friends", &error));
    const u64 lobby = 0x0184000000000005ull;
    // Friend 1 plays a mod (game type 1) of application 480, mod 77.
    const u64 modGame = 480 | (u64(1) << 24) | (u64(77) << 32);
    // Friends record for ann: two friends with value 4, one with 1, and a game line for Other(1)
    // holding the game id, address, game port, query port and lobby.
    ASSERT_TRUE(store::WriteRecord(
        m_folder.Path() + "/store/friends/" + store::FormatRecordId(Ann()) + ".friends",
        {{"friend." + store::FormatRecordId(Other(1)), "4"},
         {"friend." + store::FormatRecordId(Other(2)), "4"},
         {"friend." + store::FormatRecordId(Other(3)), "1"},
         {"game." + store::FormatRecordId(Other(1)),
          std::to_string(modGame) + " 0x7F000002 27015 27016 " + store::FormatRecordId(lobby)}}));
    gmMachine* m = &m_machine;
    // Ids go into script globals as 64-bit ints, so the script compares them as numbers.
    m->GetGlobals()->SetByName(m, "friend1", gmVariable::Int64(i64(Other(1))));
    m->GetGlobals()->SetByName(m, "friend2", gmVariable::Int64(i64(Other(2))));
    m->GetGlobals()->SetByName(m, "anonServer", gmVariable::Int64(i64((u64(4) << 52) | (u64(1) << 56))));
    m->GetGlobals()->SetByName(m, "person", gmVariable::Int64(i64(Ann())));

    // The text reads: ann, logged on 1, id match 1, immediate friends 2, all friends 3, index 1 is
    // friend2 (1), and index 5, past the end, gives 0.
    EXPECT_EQ(Run("r = KSteam.GetLocalPersonaName() + KSteam.IsLoggedOn() + (KSteam.GetSteamID() == person)"
                  " + KSteam.GetFriendCount(g_STEAM_FRIEND_FLAG_IMMEDIATE) + KSteam.GetFriendCount(g_STEAM_FRIEND_FLAG_ALL)"
                  " + (KSteam.GetFriendByIndex(1, g_STEAM_FRIEND_FLAG_IMMEDIATE) == friend2)"
                  " + KSteam.GetFriendByIndex(5, g_STEAM_FRIEND_FLAG_IMMEDIATE);"),
              "ann11231" + std::to_string(0));
    // The game line is unpacked into the table: app 480 and mod 77 from modGame, is_steam_app 0
    // and is_mod 1, the address 0x7F000002 as 2130706434, both ports and the lobby id.
    EXPECT_EQ(Run("global t = {}; r = \"\" + KSteam.GetFriendGamePlayed(friend1, t) + \" \" + t.app_id + \" \" + t.mod_id"
                  " + \" \" + t.is_steam_app + t.is_mod + \" \" + t.game_ip + \" \" + t.game_port + \" \" + t.query_port"
                  " + \" \" + t.steam_id_lobby;"),
              "1 480 77 01 2130706434 27015 27016 " + std::to_string(lobby));
    // For a friend without a game line the call returns 0 and leaves the table's own key alone,
    // adding none.
    EXPECT_EQ(Run("global t = {keep = 1}; r = \"\" + KSteam.GetFriendGamePlayed(friend2, t); foreach (k and v in t) { r += k; }"),
              "0keep");
    // Of the three ids, only anonServer is reported as a game server account.
    EXPECT_EQ(Run("r = \"\" + KSteam.IsGameServerAccount(anonServer) + KSteam.IsGameServerAccount(person)"
                  " + KSteam.IsGameServerAccount(0);"),
              "100");
    // Without the country and language variables, both read null.
    EXPECT_EQ(Run("r = \"\" + KSteam.GetIPCountry() + KSteam.GetGameLanguage();"), "nullnull");
    // These conversions keep the values: 70000 is not cut to 16 bits, -2.7 becomes -2, and 3
    // becomes a float, so halving it gives 1.5.
    EXPECT_EQ(Run("r = \"\" + KSteam.LittleInt16(70000) + \" \" + KSteam.LittleFloatToDWord(-2.7) + \" \""
                  " + KSteam.LittleDWordToFloat(3) / 2 + \" \" + (KSteam.LittleQWord(person) == person);"),
              "70000 -2 1.500000 1");

    // The store is restarted so it picks up the country and language variables.
    SteamAPI_Shutdown();
    nettest::ScopedEnv country{"VARROW_STORE_COUNTRY", "NZ"};
    nettest::ScopedEnv language{"VARROW_STORE_LANGUAGE", "german"};
    ASSERT_TRUE(SteamAPI_Init());
    EXPECT_EQ(Run("r = KSteam.GetIPCountry() + KSteam.GetGameLanguage();"), "NZgerman");
    // With the store shut down, both read <unknown> and GetSteamID gives null. The store is
    // started again so TearDown's shutdown meets a running store.
    SteamAPI_Shutdown();
    EXPECT_EQ(Run("r = KSteam.GetIPCountry() + KSteam.GetGameLanguage() + KSteam.GetSteamID();"),
              "<unknown><unknown>null");
    ASSERT_TRUE(SteamAPI_Init());
}

// Packets through the script's networking object: nothing waiting reads
// nothing (and never grows the streamer past the cap); a packet goes out;
// without its interface the object refuses.
TEST_F(StoreServices, NetworkingReadsAndSends) {
    // ann's id as a global, used as the packet's receiver.
    m_machine.GetGlobals()->SetByName(&m_machine, "person", gmVariable::Int64(i64(Ann())));
    // Nothing is waiting, so size and read are 0 even for a limit of 2000000000. The streamer
    // reports 0 bytes, the table gets no read_size or steam_id, and K.NewNetworking gives null.
    EXPECT_EQ(Run("global n = KSteam.NewClientNetworking(); global t = {buffer = K.NewBinaryStreamerMemory()};"
                  "t.buffer.PushInt(5); r = \"\" + n.GetP2PPacketSize() + n.ReadP2PPacket(t, 2000000000)"
                  " + t.buffer.ByteSize() + t.read_size + t.steam_id + K.NewNetworking();"),
              "000nullnullnull");
    // A two-int packet sent reliably to ann herself is accepted (1).
    EXPECT_EQ(Run("local s = K.NewBinaryStreamerMemory(); s.PushInt(7); s.PushInt(8);"
                  "r = n.SendP2PPacket(person, s, g_STEAM_P2P_SEND_RELIABLE);"),
              "1");
    // The server networking object refuses the send with 0.
    EXPECT_EQ(Run("r = KSteam.NewServerNetworking().SendP2PPacket(person, t.buffer, 0);"), "0");
}

// Session tickets are random bytes filed for the user until cancelled; the
// failure callback is replaced whole.
TEST_F(StoreServices, GameClientTicketsAndFailureCallback) {
    // The handles are nonzero and differ, each buffer holds 128 bytes, and Equal gives 0 because
    // the two tickets differ.
    EXPECT_EQ(Run("global c = K.NewGameClient(); global b = K.NewRawBuffer(3); global h = c.GetAuthSessionTicket(b);"
                  "global b2 = K.NewRawBuffer(3); global h2 = c.GetAuthSessionTicket(b2);"
                  "r = \"\" + (h != 0) + (h2 != h) + b.Size() + \" \" + b.Equal(b2) + (c.GetSteamID() == KSteam.GetSteamID());"),
              "11128 01");
    // Tickets are filed in a record under ticket.<handle>, holding the bytes as lowercase hex.
    const std::string path = m_folder.Path() + "/store/tickets/" + store::FormatRecordId(Ann()) + ".tickets";
    store::Record r;
    ASSERT_TRUE(store::ReadRecord(path, &r));
    const std::string first = r["ticket." + Run("r = \"\" + h;")];
    std::string hex;
    // Rebuilds that hex from the script buffer one byte at a time; masking with 255 makes negative
    // bytes print as two digits.
    for (int i = 0; i < 128; ++i) {
        char byte[8];
        std::snprintf(byte, sizeof(byte), "%02x", std::stoi(Run("r = \"\" + (b.GetAt(" + std::to_string(i) + ") & 255);")));
        hex += byte;
    }
    EXPECT_EQ(first, hex);
    // Cancelling removes h's key only; h2's stays.
    Run("c.CancelAuthTicket(h);");
    ASSERT_TRUE(store::ReadRecord(path, &r));
    EXPECT_EQ(r.count("ticket." + Run("r = \"\" + h;")), 0u);
    EXPECT_EQ(r.count("ticket." + Run("r = \"\" + h2;")), 1u);

    // The second call replaces the first. this is the name string, so heard gets new, the error
    // and whether the id is ann's, and never old.
    Run("global heard = \"\"; c.SetGmCallbackP2PSessionConnectFail(`old`, function(id, e) { global heard; heard += this + e; });"
        "c.SetGmCallbackP2PSessionConnectFail(`new`, function(id, e) { global heard; heard += this + e + (id == KSteam.GetSteamID()); });");
    P2PSessionConnectFail_t notice{CSteamID(Ann()), k_EP2PSessionErrorTimeout};
    store::PostCallback(k_iP2PSessionConnectFail, &notice, sizeof(notice));
    // Garbage is collected between posting and delivery, so the replaced function can be freed
    // while the kept one must survive through the client object.
    Run("sysCollectGarbage(1);");
    m_machine.RunGarbageCollector(true);
    // The timeout error prints as 4 and the id matches, giving new41.
    SteamAPI_RunCallbacks();
    EXPECT_EQ(Run("r = heard;"), "new41");

    // No store, no ticket: the buffer is emptied.
    SteamAPI_Shutdown();
    // With the store down, GetAuthSessionTicket returns 0 and empties the buffer; the store is
    // restarted for TearDown.
    EXPECT_EQ(Run("r = \"\" + c.GetAuthSessionTicket(b) + b.Size();"), "00");
    ASSERT_TRUE(SteamAPI_Init());
}

}  // namespace
