// The store stand-in: start-up, user records, and the delivery rules of
// callbacks and call results.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lib/store/steam_api.h"
#include "lib/store/store_client.h"
#include "lib/store/store_dispatch.h"
#include "lib/store/store_faults.h"
#include "lib/store/store_folder.h"
#include "tests/net/net_test_util.h"

namespace {

// A call-result payload carrying one int. Start passes its k_iCallback to StartCall, and
// CCallResult<…, TestResult_t> waits for answers of that kind.
struct TestResult_t {
    enum { k_iCallback = 1104 };
    int value;
};

// Each test starts signed in as "ann" in a fresh store folder. TearDown shuts the API down and
// clears the test setting and any server real time, so no test's state reaches the next.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SignIn("ann")); }
    void TearDown() override {
        SteamAPI_Shutdown();
        store::SetTestSetting(nullptr);
        store::ClearServerRealTime();
    }
    // The user variable is set only for this call to SteamAPI_Init, and the result is whatever
    // Init returns.
    bool SignIn(const char* user) {
        nettest::ScopedEnv u("VARROW_STORE_USER", user);
        return SteamAPI_Init();
    }
    // name is what test settings match, for example "Slow" or "Broken" in
    // TestSettingFailsAndHoldsAnswers.
    SteamAPICall_t Start(int value, const char* name = "TestCall") {
        const TestResult_t r{value};
        return store::StartCall(TestResult_t::k_iCallback, &r, sizeof(r), false, name);
    }

    nettest::TempFolder m_folder;
    // Declared after m_folder, so the folder exists before the variable pointing into it is set.
    // Both members are built before SetUp signs in.
    nettest::ScopedEnv m_dir{"VARROW_STORE_DIR", (m_folder.Path() + "/store").c_str()};
};

// Logs each delivery's value and ioFailure flag in order. If doomed is set, the handler deletes
// that CCallResult from inside the dispatch, which is how the tests check that another pending
// result can be destroyed mid-dispatch.
struct Receiver {
    std::vector<int> values;
    std::vector<bool> failures;
    CCallResult<Receiver, TestResult_t>* doomed = nullptr;
    void On(TestResult_t* r, bool ioFailure) {
        values.push_back(r->value);
        failures.push_back(ioFailure);
        delete doomed;
        doomed = nullptr;
    }
};

TEST_F(StoreTest, CallResultRunsOnceOnlyInsideRunCallbacksForItsOwnHandle) {
    Receiver a, b, c;
    CCallResult<Receiver, TestResult_t> ra, rb, rc;
    const SteamAPICall_t ha = Start(1), hb = Start(2);
    EXPECT_NE(ha, 0u);
    EXPECT_NE(ha, hb);
    ra.Set(ha, &a, &Receiver::On);
    rb.Set(hb, &b, &Receiver::On);
    rc.Set(hb + 1000, &c, &Receiver::On);  // a handle no call has
    EXPECT_TRUE(a.values.empty());
    SteamAPI_RunCallbacks();
    EXPECT_EQ(a.values, std::vector<int>{1});
    EXPECT_EQ(b.values, std::vector<int>{2});
    EXPECT_TRUE(c.values.empty());
    // Delivery ends ra's registration, while rc keeps waiting for a handle that no call has.
    EXPECT_FALSE(ra.IsActive());
    EXPECT_TRUE(rc.IsActive());
    // A second dispatch delivers nothing again, so each answer runs once only.
    SteamAPI_RunCallbacks();
    EXPECT_EQ(a.values.size(), 1u);
    EXPECT_EQ(b.values.size(), 1u);

    // Unregistered (cancelled) before the answer: never called.
    ra.Set(Start(3), &a, &Receiver::On);
    ra.Cancel();
    SteamAPI_RunCallbacks();
    EXPECT_EQ(a.values.size(), 1u);
}

// first's handler deletes doomed, which waits on the same handle h. The dispatch must notice that
// doomed is gone and skip it; calling it would run a deleted object.
TEST_F(StoreTest, CallResultDestroyedByAnotherOfTheSameAnswerIsNotRun) {
    Receiver first, second;
    auto* doomed = new CCallResult<Receiver, TestResult_t>();
    CCallResult<Receiver, TestResult_t> ra;
    const SteamAPICall_t h = Start(7);
    ra.Set(h, &first, &Receiver::On);
    doomed->Set(h, &second, &Receiver::On);
    first.doomed = doomed;
    SteamAPI_RunCallbacks();
    EXPECT_EQ(first.values, std::vector<int>{7});
    EXPECT_TRUE(second.values.empty());
}

TEST_F(StoreTest, TestSettingFailsAndHoldsAnswers) {
    // Comma-separated name=action pairs. hold keeps a matching answer until ReleaseHeld, and
    // fail:1 delivers the first matching answer with ioFailure set.
    ASSERT_TRUE(store::SetTestSetting("Slow=hold,Broken=fail:1"));
    Receiver slow, broken;
    CCallResult<Receiver, TestResult_t> rs, rb;
    rs.Set(Start(1, "Slow"), &slow, &Receiver::On);
    rb.Set(Start(2, "Broken"), &broken, &Receiver::On);
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(slow.values.empty());
    EXPECT_EQ(broken.failures, std::vector<bool>{true});
    store::ReleaseHeld();
    SteamAPI_RunCallbacks();
    EXPECT_EQ(slow.values, std::vector<int>{1});
    EXPECT_EQ(slow.failures, std::vector<bool>{false});
    rb.Set(Start(3, "Broken"), &broken, &Receiver::On);  // only the first one failed
    SteamAPI_RunCallbacks();
    EXPECT_EQ(broken.failures, (std::vector<bool>{true, false}));
    // An action the setting does not know makes SetTestSetting return false.
    EXPECT_FALSE(store::SetTestSetting("Broken=explode"));
}

struct Listener;
// Every Listener appends "name:account" here in call order. The test clears it before each round.
std::vector<std::string> g_calls;

// Registers its own CCallback when constructed and deletes it, along with any listener it made,
// when destroyed. From inside On it can unregister itself, delete victim or create a new listener,
// all while the dispatch is running.
struct Listener {
    std::string name;
    CCallback<Listener, P2PSessionRequest_t>* callback = nullptr;
    Listener* victim = nullptr;
    bool unregisterSelf = false;
    bool registerNew = false;
    Listener* made = nullptr;
    explicit Listener(std::string n) : name(std::move(n)) {
        callback = new CCallback<Listener, P2PSessionRequest_t>(this, &Listener::On);
    }
    ~Listener() {
        delete callback;
        delete made;
    }
    void On(P2PSessionRequest_t* r) {
        g_calls.push_back(name + ":" + std::to_string(r->m_steamIDRemote.GetAccountID()));
        if (unregisterSelf) {
            delete callback;
            callback = nullptr;
            unregisterSelf = false;
        }
        if (victim) {
            delete victim;
            victim = nullptr;
        }
        if (registerNew) {
            made = new Listener("late");
            registerNew = false;
        }
    }
};

// Posts a session request from store user account. The handler logs GetAccountID(), so Post(1) is
// logged as ":1".
void Post(uint32 account) {
    P2PSessionRequest_t r{CSteamID(k_ulStoreUserIdBase + account)};
    store::PostCallback(P2PSessionRequest_t::k_iCallback, &r, sizeof(r));
}

TEST_F(StoreTest, CallbacksInRegistrationOrderSurviveChangesDuringDispatch) {
    g_calls.clear();
    Listener a("a"), c("c");
    auto* b = new Listener("b");
    a.victim = b;           // a destroys b before b's turn
    c.unregisterSelf = true;
    a.registerNew = true;   // registered during the dispatch: next structure only
    Post(1);
    EXPECT_TRUE(g_calls.empty());  // nothing outside RunCallbacks
    SteamAPI_RunCallbacks();
    // b was deleted by a before its turn, and "late" was created during this dispatch, so only a
    // and c ran.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:1", "c:1"}));
    g_calls.clear();
    Post(2);
    Post(3);
    SteamAPI_RunCallbacks();
    // c unregistered itself. Each posted callback reaches every listener in registration order
    // before the next callback is handled.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:2", "late:2", "a:3", "late:3"}));
}

TEST_F(StoreTest, GameServerCallbacksGoOnlyThroughTheServerDispatch) {
    struct Server {
        int calls = 0;
        void On(P2PSessionRequest_t*) { ++calls; }
    } server;
    // The third template argument is true, marking this as a game-server callback, to match the
    // true passed to PostCallback.
    CCallback<Server, P2PSessionRequest_t, true> callback(&server, &Server::On);
    P2PSessionRequest_t r{CSteamID(k_ulStoreUserIdBase + 1)};
    store::PostCallback(P2PSessionRequest_t::k_iCallback, &r, sizeof(r), true);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(server.calls, 0);
    SteamGameServer_RunCallbacks();  // not started yet
    EXPECT_EQ(server.calls, 0);
    // The callback posted before the server started still waits, and the first server dispatch
    // delivers it once.
    ASSERT_TRUE(SteamGameServer_Init(0, 0, 0, 0, 0, "1"));
    SteamGameServer_RunCallbacks();
    EXPECT_EQ(server.calls, 1);
    SteamGameServer_Shutdown();
}

// A game server that shuts down right after sending (its record removed) is
// still heard: the client, reading the server's record again only then, finds
// it gone, and takes what the server sent while its last heartbeat is fresh.
TEST_F(StoreTest, WhatAServerSentJustBeforeItEndedArrives) {
    ASSERT_TRUE(SteamGameServer_Init(0x7F000001, 0, 0, 0, eServerModeNoAuthentication, "1"));
    const CSteamID server = SteamGameServer()->GetSteamID(), client = SteamUser()->GetSteamID();
    ISteamNetworking* net = SteamNetworking();
    ASSERT_TRUE(net->AcceptP2PSessionWithUser(server));
    // Polls up to 2000 times at 5 ms, about 10 s, and then reads one byte. It succeeds only for
    // exactly one byte sent from the server.
    auto receive = [&](char* byte) {
        uint32 size = 0;
        CSteamID from;
        // The limit only catches a datagram that never comes.
        for (int i = 0; i < 2000 && !net->IsP2PPacketAvailable(&size); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return net->ReadP2PPacket(byte, 1, &size, &from) && size == 1 && from == server;
    };
    char byte = 0;
    ASSERT_TRUE(SteamGameServerNetworking()->SendP2PPacket(client, "a", 1, k_EP2PSendReliable));
    ASSERT_TRUE(receive(&byte));
    EXPECT_EQ(byte, 'a');
    // The client's copy of the server's record grows old enough to be read
    // again with the next datagram.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(SteamGameServerNetworking()->SendP2PPacket(client, "b", 1, k_EP2PSendReliable));
    // Shutdown comes straight after the send, so the server's record is gone by the time the
    // client reads, yet "b" must still arrive.
    SteamGameServer_Shutdown();
    ASSERT_TRUE(receive(&byte));
    EXPECT_EQ(byte, 'b');
}

TEST_F(StoreTest, UsersKeepTheirIdsAndNamesAcrossSignIns) {
    const uint64 ann = SteamUser()->GetSteamID().ConvertToUint64();
    // ann signed in first in this store, so her id is base + 1. bob, signed in second below, gets
    // base + 2.
    EXPECT_EQ(ann, k_ulStoreUserIdBase + 1);
    EXPECT_TRUE(CSteamID(ann).IsValid());
    EXPECT_STREQ(SteamFriends()->GetPersonaName(), "ann");
    SteamAPI_Shutdown();
    // After shutdown the interface accessors return null.
    EXPECT_EQ(SteamUser(), nullptr);
    ASSERT_TRUE(SignIn("bob"));
    EXPECT_EQ(SteamUser()->GetSteamID().ConvertToUint64(), k_ulStoreUserIdBase + 2);
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(CSteamID(ann)), "ann");
    // An id that no user holds gives an empty name.
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(CSteamID(k_ulStoreUserIdBase + 9)), "");
    SteamAPI_Shutdown();
    ASSERT_TRUE(SignIn("ann"));
    EXPECT_EQ(SteamUser()->GetSteamID().ConvertToUint64(), ann);
    store::Record record;
    ASSERT_TRUE(store::ReadRecord(m_folder.Path() + "/store/users/bob.user", &record));
    EXPECT_EQ(record["id"], "0x0110000100000002");
    EXPECT_EQ(SteamUtils()->GetAppID(), 1u);
    // SetServerRealTime overrides the clock that GetServerRealTime reports, and TearDown clears it
    // again.
    store::SetServerRealTime(0);
    EXPECT_EQ(SteamUtils()->GetServerRealTime(), 0u);
}

TEST_F(StoreTest, StartUpFailsWithAMessageOnBadSettings) {
    SteamAPI_Shutdown();
    // IsSteamRunning depends on VARROW_STORE_DIR being set, not on a sign-in.
    EXPECT_TRUE(SteamAPI_IsSteamRunning());
    {
        nettest::ScopedEnv none("VARROW_STORE_DIR", nullptr);
        EXPECT_FALSE(SteamAPI_IsSteamRunning());
        EXPECT_FALSE(SteamAPI_Init());
    }
    ASSERT_TRUE(nettest::WriteFile(m_folder / "plain", "x"));
    {
        nettest::ScopedEnv file("VARROW_STORE_DIR", (m_folder / "plain").c_str());
        EXPECT_FALSE(SteamAPI_Init());
    }
    // User names that hold a path part or begin with a dot are refused.
    EXPECT_FALSE(SignIn("../escape"));
    EXPECT_FALSE(SignIn(".hidden"));
    {
        nettest::ScopedEnv app("VARROW_STORE_APP", "12x");
        EXPECT_FALSE(SignIn("ann"));
    }
    {
        nettest::ScopedEnv test("VARROW_STORE_TEST", "SteamAPI_Init=fail:1");
        EXPECT_FALSE(SignIn("ann"));
    }
    // None of the failed starts left interfaces behind. The failing test setting ended with its
    // scope, so the next sign-in succeeds.
    EXPECT_EQ(SteamFriends(), nullptr);
    EXPECT_TRUE(SignIn("ann"));
}

// One live process per user: a second process signing in as the same user is
// refused while this one holds the user.
TEST_F(StoreTest, AUserIsSignedInByOneProcessAtATime) {
    // While this process holds ann, the child exits 1 with the message. After Shutdown releases
    // ann, a new child signs in and exits 0.
    nettest::Child child;
    ASSERT_TRUE(child.Start({nettest::NetpeerPath(), "signin"}, {"VARROW_STORE_USER=ann"}, m_folder / "out"));
    EXPECT_EQ(child.Wait(), 1);
    EXPECT_NE(child.Errors().find("signed in by another process"), std::string::npos) << child.Errors();
    SteamAPI_Shutdown();
    nettest::Child again;
    ASSERT_TRUE(again.Start({nettest::NetpeerPath(), "signin"}, {"VARROW_STORE_USER=ann"}, m_folder / "out2"));
    EXPECT_EQ(again.Wait(), 0) << again.Output() << again.Errors();
}

}  // namespace
