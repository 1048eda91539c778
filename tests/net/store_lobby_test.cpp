// Sessions as lobbies of the store stand-in, for one signed-in user: the lobby
// record, the search rules, creation that fails half-way, and invitations.
// Two users meeting in a lobby run as two processes (tests/game).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"
#include "engine/net/net_services.h"
#include "engine/net/steam_local_player.h"
#include "lib/store/steam_api.h"
#include "lib/store/store_faults.h"
#include "lib/store/store_folder.h"
#include "tests/net/net_test_util.h"

namespace {

using Words = std::vector<std::pair<int, int>>;

// The first two words of every record of one result id.
struct ResultLog {
    Words records;
    orm::NetCallback<ResultLog, int32_t> listener{this, &ResultLog::On};
    explicit ResultLog(int id) { orm::NetCallbackBase::Register(&listener, id); }
    void On(const int32_t* words) { records.emplace_back(words[0], words[1]); }
};

class StoreLobby : public ::testing::Test {
protected:
    void SetUp() override {
        m_services = orm::CreateNetServices();
        ASSERT_NE(m_services, nullptr);
        ASSERT_TRUE(m_services->SignIn(true));
        orm::Array<orm::SessionAttributeInfo_s> declared;
        Declare(declared, "version", 1, orm::kSessionValueInt);
        Declare(declared, "title", 4, orm::kSessionValueText);
        Declare(declared, "mine", 2, orm::kSessionValueInt);
        m_services->SetSessionAttributes(declared);
        m_player = static_cast<orm::SteamLocalPlayer_c*>(m_services->FindLocalPlayer(0));
        ASSERT_NE(m_player, nullptr);
    }
    void TearDown() override {
        if (m_services) {
            m_services->Shutdown();
            delete m_services;
        }
        store::SetTestSetting(nullptr);
    }
    static void Declare(orm::Array<orm::SessionAttributeInfo_s>& list, const char* key, int kind, int type) {
        orm::SessionAttributeInfo_s& d = list.EmplaceBack();
        d.key = key;
        d.kind = kind;
        d.valueType = type;
    }
    static orm::SessionAttribute_s Attribute(const char* key, int number, const std::string& text = "") {
        orm::SessionAttribute_s a;
        a.key = key;
        a.number = number;
        a.text = text.c_str();
        return a;
    }
    // Runs the store's callbacks for 120 ms: call results arrive on the first
    // run, lobby changes once the stand-in reads the lobby again (20 times a
    // second).
    static void Pump() {
        for (int i = 0; i < 12; ++i) {
            SteamAPI_RunCallbacks();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::string LobbyFolder() const { return m_folder.Path() + "/store/lobbies"; }
    std::vector<std::string> LobbyFiles() const {
        std::map<std::string, std::string> names;
        store::ListFolder(LobbyFolder(), ".lobby", &names);
        std::vector<std::string> paths;
        for (const auto& [name, path] : names) paths.push_back(path);
        return paths;
    }
    void Create(int type, int maxMembers, orm::Array<orm::SessionAttribute_s> attributes = {}) {
        m_player->CreateSession("Ann's kitchen", type, maxMembers, &attributes);
        Pump();
    }

    nettest::TempFolder m_folder;
    nettest::ScopedEnv m_dir{"VARROW_STORE_DIR", (m_folder.Path() + "/store").c_str()};
    nettest::ScopedEnv m_user{"VARROW_STORE_USER", "ann"};
    orm::NetServices_c* m_services = nullptr;
    orm::SteamLocalPlayer_c* m_player = nullptr;
};

TEST_F(StoreLobby, CreatedLobbyIsOneRecordWithTheAttributesAsTextAndLeavingRemovesIt) {
    ResultLog created(orm::kNetResultCreateSession), searched(orm::kNetResultSearchedSessions),
        left(orm::kNetResultLeaveSession);
    orm::Array<orm::SessionAttribute_s> attributes;
    attributes.PushBack(Attribute("version", 71));
    attributes.PushBack(Attribute("title", -1, std::string(2000, 'x')));
    attributes.PushBack(Attribute("mine", 9));
    attributes.PushBack(Attribute("undeclared", 5));
    Create(orm::kSessionPublic, 4, attributes);
    EXPECT_EQ(created.records, (Words{{0, 0}}));
    ASSERT_TRUE(m_player->IsInSession());
    EXPECT_EQ(m_player->GetSessionType(), orm::kSessionPublic);
    const u64 lobby = m_player->GetLobby();
    EXPECT_EQ((lobby >> 52) & 0xF, 8u);  // a chat account
    EXPECT_TRUE(CSteamID(lobby).IsValid());
    ASSERT_EQ(m_player->GetSessionMemberCount(), 1);
    EXPECT_TRUE(m_player->IsSessionMemberOwner(0));
    EXPECT_TRUE(m_player->IsSessionMemberMe(0));
    EXPECT_EQ(m_services->GetSessionUserId(), 0);

    const std::vector<std::string> files = LobbyFiles();
    ASSERT_EQ(files.size(), 1u);
    store::Record record;
    ASSERT_TRUE(store::ReadRecord(files[0], &record));
    EXPECT_EQ(record["type"], "2");
    EXPECT_EQ(record["max"], "4");
    EXPECT_EQ(record["data.sessionName"], "Ann's kitchen");
    EXPECT_EQ(record["data.sessionSlots"], "4");
    EXPECT_EQ(record["data.version"], "71");
    EXPECT_EQ(record["data.title"], std::string(1023, 'x'));  // texts are cut to 1,023 bytes
    EXPECT_EQ(record.count("data.undeclared"), 0u);
    EXPECT_EQ(record.count("data.mine"), 0u);  // member data, not lobby data
    char memberKey[64];
    std::snprintf(memberKey, sizeof(memberKey), "member.0x%016llx.mine",
                  static_cast<unsigned long long>(m_player->GetNetUserId().GetStoreId()));
    EXPECT_EQ(record[memberKey], "9");

    // The session attributes come back as the lobby's data.
    orm::String_c title;
    EXPECT_TRUE(m_player->GetSessionAttributeString("title", &title));
    EXPECT_EQ(title.Length(), 1023u);
    i32 version = 0;
    EXPECT_TRUE(m_player->GetSessionAttributeInt("version", &version));
    EXPECT_EQ(version, 71);

    // The store lists the lobby; the player never lists its own.
    orm::SessionSearchParams_s params;
    m_player->SearchSessions(&params);
    Pump();
    EXPECT_EQ(searched.records, (Words{{0, 0}}));
    EXPECT_EQ(m_player->GetSearchResultCount(), 0);

    m_player->LeaveSession();
    EXPECT_EQ(left.records, (Words{{0, 0}}));
    EXPECT_FALSE(m_player->IsInSession());
    EXPECT_EQ(m_player->GetSessionType(), 0);
    EXPECT_TRUE(LobbyFiles().empty());
    m_player->LeaveSession();  // not in a session: nothing reported
    EXPECT_EQ(left.records.size(), 1u);
}

// A lobby data write that fails while the lobby is made: the creation fails
// and the player is no member of the lobby it made.
TEST_F(StoreLobby, FailedDataWriteDuringCreationLeavesTheLobby) {
    ResultLog created(orm::kNetResultCreateSession);
    ASSERT_TRUE(store::SetTestSetting("SetLobbyData=fail"));
    orm::Array<orm::SessionAttribute_s> attributes;
    attributes.PushBack(Attribute("version", 71));
    Create(orm::kSessionPublic, 4, attributes);
    EXPECT_EQ(created.records, (Words{{0, -1}}));
    EXPECT_FALSE(m_player->IsInSession());
    EXPECT_EQ(m_player->GetLobby(), 0u);
    EXPECT_TRUE(LobbyFiles().empty());  // its only member left, so it went
    EXPECT_EQ(m_services->GetSessionUserId(), -1);

    store::SetTestSetting("CreateLobby=fail");
    Create(orm::kSessionPublic, 4);
    EXPECT_EQ(created.records.back(), std::make_pair(0, -1));
    EXPECT_TRUE(LobbyFiles().empty());
}

// The stand-in's search: public lobbies of this application with room that
// pass every filter, compared as "lobby value OPERATOR filter value".
TEST_F(StoreLobby, SearchListsPublicLobbiesWithRoomThatPassEveryFilter) {
    ISteamMatchmaking* mm = SteamMatchmaking();
    ASSERT_NE(mm, nullptr);
    auto make = [&](ELobbyType type, int maxMembers, const char* n, const char* s) {
        const SteamAPICall_t call = mm->CreateLobby(type, maxMembers);
        EXPECT_NE(call, 0u);
        (void)call;
        std::vector<std::string> files = LobbyFiles();
        store::Record r;
        store::ReadRecord(files.back(), &r);
        const CSteamID id(std::strtoull(r["id"].c_str(), nullptr, 0));
        if (n) {
            EXPECT_TRUE(mm->SetLobbyData(id, "n", n));
        }
        if (s) {
            EXPECT_TRUE(mm->SetLobbyData(id, "s", s));
        }
        return id;
    };
    make(k_ELobbyTypePrivate, 4, "5", "b");   // private: never listed
    make(k_ELobbyTypePublic, 1, "5", "b");    // full
    make(k_ELobbyTypeFriendsOnly, 4, "5", "b");
    const CSteamID five = make(k_ELobbyTypePublic, 4, "5", "b");
    const CSteamID seven = make(k_ELobbyTypePublic, 4, "7", "d");
    make(k_ELobbyTypePublic, 4, "x", nullptr);  // not a number: no numerical filter passes
    EXPECT_FALSE(mm->SetLobbyData(CSteamID(five.ConvertToUint64() + 100), "n", "1"));  // no such lobby

    struct Case {
        const char* what;
        bool numerical;
        ELobbyComparison compare;
        int number;
        const char* text;
        std::vector<uint64> expected;
    };
    const uint64 a = five.ConvertToUint64(), b = seven.ConvertToUint64();
    const std::vector<Case> cases = {
        {"n == 5", true, k_ELobbyComparisonEqual, 5, nullptr, {a}},
        {"n != 5", true, k_ELobbyComparisonNotEqual, 5, nullptr, {b}},
        {"n < 7", true, k_ELobbyComparisonLessThan, 7, nullptr, {a}},
        {"n <= 7", true, k_ELobbyComparisonEqualToOrLessThan, 7, nullptr, {a, b}},
        {"n > 5", true, k_ELobbyComparisonGreaterThan, 5, nullptr, {b}},
        {"n >= 6", true, k_ELobbyComparisonEqualToOrGreaterThan, 6, nullptr, {b}},
        {"s == b", false, k_ELobbyComparisonEqual, 0, "b", {a}},
        {"s > c", false, k_ELobbyComparisonGreaterThan, 0, "c", {b}},
        {"s != d", false, k_ELobbyComparisonNotEqual, 0, "d", {a, 0}},
    };
    for (const Case& c : cases) {
        if (c.numerical) {
            mm->AddRequestLobbyListNumericalFilter("n", c.number, c.compare);
        } else {
            mm->AddRequestLobbyListStringFilter("s", c.text, c.compare);
        }
        mm->RequestLobbyList();
        std::vector<uint64> found;
        for (int i = 0; mm->GetLobbyByIndex(i).IsValid(); ++i) found.push_back(mm->GetLobbyByIndex(i).ConvertToUint64());
        std::vector<uint64> expected = c.expected;
        if (!expected.empty() && expected.back() == 0) expected.back() = b + 1;  // the lobby without "s"
        EXPECT_EQ(found, expected) << c.what;
    }
    // Filters last for one request only; the count filter cuts the list.
    mm->RequestLobbyList();
    EXPECT_EQ(mm->GetLobbyByIndex(2).ConvertToUint64(), b + 1);
    mm->AddRequestLobbyListResultCountFilter(1);
    mm->RequestLobbyList();
    EXPECT_EQ(mm->GetLobbyByIndex(0).ConvertToUint64(), a);
    EXPECT_FALSE(mm->GetLobbyByIndex(1).IsValid());
    Pump();
}

TEST_F(StoreLobby, InvitationFileAndNotifyInvitedReportInviteReady) {
    ResultLog ready(orm::kNetResultInviteReady), joined(orm::kNetResultJoinedSession);
    m_player->JoinInvitedSession(nullptr);  // no invitation: nothing
    Pump();
    EXPECT_TRUE(joined.records.empty());

    Create(orm::kSessionPublic, 4);
    const u64 lobby = m_player->GetLobby();
    ASSERT_NE(lobby, 0u);
    m_player->NotifyInvited(lobby);
    EXPECT_EQ(ready.records, (Words{{0, static_cast<int>(orm::kNetErrorAlreadyInSession)}}));
    m_player->LeaveSession();

    // The file names the user by id and the lobby; it posts once and goes.
    char path[256], text[64];
    std::snprintf(path, sizeof(path), "%s/store/invites", m_folder.Path().c_str());
    ::mkdir(path, 0700);
    std::snprintf(path + std::strlen(path), sizeof(path) - std::strlen(path), "/0x%016llx",
                  static_cast<unsigned long long>(m_player->GetNetUserId().GetStoreId()));
    std::snprintf(text, sizeof(text), "lobby=0x%016llx\n", static_cast<unsigned long long>(lobby));
    ASSERT_TRUE(nettest::WriteFile(path, text));
    Pump();
    EXPECT_EQ(ready.records.back(), std::make_pair(0, 0));
    EXPECT_EQ(m_player->GetInvitedLobby(), lobby);
    EXPECT_NE(::access(path, F_OK), 0);
    // The lobby went with its last member: the join fails and the invitation is used up.
    m_player->JoinInvitedSession(nullptr);
    Pump();
    EXPECT_EQ(joined.records, (Words{{0, -1}}));
    EXPECT_EQ(m_player->GetInvitedLobby(), 0u);
}

}  // namespace
