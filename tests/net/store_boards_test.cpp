// Leaderboards, cloud data and user variables of the store back end against
// the stand-in store, users signing in one after another in this process;
// the registries, the detail packing and the LAN back end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/net/cloud_storage.h"
#include "engine/net/leaderboards.h"
#include "engine/net/net_callback.h"
#include "engine/net/steam_cloud_storage.h"
#include "engine/net/steam_leaderboards.h"
#include "lib/store/steam_api.h"
#include "lib/store/store_client.h"
#include "lib/store/store_faults.h"
#include "lib/store/store_folder.h"
#include "lib/store/store_remote_storage.h"
#include "lib/store/store_user_stats.h"
#include "tests/net/net_test_util.h"

namespace {

using namespace orm;

// Every result of ids 8-13 as text.
struct Results {
    std::vector<std::string> lines;
    std::string data;

    // Appends one line per board result: the code, the entry count, the delivered and empty flags
    // as 0 or 1, then for each entry after " | " its global rank, name, score and its first
    // detailCount details. For example, Ann's upload with d0 = 1 on board 7 reads "| 2 Ann 300 1 2
    // 3".
    void Board(const LeaderboardResult_s* r) {
        std::string line = "board " + std::to_string(r->code) + " " + std::to_string(r->entryCount) + " d" +
                           std::to_string(r->IsDelivered()) + " e" + std::to_string(r->IsEmpty());
        for (i32 i = 0; i < r->entries.Size(); ++i) {
            const LeaderboardEntry_s& e = r->entries[i];
            line += " | " + std::to_string(e.globalRank) + " " + e.name + " " + std::to_string(e.score);
            for (i32 k = 0; k < e.detailCount; ++k) line += " " + std::to_string(e.details[k]);
        }
        lines.push_back(line);
    }
    void Upload(const LeaderboardUploadResult_s* r) {
        lines.push_back("upload " + std::to_string(r->code) + " unchanged " + std::to_string(r->scoreUnchanged) +
                        " rank " + std::to_string(r->newGlobalRank));
    }
    void VarsSet(const SetUserVariablesResult_s* r) { lines.push_back("vars set " + std::to_string(r->result)); }
    // The id=value pairs keep the order of the result's values array, which is what lets a test
    // check that values come back in the asked order.
    void VarsGet(const GetUserVariablesResult_s* r) {
        std::string line = "vars " + std::to_string(r->result);
        for (i32 i = 0; i < r->values.Size(); ++i)
            line += " " + std::to_string(r->values[i].id) + "=" + std::to_string(r->values[i].value);
        lines.push_back(line);
    }
    void DataSet(const SetUserDataResult_s* r) { lines.push_back("data set " + std::to_string(r->result)); }
    // Copies exactly size bytes rather than stopping at a terminator, so NUL and 0xff bytes in
    // shared data survive into the line; a null data pointer is shown as "(null)" with whatever
    // size was reported.
    void DataGet(const GetUserDataResult_s* r) {
        data = r->data ? std::string(static_cast<const char*>(r->data), size_t(r->size)) : std::string("(null)");
        lines.push_back("data " + std::to_string(r->result) + " " + std::to_string(r->size) + " " + data);
    }
    // Drains the collected lines, each ending in a newline, so the next Settle sees only results
    // that arrived after this one; no results give an empty string.
    std::string Take() {
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        lines.clear();
        return all;
    }
};

// Members are built in declaration order. m_folder must come before m_dir, which reads its path.
// m_results must come before the callbacks that hold its address. Each test therefore gets its own
// store folder through VARROW_STORE_DIR.
class StoreBoards : public ::testing::Test {
protected:
    // Binds every callback to m_results and registers it under its result id, so any back end
    // posting one of these results ends up as a line in m_results.
    StoreBoards()
        : m_board(&m_results, &Results::Board),
          m_upload(&m_results, &Results::Upload),
          m_varsSet(&m_results, &Results::VarsSet),
          m_varsGet(&m_results, &Results::VarsGet),
          m_dataSet(&m_results, &Results::DataSet),
          m_dataGet(&m_results, &Results::DataGet) {
        NetCallbackBase::Register(&m_board, kNetResultLeaderboard);
        NetCallbackBase::Register(&m_upload, kNetResultLeaderboardUpload);
        NetCallbackBase::Register(&m_varsSet, kNetResultSetUserVariables);
        NetCallbackBase::Register(&m_varsGet, kNetResultGetUserVariables);
        NetCallbackBase::Register(&m_dataSet, kNetResultSetUserData);
        NetCallbackBase::Register(&m_dataGet, kNetResultGetUserData);
    }
    // Registries outlive a test, so they are cleared before registering board 7 with 3 details and
    // creation allowed, data ids 40 and 41 (41 with a name that climbs out of the folder), and
    // variables 1 and 2.
    void SetUp() override {
        ClearLeaderboardRegistrations();
        ClearCloudRegistries();
        RegisterLeaderboard(7, "Soup", kLeaderboardScoreTypeDescendingNumeric, 3, true);
        RegisterCloudData(40, "kitchen.bin");
        RegisterCloudData(41, "../x");
        RegisterCloudVariable(1, "challenge_total");
        RegisterCloudVariable(2, "challenge_gold");
    }
    // Signing out deletes the back ends and shuts the API down. Fault settings are then cleared,
    // and the static busy flags are reset so that a request still pending when a test ends cannot
    // make the next test's first call be refused.
    void TearDown() override {
        SignOut();
        store::SetTestSetting(nullptr);
        Leaderboards_c::ResetBusy();
        SteamCloudStorage_c::ResetBusy();
    }

    // Signs a user in with fresh back-end objects.
    void SignIn(const char* user) {
        // The previous user's back-end objects are dropped first. The user variable is set only
        // for the length of this call, around SteamAPI_Init, and restored when the scope ends.
        SignOut();
        nettest::ScopedEnv u("VARROW_STORE_USER", user);
        ASSERT_TRUE(SteamAPI_Init());
        m_cloud = new SteamCloudStorage_c(0);
        // The leaderboards hold the cloud storage pointer; scores that carry attached cloud data
        // use it. SignOut deletes the boards before the cloud they point to.
        m_boards = new SteamLeaderboards_c(0, m_cloud);
    }
    // Deleting null pointers does nothing, so this also runs before any sign-in and twice in a
    // row.
    void SignOut() {
        delete m_boards;
        delete m_cloud;
        m_boards = nullptr;
        m_cloud = nullptr;
        SteamAPI_Shutdown();
    }
    // Runs the store's callbacks until nothing is waiting.
    std::string Settle() {
        // A fixed eight runs let requests made of several chained store calls finish within one
        // Settle. Anything needing more runs would show up in a later Settle.
        for (int i = 0; i < 8; ++i) SteamAPI_RunCallbacks();
        return m_results.Take();
    }
    // Takes the detail count from the board's registration, which is 3 for board 7, and fills
    // details d0, d0+1 and d0+2. An attach of -1 sends no cloud data. Only the first detailCount
    // details reach the board.
    bool Upload(i32 id, i32 score, const char* name, i32 d0 = 0, i32 attach = -1) {
        LeaderboardEntry_s e;
        // snprintf cuts a name longer than the entry's buffer and always terminates it.
        std::snprintf(e.name, sizeof(e.name), "%s", name);
        e.score = score;
        e.detailCount = GetLeaderboardRegistration(u32(id)).detailCount;
        e.details[0] = d0;
        e.details[1] = d0 + 1;
        e.details[2] = d0 + 2;
        e.attachedCloudDataId = attach;
        return m_boards->UploadScore(id, &e);
    }
    std::string Store() const { return m_folder / "store"; }

    nettest::TempFolder m_folder;
    nettest::ScopedEnv m_dir{"VARROW_STORE_DIR", (m_folder.Path() + "/store").c_str()};
    Results m_results;
    NetCallback<Results, LeaderboardResult_s> m_board;
    NetCallback<Results, LeaderboardUploadResult_s> m_upload;
    NetCallback<Results, SetUserVariablesResult_s> m_varsSet;
    NetCallback<Results, GetUserVariablesResult_s> m_varsGet;
    NetCallback<Results, SetUserDataResult_s> m_dataSet;
    NetCallback<Results, GetUserDataResult_s> m_dataGet;
    SteamCloudStorage_c* m_cloud = nullptr;
    SteamLeaderboards_c* m_boards = nullptr;
};

// Layout: the entry's details (at most the registered count), then the name's length, then the
// name four characters to a value, zero-padded to the registered count plus 17 (one length value
// and 16 character values). Here 2 details put the length 5 at index 2, and the registration's 3
// sets the size 3 + 17 = 20.
TEST(LeaderboardDetails, NamesArePackedFourCharactersAValueAndPadded) {
    LeaderboardEntry_s e;
    std::strcpy(e.name, "Hello");
    e.detailCount = 2;
    e.details[0] = 10;
    e.details[1] = -3;
    Array<i32> v;
    PackLeaderboardDetails(e, 3, v);
    ASSERT_EQ(v.Size(), 20);  // the registration's 3 + 17
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[1], -3);
    EXPECT_EQ(v[2], 5);
    // Characters fill a value from the lowest byte up, so 'H' is the low byte and 'l' the high
    // one.
    EXPECT_EQ(u32(v[3]), 0x6C6C6548u);  // "Hell", first character lowest
    EXPECT_EQ(v[4], 'o');
    for (i32 i = 5; i < 20; ++i) EXPECT_EQ(v[i], 0) << i;

    char name[64];
    // Starts at the length value: 18 values are the length plus 17 name values.
    ASSERT_TRUE(UnpackLeaderboardName(v.Data() + 2, 18, name));
    EXPECT_STREQ(name, "Hello");

    // A 63-character name with 8 details fills 8 + 1 + 16 = 25 values; more
    // details than registered are cut, a negative count sends none.
    std::memset(e.name, 'x', 63);
    e.name[63] = '\0';
    e.detailCount = 8;
    PackLeaderboardDetails(e, 8, v);
    EXPECT_EQ(v.Size(), 25);
    EXPECT_EQ(v[8], 63);
    e.detailCount = -4;
    // A count of -4 is treated as no details, so the length 63 lands at index 0 and the size is 0
    // + 17.
    PackLeaderboardDetails(e, 0, v);
    EXPECT_EQ(v.Size(), 17);
    EXPECT_EQ(v[0], 63);

    // Lengths that lie never read past the values.
    const i32 lying[3] = {1000, 0x41414141, 0x42424242};
    // The length claims 1000 characters, but only two values follow, so exactly their 8 characters
    // are read.
    ASSERT_TRUE(UnpackLeaderboardName(lying, 3, name));
    EXPECT_STREQ(name, "AAAABBBB");
    const i32 none[1] = {0};
    // A zero length returns false and still leaves an empty string in the buffer.
    EXPECT_FALSE(UnpackLeaderboardName(none, 1, name));
    EXPECT_STREQ(name, "");
}

// A second registration of id 3 changes nothing, a detail count of 12 is capped at 8, and the true
// flag is stored as 1. Looking up an unknown id creates an empty registration instead of failing.
TEST(LeaderboardRegistry, CapsDetailsAndKeepsTheFirstRegistration) {
    ClearLeaderboardRegistrations();
    RegisterLeaderboard(3, "Big", 0, 12, true);
    RegisterLeaderboard(3, "Other", 1, 2, false);
    EXPECT_STREQ(GetLeaderboardRegistration(3).name.CStr(), "Big");
    EXPECT_EQ(GetLeaderboardRegistration(3).detailCount, 8);
    EXPECT_EQ(GetLeaderboardRegistration(3).createIfMissing, 1);
    EXPECT_STREQ(GetLeaderboardRegistration(99).name.CStr(), "");  // added by the lookup
    UnregisterLeaderboard(3);
    EXPECT_STREQ(GetLeaderboardRegistration(3).name.CStr(), "");
    ClearLeaderboardRegistrations();
}

// Registering id 5 again keeps the name "a.bin", yet "b.bin" also finds id 5. Looking up an
// unknown id creates it with an empty name, and the empty name is still never found by
// FindCloudDataId. ClearRegisteredCloudData drops data names but keeps variables.
TEST(CloudRegistry, RegisteringKeepsWhatIsThereAndLookupsAdd) {
    ClearCloudRegistries();
    RegisterCloudData(5, "a.bin");
    RegisterCloudData(5, "b.bin");
    EXPECT_STREQ(GetCloudDataName(5).CStr(), "a.bin");
    EXPECT_EQ(FindCloudDataId("a.bin"), 5);
    EXPECT_EQ(FindCloudDataId("b.bin"), 5);
    EXPECT_STREQ(GetCloudDataName(6).CStr(), "");  // now registered with an empty name
    EXPECT_EQ(FindCloudDataId(""), -1);
    RegisterCloudVariable(1, "challenge_total");
    ClearRegisteredCloudData();
    EXPECT_EQ(FindCloudDataId("a.bin"), -1);
    EXPECT_EQ(FindCloudVariableId("challenge_total"), 1);
    RegisterCloudData(8, "c.bin");
    UnregisterCloudData(8);
    EXPECT_EQ(FindCloudDataId("c.bin"), -1);
    ClearCloudRegistries();
}

// Each call returns false and posts its failure before returning, with no callback run. Uploads
// report -1 and rank -1; each of the three score requests reports -1 entries, neither delivered
// nor empty.
TEST(OrmLeaderboards, TheLanBackEndFailsEveryRequestAtOnce) {
    Results results;
    NetCallback<Results, LeaderboardResult_s> board(&results, &Results::Board);
    NetCallback<Results, LeaderboardUploadResult_s> upload(&results, &Results::Upload);
    NetCallbackBase::Register(&board, kNetResultLeaderboard);
    NetCallbackBase::Register(&upload, kNetResultLeaderboardUpload);
    OrmLeaderboards_c boards(0);
    LeaderboardEntry_s e;
    EXPECT_FALSE(boards.IsBusy());
    EXPECT_FALSE(boards.UploadScore(1, &e));
    EXPECT_FALSE(boards.RequestScores(1, 1, 10));
    EXPECT_FALSE(boards.RequestFriendScores(1));
    EXPECT_FALSE(boards.RequestUserScore(0, 1));
    EXPECT_EQ(results.Take(),
              "upload -1 unchanged 0 rank -1\n"
              "board -1 -1 d0 e0\n"
              "board -1 -1 d0 e0\n"
              "board -1 -1 d0 e0\n");
}

// Board 7 sorts descending, so higher scores rank first. Each user keeps only their best score,
// and users sign in one after another in this process.
TEST_F(StoreBoards, UsersKeepTheirBestScoresRankedWithDetailsAndNames) {
    SignIn("ann");
    ASSERT_TRUE(Upload(7, 300, "Ann", 1));
    EXPECT_FALSE(Upload(7, 999, "Ann"));  // busy: refused, nothing reported
    EXPECT_TRUE(m_boards->IsBusy());
    EXPECT_EQ(Settle(), "upload 0 unchanged 0 rank 1\n");
    // A lower score than the stored 300 is reported as unchanged, with rank -1.
    ASSERT_TRUE(Upload(7, 200, "Ann", 5));  // worse: kept
    EXPECT_EQ(Settle(), "upload 0 unchanged 1 rank -1\n");
    SignIn("bob");
    ASSERT_TRUE(Upload(7, 100, "Bob", 2));
    EXPECT_EQ(Settle(), "upload 0 unchanged 0 rank 2\n");
    // 400 beats Ann's 300, so bob moves from rank 2 to 1.
    ASSERT_TRUE(Upload(7, 400, "", 3));  // better; an empty name shows the persona name
    EXPECT_EQ(Settle(), "upload 0 unchanged 0 rank 1\n");
    SignIn("cat");
    ASSERT_TRUE(Upload(7, 250, "Cat the Cook", 4));
    Settle();

    ASSERT_TRUE(m_boards->RequestScores(7, 1, 10));
    EXPECT_EQ(Settle(), "board 0 3 d1 e0 | 1 bob 400 3 4 5 | 2 Ann 300 1 2 3 | 3 Cat the Cook 250 4 5 6\n");
    // Starting at rank 2 with a count of 1 returns just Ann.
    ASSERT_TRUE(m_boards->RequestScores(7, 2, 1));
    EXPECT_EQ(Settle(), "board 0 1 d1 e0 | 2 Ann 300 1 2 3\n");
    // User index 0 is the signed-in user, cat, at rank 3.
    ASSERT_TRUE(m_boards->RequestUserScore(0, 7));
    EXPECT_EQ(Settle(), "board 0 1 d1 e0 | 3 Cat the Cook 250 4 5 6\n");
    ASSERT_TRUE(m_boards->RequestFriendScores(7));  // no friends yet: the user alone
    EXPECT_EQ(Settle(), "board 0 1 d1 e0 | 3 Cat the Cook 250 4 5 6\n");
    // The user and the user's immediate friends, by global rank (bob is only
    // blocked, not a friend).
    std::string error;
    ASSERT_TRUE(store::EnsureFolder(Store() + "/friends", &error)) << error;
    ASSERT_TRUE(store::WriteRecord(Store() + "/friends/" + store::FormatRecordId(store::FindUserId("cat")) + ".friends",
                                   {{"friend." + store::FormatRecordId(store::FindUserId("ann")), "4"},
                                    {"friend." + store::FormatRecordId(store::FindUserId("bob")), "1"}}));
    ASSERT_TRUE(m_boards->RequestFriendScores(7));
    EXPECT_EQ(Settle(), "board 0 2 d1 e0 | 2 Ann 300 1 2 3 | 3 Cat the Cook 250 4 5 6\n");
    // Starting at rank 50 with 3 entries reports -2, not delivered and empty.
    ASSERT_TRUE(m_boards->RequestScores(7, 50, 10));
    EXPECT_EQ(Settle(), "board -2 -1 d0 e1\n");

    // The record: each entry's details are the 3 registered values, the name's
    // length and its packed characters, zero-padded to 3 + 17.
    store::Record board;
    ASSERT_TRUE(store::ReadRecord(store::BoardPath(store::HashHandle("1/Soup")), &board));
    std::istringstream details(board["details." + store::FormatRecordId(store::FindUserId("cat"))]);
    std::vector<long long> values;
    for (long long v; details >> v;) values.push_back(v);
    ASSERT_EQ(values.size(), 20u);
    // 12 is the length of "Cat the Cook", at index 3 after the three registered details.
    EXPECT_EQ(values[3], 12);
    EXPECT_EQ(values[4], 0x20746143);  // "Cat "
}

TEST_F(StoreBoards, MissingBoardsAndFailedCallsReportTheirCodes) {
    SignIn("ann");
    // The failure comes as a board result rather than an upload result, and the lookup leaves an
    // empty registration for 9.
    ASSERT_TRUE(Upload(9, 10, "Ann"));  // never registered: an empty name is not found
    EXPECT_EQ(Settle(), "board -2 -1 d0 e1\n");
    EXPECT_STREQ(GetLeaderboardRegistration(9).name.CStr(), "");
    // Board 11 exists in no record and may not be created, so the request reports -2.
    RegisterLeaderboard(11, "Elsewhere", 0, 0, false);  // may not be created
    ASSERT_TRUE(m_boards->RequestScores(11, 1, 5));
    EXPECT_EQ(Settle(), "board -2 -1 d0 e1\n");
    // fail:1 fails only the next find. The upload after it finds the board and reports rank 1.
    ASSERT_TRUE(store::SetTestSetting("FindOrCreateLeaderboard=fail:1"));
    ASSERT_TRUE(Upload(7, 10, "Ann"));
    EXPECT_EQ(Settle(), "board -1 -1 d0 e1\n");
    ASSERT_TRUE(Upload(7, 10, "Ann"));
    EXPECT_EQ(Settle(), "upload 0 unchanged 0 rank 1\n");
    ASSERT_TRUE(store::SetTestSetting("UploadLeaderboardScore=fail:1"));
    ASSERT_TRUE(Upload(7, 20, "Ann"));  // the found board is reused: no find
    EXPECT_EQ(Settle(), "upload -1 unchanged 0 rank -1\n");
    ASSERT_TRUE(store::SetTestSetting("DownloadLeaderboardEntries=fail:1"));
    ASSERT_TRUE(m_boards->RequestScores(7, 1, 5));
    EXPECT_EQ(Settle(), "board -1 -1 d0 e1\n");
    // After each failed step the busy flag is cleared, so new requests are accepted.
    EXPECT_FALSE(m_boards->IsBusy());
}

TEST_F(StoreBoards, SharedCloudDataTravelsWithAScore) {
    SignIn("ann");
    // The length 11 is given so the string keeps its NUL; the 0xff byte tests that binary bytes
    // survive.
    const std::string bytes("soup\0stock\xff", 11);
    ASSERT_TRUE(m_cloud->SetUserData(40, reinterpret_cast<const u8*>(bytes.data()), i32(bytes.size()), 0, nullptr));
    EXPECT_TRUE(m_cloud->IsBusyData());
    EXPECT_FALSE(m_cloud->SetUserData(40, nullptr, 0, 0, nullptr));  // busy
    // Data results use 1 for success, unlike the leaderboard codes where 0 is success.
    EXPECT_EQ(Settle(), "data set 1\n");
    std::string file;
    // The file lands under the signed-in user's remote folder with the registered name.
    ASSERT_TRUE(store::ReadFileWhole(store::RemoteFileFolder(store::LocalUserId()) + "/kitchen.bin", &file, 1 << 20));
    EXPECT_EQ(file, bytes);
    ASSERT_TRUE(m_cloud->GetUserData(40, nullptr, nullptr));
    EXPECT_EQ(Settle(), "data 1 11 " + bytes + "\n");
    // Attaching id 40 ties Ann's shared file to her entry.
    ASSERT_TRUE(Upload(7, 500, "Ann", 0, 40));
    EXPECT_EQ(Settle(), "upload 0 unchanged 0 rank 1\n");

    SignIn("bob");
    const NetUserId_s ann = NetUserId_s::FromStoreId(store::FindUserId("ann"));
    // bob has not yet received a handle for Ann's file, so the request reports -8 with no data.
    ASSERT_TRUE(m_cloud->GetUserData(40, &ann, nullptr));  // no handle seen yet
    EXPECT_EQ(Settle(), "data -8 0 (null)\n");
    // Without a user id the signed-in user's own file is read; bob has none, so it reports -9.
    ASSERT_TRUE(m_cloud->GetUserData(40, nullptr, nullptr));  // bob has no such file
    EXPECT_EQ(Settle(), "data -9 0 (null)\n");
    // Downloading the board gives bob the handle from Ann's entry, which the next request uses.
    ASSERT_TRUE(m_boards->RequestScores(7, 1, 10));
    Settle();
    ASSERT_TRUE(m_cloud->GetUserData(40, &ann, nullptr));
    EXPECT_TRUE(m_cloud->IsBusyData());
    EXPECT_EQ(Settle(), "data 1 11 " + bytes + "\n");
}

TEST_F(StoreBoards, UnsafeNamesAndFailedWritesAreReportedAsFailures) {
    SignIn("ann");
    // The name registered for 41 would leave the user's folder, so the write reports -2. The two
    // stat calls confirm nothing appeared next to the folder or in the store's files.
    ASSERT_TRUE(m_cloud->SetUserData(41, reinterpret_cast<const u8*>("x"), 1, 0, nullptr));  // "../x"
    EXPECT_EQ(Settle(), "data set -2\n");
    struct stat st {};
    EXPECT_NE(::stat((store::RemoteFileFolder(store::LocalUserId()) + "/../x").c_str(), &st), 0);
    EXPECT_NE(::stat((Store() + "/files/x").c_str(), &st), 0);

    ASSERT_TRUE(store::SetTestSetting("FileWrite=fail"));
    ASSERT_TRUE(m_cloud->SetUserData(40, reinterpret_cast<const u8*>("new"), 3, 0, nullptr));
    // A failed write reports -2 and leaves no shared handle and no busy flag.
    EXPECT_EQ(Settle(), "data set -2\n");  // not the success of sharing an older file
    EXPECT_EQ(m_cloud->GetSharedHandle(40), nullptr);
    EXPECT_FALSE(m_cloud->IsBusyData());

    store::SetTestSetting(nullptr);
    // With uploads disabled the call is refused at once and posts nothing.
    m_cloud->SetUploadEnabled(false);
    EXPECT_FALSE(m_cloud->SetUserData(40, reinterpret_cast<const u8*>("new"), 3, 0, nullptr));
    EXPECT_EQ(Settle(), "");
}

TEST_F(StoreBoards, UserVariablesComeBackInTheAskedOrder) {
    SignIn("ann");
    Array<UserVariable_s> values;
    values.PushBack(UserVariable_s{2, 7});
    values.PushBack(UserVariable_s{1, 42});
    ASSERT_TRUE(m_cloud->UploadUserVariables(values, 0, 0));
    EXPECT_FALSE(m_cloud->UploadUserVariables(values, 0, 0));  // busy
    EXPECT_EQ(Settle(), "vars set 1\n");
    // Increments the cached value 42 by 8 and returns the new total, 50. StoreUserVariables then
    // writes it.
    EXPECT_EQ(m_cloud->IncUserVariable(1, 8, 0, 0), 50);
    EXPECT_TRUE(m_cloud->StoreUserVariables());
    Settle();

    SignIn("bob");
    const NetUserId_s ann = NetUserId_s::FromStoreId(store::FindUserId("ann"));
    Array<i32> ids;
    ids.PushBack(1);
    ids.PushBack(2);
    ids.PushBack(3);  // never stored: 0
    // Values come back in the order of ids, not the order stored; id 3 was never stored and reads
    // 0.
    ASSERT_TRUE(m_cloud->RequestUserVariables(ids, &ann, 0));
    EXPECT_EQ(Settle(), "vars 1 1=50 2=7 3=0\n");
    const NetUserId_s text = NetUserId_s::FromText("127.0.0.1");  // not a store user: nothing asked
    // The call still returns true, but no request is made: no result comes and nothing is busy.
    ASSERT_TRUE(m_cloud->RequestUserVariables(ids, &text, 0));
    EXPECT_FALSE(m_cloud->IsBusyVariables());
    EXPECT_EQ(Settle(), "");
}

TEST_F(StoreBoards, EnumeratedFilesCarryTheirRegisteredIds) {
    SignIn("ann");
    ISteamRemoteStorage* storage = SteamRemoteStorage();
    ASSERT_TRUE(storage->FileWrite("kitchen.bin", "abc", 3));
    ASSERT_TRUE(storage->FileWrite("notes.txt", "hello", 5));
    // Names with a slash, "..", and the empty name are refused, so only two files exist to
    // enumerate.
    EXPECT_FALSE(storage->FileWrite("a/b", "x", 1));
    EXPECT_FALSE(storage->FileWrite("..", "x", 1));
    EXPECT_FALSE(storage->FileWrite("", "x", 1));
    m_cloud->EnumerateFiles();
    const Array<CloudDataStatus_s>& files = m_cloud->GetFileStatuses();
    ASSERT_EQ(files.Size(), 2);
    // kitchen.bin carries its registered id 40; notes.txt has no registration and gets -1.
    EXPECT_EQ(files[0].id, 40);
    EXPECT_STREQ(files[0].name.CStr(), "kitchen.bin");
    EXPECT_EQ(files[0].size, 3);
    EXPECT_EQ(files[1].id, -1);
    EXPECT_EQ(files[1].size, 5);
    // Deleting by id goes through the registered name, so the store file itself is gone.
    EXPECT_TRUE(m_cloud->DeleteUserData(40, 0, nullptr));
    EXPECT_FALSE(storage->FileExists("kitchen.bin"));
}

}  // namespace

// Every stored record the boards, shared files and user variables read,
// damaged in turn (cut short, emptied, overlong, NUL and stray bytes in it,
// numbers and ids out of range, lines without values): each request still
// gets its one answer, with no more entries and details than the record
// held, and the intact record read afterwards answers as before.
TEST_F(StoreBoards, DamagedRecordsFailCleanly) {
    // Ann stores a shared file, a score carrying it, and variable 1. bob then adds his own score,
    // so the boards, shared files, stats and users records all exist before any damage.
    SignIn("ann");
    ASSERT_TRUE(m_cloud->SetUserData(40, reinterpret_cast<const u8*>("stock"), 5, 0, nullptr));
    Settle();
    ASSERT_TRUE(Upload(7, 300, "Ann", 1, 40));
    Settle();
    Array<UserVariable_s> values;
    values.PushBack(UserVariable_s{1, 42});
    ASSERT_TRUE(m_cloud->UploadUserVariables(values, 0, 0));
    Settle();
    SignIn("bob");
    ASSERT_TRUE(Upload(7, 100, "Bob", 2));
    Settle();
    const NetUserId_s ann = NetUserId_s::FromStoreId(store::FindUserId("ann"));
    Array<i32> ids;
    ids.PushBack(1);

    // One round of every request that reads the records; each answers once.
    const auto ask = [&] {
        std::string all;
        EXPECT_TRUE(m_boards->RequestUserScore(0, 7));
        all += Settle();
        EXPECT_TRUE(m_boards->RequestScores(7, 1, 10));  // the shared file's handle from Ann's entry
        all += Settle();
        if (m_cloud->GetUserData(40, &ann, nullptr)) all += Settle();
        EXPECT_TRUE(m_cloud->RequestUserVariables(ids, &ann, 0));
        all += Settle();
        return all;
    };
    const std::string intact = ask();
    ASSERT_EQ(intact,
              "board 0 1 d1 e0 | 2 Bob 100 2 3 4\n"
              "board 0 2 d1 e0 | 1 Ann 300 1 2 3 | 2 Bob 100 2 3 4\n"
              "data 1 5 stock\n"
              "vars 1 1=42\n");

    std::vector<std::string> records;
    // Collects every record file in the four store folders the requests read; the check below
    // expects at least five.
    for (const char* folder : {"/leaderboards", "/ugc", "/stats/1", "/users"}) {
        std::map<std::string, std::string> names;
        store::ListFolder(Store() + folder, "", &names);
        for (const auto& [name, path] : names) records.push_back(path);
    }
    ASSERT_GE(records.size(), 5u);

    // Each damage, from the record's text.
    using Damage = std::string (*)(const std::string&);
    const struct {
        const char* name;
        Damage damage;
    } damages[] = {
        {"empty", [](const std::string&) { return std::string(); }},
        {"cut in half", [](const std::string& t) { return t.substr(0, t.size() / 2); }},
        {"last byte gone", [](const std::string& t) { return t.substr(0, t.size() - 1); }},
        {"a NUL in every value",
         [](const std::string& t) {
             std::string out;
             // Puts a NUL right after each '=', at the start of every value.
             for (char c : t) out += c == '=' ? std::string("=\0", 2) : std::string(1, c);
             return out;
         }},
        {"stray bytes",
         [](const std::string& t) {
             std::string out = t;
             // Overwrites every seventh byte from index 3 with a byte that differs by position.
             for (size_t i = 3; i < out.size(); i += 7) out[i] = char(0xff - i);
             return out;
         }},
        {"huge numbers",
         [](const std::string& t) {
             std::string out;
             // Each digit 1 to 9 becomes twenty nines, a value above the largest unsigned 64-bit
             // number.
             for (char c : t) out += c >= '1' && c <= '9' ? std::string("99999999999999999999") : std::string(1, c);
             return out;
         }},
        {"negative numbers",
         [](const std::string& t) {
             std::string out;
             for (size_t i = 0; i < t.size(); ++i)
                 out += (t[i] == '=' || t[i] == ' ') ? t.substr(i, 1) + "-" : t.substr(i, 1);
             return out;
         }},
        {"ids without digits",
         [](const std::string& t) {
             std::string out = t;
             // Inserting 'g' after each "0x" leaves hex ids with no digits after their prefix.
             for (size_t at = out.find("0x"); at != std::string::npos; at = out.find("0x", at + 2))
                 out.replace(at, 2, "0xg");
             return out;
         }},
        {"values gone",
         [](const std::string& t) {
             // Drops everything after the first '=' on each line, so keys keep no values.
             std::string out;
             bool skip = false;
             for (char c : t) {
                 if (c == '\n') skip = false;
                 if (!skip) out += c;
                 if (c == '=') skip = true;
             }
             return out;
         }},
        {"many values in a line",
         [](const std::string& t) {
             std::string out, many;
             // Adds 500 extra values of 7 to the end of every line.
             for (int i = 0; i < 500; ++i) many += " 7";
             for (char c : t) out += c == '\n' ? many + "\n" : std::string(1, c);
             return out;
         }},
        {"overlong", [](const std::string& t) { return std::string(store::kMaxRecordSize + 10, 'x') + "\n" + t; }},
    };
    for (const std::string& path : records) {
        std::string original;
        // Reading is limited to kMaxRecordSize; the "overlong" damage goes past that limit on
        // purpose.
        ASSERT_TRUE(store::ReadFileWhole(path, &original, store::kMaxRecordSize));
        for (const auto& d : damages) {
            SCOPED_TRACE(path + ": " + d.name);
            const std::string damaged = d.damage(original);
            {
                // The stream is scoped so the damaged bytes are flushed and the file closed before
                // ask reads it.
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(damaged.data(), std::streamsize(damaged.size()));
            }
            const std::string answers = ask();
            std::istringstream lines(answers);
            int boards = 0, data = 0, vars = 0;
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("board ", 0) == 0) {
                    ++boards;
                    // At most the two entries, each with at most its three details.
                    size_t bars = 0, at = 0;
                    while ((at = line.find(" | ", at)) != std::string::npos) ++bars, at += 3;
                    EXPECT_LE(bars, 2u) << line;
                } else if (line.rfind("data ", 0) == 0) {
                    ++data;
                    // The file as it was, or a failure with nothing.
                    const bool failed = line.rfind("data -", 0) == 0 && line.find(" 0 (null)") == line.size() - 9;
                    EXPECT_TRUE(line == "data 1 5 stock" || failed) << line;
                } else if (line.rfind("vars ", 0) == 0) {
                    ++vars;
                }
            }
            // Both board requests must still answer once each, and the variable request once,
            // whatever the damage.
            EXPECT_EQ(boards, 2) << answers;
            // Only at most one data line, since the file request may be refused before it is sent.
            EXPECT_LE(data, 1) << answers;
            EXPECT_EQ(vars, 1) << answers;
        }
        {
            // Restores the original so each damage touches one record alone. The check that
            // follows shows nothing damaged was kept in memory.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(original.data(), std::streamsize(original.size()));
        }
        EXPECT_EQ(ask(), intact) << path;
    }
}
