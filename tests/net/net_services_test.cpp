// The net services, their two back ends and the local players.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/config/config_system.h"
#include "engine/config/config_xml.h"
#include "engine/core/engine.h"
#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"
#include "engine/net/net_services.h"
#include "engine/net/orm_local_player.h"
#include "engine/net/orm_net_services.h"
#include "engine/net/p2p_message_handlers.h"
#include "lib/store/steam_api.h"
#include "lib/store/store_faults.h"
#include "tests/common/captured_output.h"
#include "tests/net/net_test_util.h"

namespace {

using orm::NetUserId_s;

// Collects the user-state records.
struct StateLog {
    // Each pair is (userId, state) from one user-state-changed result, kept in arrival order.
    std::vector<std::pair<int, int>> records;
    // The listener is a member registered in the constructor, so each StateLog collects only the
    // results posted while it exists.
    orm::NetCallback<StateLog, orm::UserStateChangedResult_s> listener{this, &StateLog::On};
    StateLog() { orm::NetCallbackBase::Register(&listener, orm::kNetResultUserStateChanged); }
    void On(const orm::UserStateChangedResult_s* r) { records.emplace_back(r->userId, r->state); }
};

using Records = std::vector<std::pair<int, int>>;

// Configuration variables set for one test.
class ScopedVar {
public:
    // The returned variable is kept so the destructor deletes exactly that variable when the scope
    // ends.
    ScopedVar(const char* name, const char* ns, const char* value) {
        m_var = orm::GetConfigSystem()->SetStringVar(name, ns, value, false, false);
    }
    ~ScopedVar() { orm::GetConfigSystem()->DeleteVar(m_var); }

private:
    orm::ConfigVar_c* m_var;
};

// Deletes the services as the engine's shutdown does.
void Destroy(orm::NetServices_c* services) {
    // CreateNetServices can return null, as the last test shows, so a null pointer is simply
    // ignored here.
    if (!services) return;
    services->Shutdown();
    delete services;
}

TEST(LanNetServices, SignInThenTheNextUpdateCreatesThisMachinesPlayer) {
    // With the store folder variable unset, CreateNetServices gives the LAN back end, whose
    // platform is "orm". The StoreNetServices fixture sets the variable and gets "steam".
    nettest::ScopedEnv noStore("VARROW_STORE_DIR", nullptr);
    // With no ormPlayerNumber, this machine is Player1, so its player's id is built from the text
    // 127.0.0.1.
    ScopedVar p1("Player1", "OrmNetService", "127.0.0.1");
    ScopedVar p2("Player2", "OrmNetService", "127.0.0.2");
    orm::NetServices_c* services = orm::CreateNetServices();
    ASSERT_NE(services, nullptr);
    EXPECT_STREQ(services->GetPlatformName().CStr(), "orm");
    StateLog log;
    services->Update(0.016f);  // nothing before sign-in
    EXPECT_EQ(services->GetLocalPlayerCount(), 0);
    EXPECT_TRUE(services->SignIn(true));
    // Sign-in alone posts state 3 for user 0. The player itself appears only on the next Update,
    // which posts state 1.
    EXPECT_EQ(log.records, (Records{{0, 3}}));
    services->Update(0.016f);
    EXPECT_EQ(log.records, (Records{{0, 3}, {0, 1}}));
    orm::LocalPlayer_c* player = services->FindLocalPlayer(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetNetUserId(), NetUserId_s::FromText("127.0.0.1"));
    EXPECT_EQ(player->GetSignInState(), orm::kNetStateLoggedIn);
    ASSERT_EQ(player->GetSessionMemberCount(), 1);  // only itself until hellos arrive
    EXPECT_TRUE(player->IsSessionMemberOwner(0) && player->IsSessionMemberMe(0));
    u64 ticks = 0;
    // The LAN back end offers no network ticks, unlike the store back end further down.
    EXPECT_FALSE(services->GetNetworkTicks(&ticks));
    Destroy(services);
    // Destroying the services also clears the singleton instance.
    EXPECT_EQ(orm::NetServices_c::GetInstance(), nullptr);
}

TEST(LanNetServices, PlayerNumberAndConfiguredAddresses) {
    nettest::ScopedEnv noStore("VARROW_STORE_DIR", nullptr);
    ScopedVar p1("Player1", "OrmNetService", "10.0.0.1");
    ScopedVar p2("Player2", "OrmNetService", "10.0.0.2:50999");
    struct Case {
        const char* number;  // null: no argument
        int index;
    };
    // The player number is case-sensitive: "player2" names no player and falls back to index 0,
    // while "Player2" gives index 1. Indexes count from 0.
    for (const Case& c : {Case{nullptr, 0}, Case{"Player1", 0}, Case{"player2", 0}, Case{"Player2", 1}}) {
        // The argument variable is created only when the case names a number, and it is deleted
        // after the services.
        ScopedVar* arg = c.number ? new ScopedVar("ormPlayerNumber", "CommandLineArgs", c.number) : nullptr;
        auto* services = static_cast<orm::OrmNetServices_c*>(orm::CreateNetServices());
        ASSERT_NE(services, nullptr);
        EXPECT_TRUE(services->SignIn(true));
        services->Update(0.016f);
        EXPECT_EQ(services->GetPlayerIndex(), c.index) << (c.number ? c.number : "none");
        EXPECT_EQ(services->GetConfiguredPlayerCount(), 2);
        // A configured port stays in the slot's address text.
        EXPECT_STREQ(services->GetSlotAddress(1), "10.0.0.2:50999");
        EXPECT_NE(services->FindLocalPlayer(c.index), nullptr);
        // The addresses are read again every frame, each cut to 32 characters.
        {
            ScopedVar p3("Player3", "OrmNetService", "0123456789012345678901234567890123456789");
            services->Update(0.016f);
            EXPECT_EQ(services->GetConfiguredPlayerCount(), 3);
            // The new Player3 counts on the next Update without a new sign-in, and its slot keeps
            // the first 32 of the 40 digits.
            EXPECT_EQ(std::string(services->GetSlotAddress(2)), "01234567890123456789012345678901");
        }
        Destroy(services);
        delete arg;
    }
}

// The players are Player1 up to the first one not set: a Player variable
// after the gap is named in a line as ignored, and this machine's number must
// name one of the players read (with none read, the machine plays alone as
// Player1). A value the address would be read short of is refused. A number
// that names none of Player1 to Player4 gives Player1 with a line that says
// so, and a Player0 or Player5 variable is said to be ignored.
TEST(LanNetServices, PlayersEndAtTheFirstGapAndEveryValueIsReadWhole) {
    nettest::ScopedEnv noStore("VARROW_STORE_DIR", nullptr);
    // This reason text is shared by every value that does not parse as a dotted IPv4 address with
    // an optional port.
    const std::string notIpv4 = "it is no IPv4 address a.b.c.d or a.b.c.d:port (host names and IPv6 addresses are not read)";
    const std::string p1 = "<string Player1=\"127.0.0.1\"/>";
    const std::string p3 = "<string Player3=\"127.0.0.3\"/>";
    // Builds the line for a Player variable that follows a gap. The line only reports the variable
    // and does not stop sign-in.
    auto ignored = [](int player, const char* value, int gap) {
        return "LAN: OrmNetService Player" + std::to_string(player) + "=\"" + value + "\" is ignored: Player" +
               std::to_string(gap) + " is not set, and the players end at the first gap\n";
    };
    // Builds the line for a number that names a player beyond those read. This case refuses
    // sign-in.
    auto beyond = [](int number, const std::string& read) {
        return "LAN: ormPlayerNumber=Player" + std::to_string(number) + " is beyond the players read: OrmNetService " +
               read + "; sign-in refused\n";
    };
    // Builds the line for a number that names no player at all, shown with its control bytes
    // escaped. This machine then plays as Player1.
    auto noneOf = [](const std::string& shown) {
        return "LAN: ormPlayerNumber=\"" + shown +
               "\" is none of Player1 to Player4, so this machine plays as Player1\n";
    };
    auto outside = [](int player, const char* value) {
        return "LAN: OrmNetService Player" + std::to_string(player) + "=\"" + value +
               "\" is ignored: the players are Player1 to Player4\n";
    };
    const std::string p2 = "<string Player2=\"127.0.0.2\"/>";
    const std::string four = p1 + p2 + p3 + "<string Player4=\"127.0.0.4\"/>";
    struct Case {
        std::string players;  // the variables of namespace OrmNetService in Config.xml
        const char* number;   // ormPlayerNumber; null: none
        std::string errors;   // what standard error says
        bool signedIn;
        int count;       // players read, when signed in
        const char* id;  // this machine's player's address, when signed in
    };
    // The gap rule is applied before values are checked. That is why "garbage" or "::1" in Player3
    // after a missing Player2 is only reported as ignored and sign-in still succeeds. With only
    // Player2 set, Player1 is the gap, so no player is read, the count is 0 and the own id comes
    // from empty text.
    const std::vector<Case> cases = {
        {"", nullptr, "", true, 0, ""},
        {"", "Player4", beyond(4, "sets no Player variable, so this machine plays alone as Player1"), false, 0, ""},
        {p1 + "<string Player3=\"::1\"/>", nullptr, ignored(3, "::1", 2), true, 1, "127.0.0.1"},
        {p1 + "<string Player3=\"garbage\"/>", "Player1", ignored(3, "garbage", 2), true, 1, "127.0.0.1"},
        {p1 + p3, "Player2", ignored(3, "127.0.0.3", 2) + beyond(2, "sets no Player2, so only Player1 plays"), false,
         0, ""},
        {p1 + p3, "Player3", ignored(3, "127.0.0.3", 2) + beyond(3, "sets no Player2, so only Player1 plays"), false,
         0, ""},
        {p1 + "<string Player2=\"127.0.0.2\"/><string Player4=\"127.0.0.4\"/>", "Player2",
         ignored(4, "127.0.0.4", 3), true, 2, "127.0.0.2"},
        {"<string Player2=\"127.0.0.2\"/>", nullptr, ignored(2, "127.0.0.2", 1), true, 0, ""},
        // "&#0;" puts a NUL in the value, "&#10;" a line break.
        {"<string Player1=\"127.77.0.1&#0;:9\"/>", nullptr,
         "LAN: OrmNetService Player1=\"127.77.0.1\\x00:9\" cannot be used: it holds a NUL byte; sign-in refused\n",
         false, 0, ""},
        {p1 + "<string Player2=\"127.0.0.2&#10;\"/>", nullptr,
         "LAN: OrmNetService Player2=\"127.0.0.2\\x0A\" cannot be used: " + notIpv4 + "; sign-in refused\n", false, 0,
         ""},
        // Its first 32 characters would give port 5.
        {"<string Player1=\"127.0.0.1:000000000000000000000000050001\"/>", nullptr,
         "LAN: OrmNetService Player1=\"127.0.0.1:000000000000000000000000050001\" cannot be used: it is longer than "
         "the 32 characters an address is read to; sign-in refused\n",
         false, 0, ""},
        // A number that names no player gives Player1, and says so; so does
        // Player5 beside four players. Player0 and Player5 name no player.
        {p1 + p2, "player2", noneOf("player2"), true, 2, "127.0.0.1"},
        {p1 + p2, "2", noneOf("2"), true, 2, "127.0.0.1"},
        {p1 + p2, "Player0", noneOf("Player0"), true, 2, "127.0.0.1"},
        {p1 + p2, "Player-1", noneOf("Player-1"), true, 2, "127.0.0.1"},
        {p1 + p2, "Player99999999999", noneOf("Player99999999999"), true, 2, "127.0.0.1"},
        {p1 + p2, "Player2\n\x1b", noneOf("Player2\\x0A\\x1B"), true, 2, "127.0.0.1"},
        {p1 + p2, "", noneOf(""), true, 2, "127.0.0.1"},
        {four, "Player5", noneOf("Player5"), true, 4, "127.0.0.1"},
        {four, "Player4", "", true, 4, "127.0.0.4"},
        {p1 + "<string Player0=\"127.0.0.9\"/><string Player5=\"127.0.0.5\"/>", "Player1",
         outside(0, "127.0.0.9") + outside(5, "127.0.0.5"), true, 1, "127.0.0.1"},
        {"<string Player5=\"127.0.0.5\"/>", "Player5", outside(5, "127.0.0.5") + noneOf("Player5"), true, 0, ""},
    };
    for (const Case& c : cases) {
        // The cases' variables are wrapped in an OrmNetService namespace, as Config.xml holds
        // them, and loaded through the config system rather than ScopedVar.
        const std::string file = "<namespace Name=\"OrmNetService\">" + c.players + "</namespace>\n";
        SCOPED_TRACE(file + (c.number ? c.number : "(no ormPlayerNumber)"));
        std::string error;
        ASSERT_TRUE(LoadConfigXmlText(file.c_str(), "Config.xml", &error)) << error;
        ScopedVar* arg = c.number ? new ScopedVar("ormPlayerNumber", "CommandLineArgs", c.number) : nullptr;
        auto* services = static_cast<orm::OrmNetServices_c*>(orm::CreateNetServices());
        ASSERT_NE(services, nullptr);
        // Standard error is captured only around SignIn, so the expected lines are exactly what
        // sign-in prints.
        capturedoutput::CaptureStderr();
        const bool signedIn = services->SignIn(true);
        EXPECT_EQ(capturedoutput::GetCapturedStderr(), c.errors);
        EXPECT_EQ(signedIn, c.signedIn);
        // After a successful sign-in, this Update creates the one local player. After a refusal it
        // creates none.
        services->Update(0.016f);
        if (c.signedIn) {
            EXPECT_EQ(services->GetConfiguredPlayerCount(), c.count);
            ASSERT_EQ(services->GetLocalPlayerCount(), 1);
            // The own player is looked up by GetPlayerIndex, so the lookup also checks that the
            // index matches the number that was chosen.
            const orm::LocalPlayer_c* own = services->FindLocalPlayer(services->GetPlayerIndex());
            ASSERT_NE(own, nullptr);
            EXPECT_EQ(own->GetNetUserId(), NetUserId_s::FromText(c.id));
        } else {
            EXPECT_EQ(services->GetLocalPlayerCount(), 0);
        }
        Destroy(services);
        delete arg;
        // The variables came from Config.xml and not from ScopedVar, so they are deleted by hand.
        // Player0 to Player5 cover every name the table sets, so each case starts with none.
        for (const char* name : {"Player0", "Player1", "Player2", "Player3", "Player4", "Player5"})
            if (orm::ConfigVar_c* var = orm::GetConfigSystem()->FindVar(name, "OrmNetService"))
                orm::GetConfigSystem()->DeleteVar(var);
    }
}

// An address no machine can be reached at is refused at sign-in, with one
// line naming the setting, the address and why; the player's number must
// name one of the players read. Nothing is signed in then.
TEST(LanNetServices, AddressesThatCannotWorkAreRefusedAtSignIn) {
    nettest::ScopedEnv noStore("VARROW_STORE_DIR", nullptr);
    const std::string notIpv4 = "it is no IPv4 address a.b.c.d or a.b.c.d:port (host names and IPv6 addresses are not read)";
    // The ports 0 and 65536, an empty port after the colon, and a signed "+80" all give this
    // reason.
    const std::string badPort = "its port is not a number from 1 to 65535";
    struct Case {
        const char* own;           // Player1, this machine
        const char* other;         // Player2; null: not set
        const char* number;        // ormPlayerNumber; null: none
        std::string refused;       // the line after "LAN: "; empty: signed in
    };
    // A missing Player2 is accepted. The "beyond" lines count the Player variables read and name
    // the range that plays.
    const std::vector<Case> cases = {
        {"127.0.0.1", "127.0.0.2", nullptr, ""},
        {"127.0.0.1", "192.168.1.11:50999", nullptr, ""},
        {"10.0.0.1:1", "10.0.0.2:65535", "Player2", ""},
        {"127.0.0.1", nullptr, nullptr, ""},
        {"127.0.0.1", "::1", nullptr, "OrmNetService Player2=\"::1\" cannot be used: " + notIpv4},
        {"127.0.0.1", "[::1]:50000", nullptr, "OrmNetService Player2=\"[::1]:50000\" cannot be used: " + notIpv4},
        {"127.0.0.1", "localhost:50000", nullptr, "OrmNetService Player2=\"localhost:50000\" cannot be used: " + notIpv4},
        {"127.0.0.1", "", nullptr, "OrmNetService Player2=\"\" cannot be used: it is empty"},
        {"127.0.0.1", "255.255.255.255", nullptr,
         "OrmNetService Player2=\"255.255.255.255\" cannot be used: a multicast or broadcast address names no single machine"},
        {"127.0.0.1", "239.1.2.3:50000", nullptr,
         "OrmNetService Player2=\"239.1.2.3:50000\" cannot be used: a multicast or broadcast address names no single machine"},
        {"0.0.0.0", "127.0.0.2", nullptr, "OrmNetService Player1=\"0.0.0.0\" cannot be used: an address of 0.x.x.x names no machine"},
        {"127.0.0.1:0", "127.0.0.2", nullptr, "OrmNetService Player1=\"127.0.0.1:0\" cannot be used: " + badPort},
        {"127.0.0.1:65536", "127.0.0.2", nullptr, "OrmNetService Player1=\"127.0.0.1:65536\" cannot be used: " + badPort},
        {"127.0.0.1:", "127.0.0.2", nullptr, "OrmNetService Player1=\"127.0.0.1:\" cannot be used: " + badPort},
        {"127.0.0.1:+80", "127.0.0.2", nullptr, "OrmNetService Player1=\"127.0.0.1:+80\" cannot be used: " + badPort},
        {"127.0.0.1", nullptr, "Player3",
         "ormPlayerNumber=Player3 is beyond the players read: OrmNetService sets 1 Player variable, so only Player1 "
         "plays"},
        {"127.0.0.1", "127.0.0.2", "Player4",
         "ormPlayerNumber=Player4 is beyond the players read: OrmNetService sets 2 Player variables, so only Player1 "
         "to Player2 play"},
    };
    for (const Case& c : cases) {
        ScopedVar p1("Player1", "OrmNetService", c.own);
        ScopedVar* p2 = c.other ? new ScopedVar("Player2", "OrmNetService", c.other) : nullptr;
        ScopedVar* arg = c.number ? new ScopedVar("ormPlayerNumber", "CommandLineArgs", c.number) : nullptr;
        auto* services = static_cast<orm::OrmNetServices_c*>(orm::CreateNetServices());
        ASSERT_NE(services, nullptr);
        // The log is created before SignIn so it catches the record that sign-in posts itself.
        StateLog log;
        capturedoutput::CaptureStderr();
        const bool signedIn = services->SignIn(true);
        const std::string errors = capturedoutput::GetCapturedStderr();
        const std::string what = std::string(c.own) + " " + (c.other ? c.other : "-");
        EXPECT_EQ(signedIn, c.refused.empty()) << what;
        if (c.refused.empty()) {
            EXPECT_EQ(errors, "") << what;
            // A successful sign-in posts exactly one record, the logged-in state for user 0.
            EXPECT_EQ(log.records, (Records{{0, orm::kNetStateLoggedIn}})) << what;
        } else {
            EXPECT_EQ(errors, "LAN: " + c.refused + "; sign-in refused\n") << what;
            EXPECT_TRUE(log.records.empty()) << what;
            // Even after a refusal, a later Update must not create a player.
            services->Update(0.016f);
            EXPECT_EQ(services->GetLocalPlayerCount(), 0) << what;
        }
        // The services are destroyed before the variables they read. p1 ends with the loop
        // iteration.
        Destroy(services);
        delete arg;
        delete p2;
    }
}

// Services without a back end, to drive the base's rules.
class TestNetServices final : public orm::NetServices_c {
public:
    // Times are always unavailable, so only the base class's own player, trophy and session rules
    // get exercised.
    bool GetNetworkDateTime(orm::NetDateTime_s*, i32) override { return false; }
    bool GetNetworkTicks(u64*) override { return false; }
    orm::String_c GetPlatformName() override { return "test"; }
    using NetServices_c::AppendLocalPlayer;
};

class CountingTrophies final : public orm::Trophies_c {
public:
    std::vector<int> asked;
    // Each Unlock only records the id asked for, so the test sees how often the queue repeats a
    // request.
    void Unlock(i32 id) override { asked.push_back(id); }
};

class TestPlayer final : public orm::OrmLocalPlayer_c {
public:
    explicit TestPlayer(int userId) : OrmLocalPlayer_c(userId) {
        // The trophies object made by the OrmLocalPlayer_c constructor is deleted first and then
        // replaced. The typed pointer is kept so the test can reach the counting object.
        delete m_trophies;
        m_trophies = trophies = new CountingTrophies();
    }
    CountingTrophies* trophies;
};

TEST(NetServices, TrophyQueueRepeatsTheFrontRequestUntilUnlocked) {
    TestNetServices services;
    auto* player = new TestPlayer(0);
    services.AppendLocalPlayer(player);
    services.UnlockTrophy(-1, 1);  // no user: not queued
    services.UnlockTrophy(0, 5);
    services.UnlockTrophy(0, 5);
    services.UnlockTrophy(0, 6);
    // Duplicate requests are kept, giving three queued: 5, 5, 6.
    EXPECT_EQ(services.GetQueuedTrophyCount(), 3);
    services.Update(0.016f);  // list not ready: waits
    EXPECT_TRUE(player->trophies->asked.empty());
    player->trophies->SetState(orm::Trophies_c::kStateReady);
    services.Update(0.016f);
    services.Update(0.016f);
    // Each Update asks again for the front 5 while the list lacks it. The second 5 and then 6 wait
    // behind it.
    EXPECT_EQ(player->trophies->asked, (std::vector<int>{5, 5}));
    player->trophies->GetTrophies().PushBack({5, 1});
    services.Update(0.016f);  // the first 5 goes
    // The list now holds 5, so the two queued 5s leave one per Update without asking again. Only
    // then is 6 requested.
    services.Update(0.016f);  // the second 5 goes without another request
    EXPECT_EQ(player->trophies->asked, (std::vector<int>{5, 5}));
    services.Update(0.016f);
    EXPECT_EQ(player->trophies->asked, (std::vector<int>{5, 5, 6}));
    // 6 stays at the front until the list shows it, so the queue holds one entry.
    EXPECT_EQ(services.GetQueuedTrophyCount(), 1);
    services.UnlockTrophy(3, 9);  // behind 6; a user without a player would hold the queue
    // A fresh OrmTrophies_c reports nothing unlocked, keeps the user id it was given and starts in
    // state 0.
    EXPECT_FALSE(orm::OrmTrophies_c(2).IsUnlocked(1));
    EXPECT_EQ(orm::OrmTrophies_c(2).GetUserId(), 2);
    EXPECT_EQ(orm::OrmTrophies_c(2).GetState(), 0);
}

TEST(NetServices, PlayersByIndexIdAndSession) {
    TestNetServices services;
    StateLog log;
    // With no player yet, the initial user id is -1.
    EXPECT_EQ(services.GetInitialUserId(), -1);
    auto* a = new TestPlayer(0);
    auto* b = new TestPlayer(1);
    auto* c = new TestPlayer(2);
    b->SetNetUserId(NetUserId_s::FromText("b"));
    services.AppendLocalPlayer(a);
    services.AppendLocalPlayer(b);
    services.AppendLocalPlayer(c);
    // An index past the end or below zero gives -1 rather than failing.
    EXPECT_EQ(services.GetLocalPlayerUserId(3), -1);
    EXPECT_EQ(services.GetLocalPlayerUserId(-1), -1);
    EXPECT_EQ(services.FindLocalPlayerByNetUserId(NetUserId_s::FromText("b")), b);
    // Removing user 1 posts (1, 2). Removing user 7, which has no player, posts nothing.
    services.RemoveLocalPlayer(1);
    services.RemoveLocalPlayer(7);
    EXPECT_EQ(log.records, (Records{{1, 2}}));
    EXPECT_EQ(services.GetLocalPlayerUserId(0), 0);
    // After the removal, c moves up to index 1, so index 1 now answers user id 2.
    EXPECT_EQ(services.GetLocalPlayerUserId(1), 2);

    // Leaving: the session user goes only when no local player is in a session.
    a->CreateSession("s", 1, 4, nullptr);
    c->JoinLocalSession(nullptr);
    // User 0 created the session and user 2 joined it; the session user is 0.
    EXPECT_EQ(services.GetSessionUserId(), 0);
    a->ResetSession();
    EXPECT_EQ(services.GetSessionUserId(), 0);
    c->ResetSession();
    EXPECT_EQ(services.GetSessionUserId(), -1);
    // Leaving a LAN session keeps the session user.
    a->JoinSearchedSession(5, nullptr);
    a->LeaveSession();
    EXPECT_EQ(services.GetSessionUserId(), 0);
    EXPECT_FALSE(a->IsInSession());
}

// A player that hears of the session's connections.
class WatchingPlayer final : public orm::OrmLocalPlayer_c {
public:
    WatchingPlayer() : OrmLocalPlayer_c(0) {}
    // Opting in is what makes the services pass connection changes and session messages to this
    // player.
    bool WantsPeerEvents() override { return true; }
    void OnPeerConnected(orm::P2PConnectionRef c) override { events.push_back("+" + Name(c)); }
    void OnPeerDisconnected(orm::P2PConnectionRef c) override { events.push_back("-" + Name(c)); }
    void OnPeerMessage(orm::P2PConnectionRef c, const u8* data, i32 size) override {
        // Recording the size and the last byte shows how much of the message reached the player.
        events.push_back("message " + Name(c) + " " + std::to_string(size) + " " + std::to_string(data[size - 1]));
    }
    // Peers are named by their id's payload text, here the letters a, b and c.
    static std::string Name(const orm::P2PConnectionRef& c) { return c->GetPeerId().GetPayloadText().CStr(); }
    std::vector<std::string> events;
};

TEST(NetServices, SessionConnectionsThatComeAndGoAreToldToPlayersThatWantThem) {
    TestNetServices services;
    auto* watcher = new WatchingPlayer();
    // This player wants no events, so only the watcher's list records anything.
    services.AppendLocalPlayer(new TestPlayer(1));  // wants no events
    services.AppendLocalPlayer(watcher);
    orm::P2PConnectionRef a(new orm::P2PConnection_c(NetUserId_s::FromText("a")));
    orm::P2PConnectionRef b(new orm::P2PConnection_c(NetUserId_s::FromText("b")));
    orm::P2PConnectionRef c(new orm::P2PConnection_c(NetUserId_s::FromText("c")));
    orm::Array<orm::P2PConnectionRef> first;
    first.PushBack(a);
    first.PushBack(b);
    services.SetSessionConnections(std::move(first));
    orm::Array<orm::P2PConnectionRef> second;
    second.PushBack(b);
    second.PushBack(c);
    // Going from {a, b} to {b, c}, b stays silent, c is announced, and a is reported gone after
    // the new connection.
    services.SetSessionConnections(std::move(second));
    EXPECT_EQ(watcher->events, (std::vector<std::string>{"+a", "+b", "+c", "-a"}));
    EXPECT_EQ(a->GetRefCount(), 1);  // the services let a go and hold b and c
    EXPECT_EQ(b->GetRefCount(), 2);
    // An empty list releases every connection the services held, leaving c with only the test's
    // reference.
    services.SetSessionConnections(orm::Array<orm::P2PConnectionRef>());
    EXPECT_EQ(c->GetRefCount(), 1);
}

TEST(NetServices, ASessionMessageReportsNoMoreThanTheCopyHolds) {
    TestNetServices services;
    auto* watcher = new WatchingPlayer();
    services.AppendLocalPlayer(watcher);
    // The session message handler is looked up only after Init succeeds.
    ASSERT_TRUE(services.Init());
    orm::P2PConnectionRef from(new orm::P2PConnection_c(NetUserId_s::FromText("peer")));
    for (u32 length : {2000u, 40u}) {
        std::vector<u8> message(length, 0);
        // Each byte after the 8-byte header holds its index cut to 8 bits, so the last byte shows
        // where delivery stopped. For byte 1,031 that is 1031 − 4×256 = 7, and for byte 39 of the
        // 40-byte message it is 39.
        for (u32 i = 8; i < length; ++i) message[i] = static_cast<u8>(i);
        const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(orm::kP2PIdNetServicesSession, orm::kP2PKindReliable, length);
        // The header goes into the first 8 bytes and carries the length of the whole message.
        std::memcpy(message.data(), &h, 8);
        const orm::P2PMessageRecvData_s record{nullptr, from.Get(), message.data(), length};
        const orm::P2PMessageRecvData_s* pointer = &record;
        // Invoke takes a pointer to the record pointer.
        orm::FindP2PMessageHandler(orm::kP2PIdNetServicesSession)->Invoke(&pointer);
    }
    // 1,024 payload bytes of the 2,000-byte message (its last, byte 1,031); all 32 of the short one.
    EXPECT_EQ(watcher->events, (std::vector<std::string>{"message peer 1024 7", "message peer 32 39"}));
}

TEST(LocalPlayer, MemberQueriesFindNothingOutsideTheList) {
    TestPlayer p(0);
    // The list has one member, marked as owner, with a "coop" attribute.
    orm::SessionMember_s& m = p.GetMembers().EmplaceBack();
    m.id = NetUserId_s::FromText("10.0.0.4");
    m.flags = orm::kSessionMemberOwner;
    orm::SessionAttribute_s coop;
    coop.key = "coop";
    coop.number = 0;
    m.attributes.PushBack(coop);
    const NetUserId_s stranger = NetUserId_s::FromText("10.0.0.5");
    // A member that is not in the list gives index 0xFFFF.
    EXPECT_EQ(p.GetSessionMemberIndex(&stranger), 0xFFFF);
    EXPECT_EQ(p.GetSessionMemberIndex(&m.id), 0);
    EXPECT_STREQ(p.GetSessionMemberName(0).CStr(), "10.0.0.4");
    // The checked indexes are below the list, one past its end and far past it. Every query
    // returns null, false or empty, and the output argument keeps its value of 42.
    for (int bad : {-1, 1, 1000}) {
        EXPECT_EQ(p.GetSessionMember(bad), nullptr);
        EXPECT_FALSE(p.IsSessionMemberOwner(bad));
        EXPECT_FALSE(p.IsSessionMemberMe(bad));
        EXPECT_FALSE(p.IsSessionMemberLocalUser(bad));
        EXPECT_STREQ(p.GetSessionMemberName(bad).CStr(), "");
        i32 out = 42;
        EXPECT_FALSE(p.GetSessionMemberAttributeInt(bad, "coop", &out));
        EXPECT_FALSE(p.GetSearchResultAttributeInt(bad, "coop", &out));
        EXPECT_EQ(out, 42);
    }
    EXPECT_TRUE(p.IsSessionMemberOwner(0));
    EXPECT_FALSE(p.IsSessionMemberCoop(0));  // "coop" is 0
    p.GetMembers()[0].attributes[0].number = 1;
    EXPECT_TRUE(p.IsSessionMemberCoop(0));
    EXPECT_EQ(p.GetFriendCount(), 0);
    EXPECT_EQ(p.FindFriendByName("x"), nullptr);
    // The search results report one entry named "Orm PC Test" even though none was added.
    EXPECT_EQ(p.GetSearchResultCount(), 1);
    EXPECT_STREQ(p.GetSearchResultName(0).CStr(), "Orm PC Test");
}

// Each test gets its own temporary store folder and user "ann". Setting the folder variable
// selects the store back end.
class StoreNetServices : public ::testing::Test {
protected:
    void TearDown() override {
        store::SetTestSetting(nullptr);
        store::ClearServerRealTime();
    }
    nettest::TempFolder m_folder;
    // Members are built in declaration order, so m_folder exists before its path is read here.
    nettest::ScopedEnv m_dir{"VARROW_STORE_DIR", (m_folder.Path() + "/store").c_str()};
    nettest::ScopedEnv m_user{"VARROW_STORE_USER", "ann"};
};

TEST_F(StoreNetServices, SignInMakesTheStoreUserPlayerZero) {
    orm::NetServices_c* services = orm::CreateNetServices();
    ASSERT_NE(services, nullptr);
    EXPECT_STREQ(services->GetPlatformName().CStr(), "steam");
    StateLog log;
    EXPECT_TRUE(services->SignIn(true));
    // The store back end posts state 1 and then 3, the reverse of the LAN order.
    EXPECT_EQ(log.records, (Records{{0, 1}, {0, 3}}));
    const NetUserId_s& id = services->FindLocalPlayer(0)->GetNetUserId();
    EXPECT_EQ(id.type, orm::kNetUserIdStore);
    EXPECT_TRUE(CSteamID(id.GetStoreId()).IsValid());
    EXPECT_EQ(id.GetStoreId(), k_ulStoreUserIdBase + 1);
    EXPECT_TRUE(services->SignIn(true));  // the same player again: nothing posted
    EXPECT_EQ(log.records.size(), 2u);

    // Fixing the server time at 0 makes the tick count predictable.
    store::SetServerRealTime(0);
    u64 ticks = 0;
    EXPECT_TRUE(services->GetNetworkTicks(&ticks));
    EXPECT_EQ(ticks, 62135625600000000ull);

    orm::Array<orm::SessionAttributeInfo_s> declared;
    declared.EmplaceBack().key = "mode";
    services->SetSessionAttributes(declared);
    declared.EmplaceBack().key = "extra";
    services->SetSessionAttributes(declared);  // only the first call counts
    const auto& kept = services->GetSessionAttributeDeclarations();
    // Three declarations are kept: the one declared key plus two more, with sessionName at index
    // 1. A key that was never declared has kind 0.
    ASSERT_EQ(kept.Size(), 3);
    EXPECT_STREQ(kept[1].key.CStr(), "sessionName");
    EXPECT_EQ(services->GetSessionAttributeValueType("sessionSlots"), orm::kSessionValueInt);
    EXPECT_EQ(services->GetSessionAttributeKind("missing"), 0);
    Destroy(services);
    // Destroying the services also shuts down the store API, so no store user remains.
    EXPECT_EQ(SteamUser(), nullptr);
}

TEST_F(StoreNetServices, SignInFailsWhileTheUserIsNotLoggedOn) {
    // This fault setting makes the logged-on check fail, so sign-in returns false and posts
    // nothing.
    nettest::ScopedEnv test("VARROW_STORE_TEST", "BLoggedOn=fail");
    orm::NetServices_c* services = orm::CreateNetServices();
    ASSERT_NE(services, nullptr);
    StateLog log;
    EXPECT_FALSE(services->SignIn(true));
    EXPECT_TRUE(log.records.empty());
    Destroy(services);
}

TEST_F(StoreNetServices, AStoreFolderThatCannotBeMadeLeavesNoServices) {
    // A regular file stands where the store folder must be created, so CreateNetServices fails and
    // no instance is left.
    ASSERT_TRUE(nettest::WriteFile(m_folder / "file", "x"));
    nettest::ScopedEnv dir("VARROW_STORE_DIR", (m_folder / "file").c_str());
    EXPECT_EQ(orm::CreateNetServices(), nullptr);
    EXPECT_EQ(orm::NetServices_c::GetInstance(), nullptr);
}

}  // namespace
