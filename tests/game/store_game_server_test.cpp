// The store's game server, LAN server list and connection messages: a game
// server and a client as two `gmrun --net` processes running the scripts of
// tests/game/store/ (their traffic checked by an independent pcap decoder),
// Recv over packets a Python peer sends, and the list and server types in
// this process.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <string>

#include "app/main/script_setup.h"
#include "lib/store/steam_api.h"
#include "lib/store/store_client.h"
#include "lib/store/store_folder.h"
#include "lib/varrow_steam/matchmaking/gm_Matchmaking.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "tests/net/net_test_util.h"

namespace {

const std::string kScripts = std::string(TEST_SOURCE_DIR) + "/tests/game/store/";

// The current wall-clock time as decimal milliseconds since the epoch, used as the heartbeat so a
// filed record counts as fresh.
std::string UnixMilliseconds() {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
}

// A server record of another process: fresh, of the given application.
void FileServer(const std::string& store, u64 id, u32 app, const std::string& name) {
    // An ASSERT failure here returns from this helper only, and the calling test goes on.
    std::string error;
    ASSERT_TRUE(store::EnsureFolder(store, &error) && store::EnsureFolder(store + "/servers", &error)) << error;
    // The file name is the formatted id plus ".server". The port 27015 and query 27016 come back
    // in the LAN list test as the connection and query addresses.
    ASSERT_TRUE(store::WriteRecord(store + "/servers/" + store::FormatRecordId(id) + ".server",
                                   {{"id", store::FormatRecordId(id)},
                                    {"addr", "127.0.0.9"},
                                    {"port", "27015"},
                                    {"query", "27016"},
                                    {"token", "0x1"},
                                    {"heartbeat", UnixMilliseconds()},
                                    {"app", std::to_string(app)},
                                    {"name", name},
                                    {"map", "elsewhere"}}));
}

TEST(StoreGameServer, ClientFindsTheServerOnTheLanAndAuthenticatesOverMessages) {
    nettest::TempFolder folder;
    const std::string store = folder / "store";
    // A record of application 999, so the folder holds two records once the server files its own,
    // and the client must still list only one.
    FileServer(store, 0x0130000000000999ull, 999, "another game's server");
    // Each child gets its own folder under the temporary one, plus the shared store, its user and
    // its own loopback address. env is taken by value so callers can pass extra variables.
    auto start = [&](nettest::Child& child, const std::string& user, const std::string& address,
                     const std::string& script, std::vector<std::string> env) {
        const std::string dir = folder / user;
        ::mkdir(dir.c_str(), 0700);
        env.push_back("VARROW_STORE_DIR=" + store);
        env.push_back("VARROW_STORE_USER=" + user);
        env.push_back("VARROW_STORE_ADDR=" + address);
        return child.Start({std::string(TEST_BIN_DIR) + "/gmrun", "--net", kScripts + script}, env, dir + "/out", dir);
    };
    nettest::Child server, client;
    // Only the server records its traffic, to server.pcap, for the decoder at the end.
    ASSERT_TRUE(start(server, "host", "127.0.0.2", "game_server.gm", {"VARROW_NET_PCAP=" + folder / "server.pcap"}));
    // The listing below relies on the server having filed its record by the time it prints
    // "ready".
    ASSERT_TRUE(server.WaitForOutput("ready\n", 60000)) << server.Output() << server.Errors();

    // The server's record: on 127.0.0.2, at the port the system gave it.
    std::map<std::string, std::string> servers;
    ASSERT_TRUE(store::ListFolder(store + "/servers", ".server", &servers));
    // Two records: the foreign one from FileServer and the server's own.
    ASSERT_EQ(servers.size(), 2u);
    std::string port;
    for (const auto& [name, path] : servers) {
        store::Record r;
        ASSERT_TRUE(store::ReadRecord(path, &r));
        // The record of application 999 is skipped; only the game's own ("1") is checked.
        if (r["app"] != "1") continue;
        EXPECT_EQ(r["addr"], "127.0.0.2");
        EXPECT_EQ(r["secure"], "1");
        // The id begins with the same prefix as the ids FileServer writes.
        EXPECT_EQ(r["id"].substr(0, 7), "0x01300");
        // The port is read from the record because the system chose it, and it appears in the
        // client's expected output.
        port = r["port"];
    }
    // An empty port means no record of application 1 was found.
    ASSERT_FALSE(port.empty());

    ASSERT_TRUE(start(client, "guest", "127.0.0.1", "game_client.gm", {}));
    // The client is waited for first; the server ends its session and shuts down after the
    // client's last message.
    EXPECT_EQ(client.Wait(), 0) << client.Errors();
    EXPECT_EQ(server.Wait(), 0) << server.Errors();
    EXPECT_EQ(client.Output(),
              "servers 1\n"
              "server \"Soup Kitchen LAN\" at 127.0.0.2:" + port + ", map caves, max 4, secure 1, app 1, valid id 1,"
              " a server 1\n"
              "signed in 1\n"
              "initiate sent 1\n"
              "connected to \"Soup Kitchen LAN\", secure 1, from the server 1, 72 bytes\n"
              "ticket 1, 128 bytes\n"
              "result 1\n"
              "again during the session 0\n"
              "again after it 0\n"
              "64 bytes 0\n"
              "second ticket 1\n"
              "after cancelling 0\n");
    // Every ClientBeginAuthentication is 1032 bytes, whatever ticket length its "begin" line
    // reports (128 or 64).
    EXPECT_EQ(server.Output(),
              "name before set \"\"\n"
              "networking before init 0\n"
              "name \"Soup Kitchen LAN\", id is a server 1\n"
              "servers connected, logged on 1, secure 1\n"
              "ready\n"
              "session request from guest, accepted 1\n"
              "recv ClientInitiateConnection (4 bytes) from guest\n"
              "response sent 1\n"
              "recv ServerConnectionResponse (72 bytes) from guest\n"
              "client says guest's kitchen\n"
              "recv ClientBeginAuthentication (1032 bytes) from guest\n"
              "begin 0 for 128 bytes\n"
              "auth response 0 for guest, user data 1\n"
              "recv ClientBeginAuthentication (1032 bytes) from guest\n"
              "begin 2 for 128 bytes\n"
              "recv ServerAuthenticationResult (8 bytes) from guest\n"
              "session ended\n"
              "recv ClientBeginAuthentication (1032 bytes) from guest\n"
              "begin 0 for 128 bytes\n"
              "auth response 7 for guest, user data 0\n"
              "recv ClientBeginAuthentication (1032 bytes) from guest\n"
              "begin 1 for 64 bytes\n"
              "recv ClientBeginAuthentication (1032 bytes) from guest\n"
              "begin 0 for 128 bytes\n"
              "auth response 0 for guest, user data 1\n"
              "auth response 6 for guest, user data 0\n"
              "finished 1\n"
              "after shutdown: logged on 0, name \"Soup Kitchen LAN\"\n");
    // The server's record went with it.
    servers.clear();
    ASSERT_TRUE(store::ListFolder(store + "/servers", ".server", &servers));
    // After the server exits, only the foreign record is left.
    EXPECT_EQ(servers.size(), 1u);

    // What went over the wire, read by an independent decoder.
    store::Record guest;
    // The guest's record gives the id that names the tickets file the decoder checks against.
    ASSERT_TRUE(store::ReadRecord(store + "/users/guest.user", &guest));
    // Starts at -1, so a Capture that never sets it fails the check.
    int status = -1;
    const std::string decoded =
        nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR "/tests/net/connection_messages_pcap_check.py '" +
                             folder / "server.pcap" + "' '" + store + "/tickets/" + guest["id"] + ".tickets'",
                         &status);
    EXPECT_EQ(status, 0) << decoded;
    // Type 1 counts five messages, matching the server's five begin lines. The seven results
    // belong to the seven type 3 messages.
    EXPECT_EQ(decoded,
              "type 0: 1, lengths [4]\n"
              "type 1: 5, lengths [1032]\n"
              "type 2: 2, lengths [72]\n"
              "type 3: 7, lengths [8]\n"
              "names: ['Soup Kitchen LAN/1', \"guest's kitchen/0\"]\n"
              "results: [1, 0, 0, 0, 0, 1, 0]\n"
              "ticket lengths: [128, 128, 128, 64, 128]\n"
              "filed ticket 1\n"
              "filed ticket 1\n"
              "filed ticket 1\n");
}

class StoreGameServerTypes : public ::testing::Test {
protected:
    // The store API starts before scripting is set up; TearDown undoes both in the reverse order.
    void SetUp() override {
        ASSERT_TRUE(SteamAPI_Init());
        SetUpGameScripting(&m_machine);
    }
    void TearDown() override {
        ShutdownGameScripting(&m_machine);
        SteamGameServer_Shutdown();
        SteamAPI_Shutdown();
    }

    // Runs statements at once; the text of the global "r" after them, and
    // the machine's log in *log.
    std::string Run(const std::string& statements, std::string* log = nullptr) {
        // r is reset first, so a statement that leaves it alone reads as "null" rather than the
        // previous Run's value.
        EXPECT_EQ(m_machine.RunSource(("global r = null; " + statements).c_str()), 0) << statements;
        std::string text;
        // Every line of the log is gathered, then the log is cleared, so each Run returns only its
        // own log.
        bool restart = true;
        while (const char* line = m_machine.GetLog().NextLine(restart)) text += line;
        m_machine.GetLog().Clear();
        if (log) *log = text;
        const gmVariable r = m_machine.GetGlobals()->GetByName(&m_machine, "r");
        // The text of r goes through a 256-byte buffer; the longest expected text here (a
        // 64-character name plus a little more) fits.
        char buffer[256];
        return r.GetTextOrFormat(&m_machine, buffer, sizeof(buffer));
    }

    std::string Store() const { return m_folder / "store"; }

    nettest::TempFolder m_folder;
    // m_folder is declared before these, so its path exists when m_dir is built. All three
    // variables are in place before SetUp calls SteamAPI_Init.
    nettest::ScopedEnv m_dir{"VARROW_STORE_DIR", (m_folder.Path() + "/store").c_str()};
    nettest::ScopedEnv m_user{"VARROW_STORE_USER", "ann"};
    nettest::ScopedEnv m_test{"VARROW_STORE_TEST", nullptr};
    gmMachine m_machine;
};

// Recv over packets of a Python peer with a valid token: a good message, three
// that are no message (each consumed), a ticket length beyond the field, a
// name that fills its field.
TEST_F(StoreGameServerTypes, RecvTakesMessagesAndConsumesWhatIsNoMessage) {
    store::Record bob;
    std::string error;
    // The users folder must exist before the peer script's records are read from it.
    ASSERT_TRUE(store::EnsureFolder(Store() + "/users", &error));
    // Before anything arrives: last size 0, last id 0, and Recv gives null, so "00null".
    EXPECT_EQ(Run("global n = KSteam.NewClientNetworking(); global rx = K.NewNetworkMessageReciever();"
                  "r = \"\" + rx.GetLastRecvSize() + rx.GetLastRecvSteamID() + rx.Recv(n);"),
              "00null");
    // The peer's id is known before it sends: accept its session first.
    const std::string sent = nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR
                                              "/tests/net/store_peer.py '" + Store() + "' messages bob ann");
    // Six datagrams: the good message, three that are no message, the long ticket and the full
    // name.
    ASSERT_EQ(sent.substr(0, 12), "sent 6 from ") << sent;
    ASSERT_TRUE(store::ReadRecord(Store() + "/users/bob.user", &bob));
    // Base 0 lets stoull read a "0x" prefix as hex; the id becomes a 64-bit global the script
    // compares with.
    m_machine.GetGlobals()->SetByName(&m_machine, "bob", gmVariable::Int64(i64(std::stoull(bob["id"], nullptr, 0))));
    Run("n.AcceptP2PSessionWithUser(bob);");
    // The datagrams wait in the socket: every Recv takes one.
    EXPECT_EQ(Run("local m = rx.Recv(n); r = K.NetworkMessageTypeToString(m.GetType()) + rx.GetLastRecvSize()"
                  " + (rx.GetLastRecvSteamID() == bob);"),
              "ClientInitiateConnection41");
    // Each of the three is consumed and read as null. The last size stays 4, from the good message
    // before them.
    EXPECT_EQ(Run("r = \"\" + rx.Recv(n) + rx.Recv(n) + rx.Recv(n) + rx.GetLastRecvSize();"), "nullnullnull4");
    // The ticket is cut to its 1024-byte field (first byte 1, last 20), in a message of 1032
    // bytes.
    EXPECT_EQ(Run("global m = rx.Recv(n); local t = m.GetToken();"
                  "r = \"\" + m.GetType() + \" \" + t.Size() + \" \" + t.GetAt(0) + \" \" + t.GetAt(1023) + \" \" + rx.GetLastRecvSize();"),
              "1 1024 1 20 1032");
    // A 64-character name, secure 1, and then nothing left, so the final Recv is null.
    EXPECT_EQ(Run("global m = rx.Recv(n); r = m.GetServerName() + \" \" + m.GetServerName().Length() + \" \" + m.GetSecure()"
                  " + \" \" + rx.Recv(n);"),
              "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl 64 1 null");
}

// The messages' own fields: limits on the ticket and the name, the type names.
TEST_F(StoreGameServerTypes, MessageFieldsAndTypeNames) {
    // An empty token has size 0; a 10-byte token is kept whole; a 2000-byte token is cut to 1024.
    EXPECT_EQ(Run("local a = K.NewNetworkMessageClientBeginAuthentication(); local e = a.GetToken();"
                  "a.SetToken(K.NewRawBuffer(10)); local ten = a.GetToken().Size();"
                  "a.SetToken(K.NewRawBuffer(2000)); r = \"\" + e.Size() + \" \" + ten + \" \" + a.GetToken().Size();"),
              "0 10 1024");
    // Expected "[] 64 1123": no name before setting, a 70-character name cut to 64, SetSecure(7)
    // and SetResult(-3) both reading back 1, and types 2 and 3.
    EXPECT_EQ(Run("local s = K.NewNetworkMessageServerConnectionResponse(); local before = s.GetServerName();"
                  "s.SetServerName(\"0123456789012345678901234567890123456789012345678901234567890123456789\");"
                  "s.SetSecure(7); local res = K.NewNetworkMessageServerAuthenticationResult(); res.SetResult(-3);"
                  "r = \"[\" + before + \"] \" + s.GetServerName().Length() + \" \" + s.GetSecure() + res.GetResult() + s.GetType() + res.GetType();"),
              "[] 64 1123");
    // Types 0 to 3 have names; 4 and -1 give empty text.
    EXPECT_EQ(Run("r = K.NetworkMessageTypeToString(0) + K.NetworkMessageTypeToString(3) + \"[\""
                  " + K.NetworkMessageTypeToString(4) + K.NetworkMessageTypeToString(-1) + \"]\";"),
              "ClientInitiateConnectionServerAuthenticationResult[]");
    // A missing or wrong-typed object argument is a script error, not a crash.
    std::string log;
    // Passing a raw buffer where networking is expected leaves RunSource returning 0.
    EXPECT_EQ(m_machine.RunSource("K.NewNetworkMessageReciever().Recv(K.NewRawBuffer(1));"), 0);
    // Send with null networking leaves r null and names the networking argument in the log.
    EXPECT_EQ(Run("r = K.NewNetworkMessageClientInitiateConnection().Send(null, 1, 0);", &log), "null");
    EXPECT_NE(log.find("networking"), std::string::npos) << log;
}

// The LAN list: this application's servers only; a second request while one
// runs changes nothing; a list destroyed during its request is never called.
TEST_F(StoreGameServerTypes, LanListKeepsThisApplicationsServers) {
    FileServer(Store(), 0x0130000000000998ull, 999, "theirs");
    // An application-1 server with an empty name, beside another application's "theirs".
    FileServer(Store(), 0x0130000000000997ull, 1, "");
    // The request is running and the list is empty until the callbacks run.
    EXPECT_EQ(Run("global l = K.NewMatchmakingServers(); l.RequestLANServerList(); r = \"\" + l.IsRequesting() + l.GetServerCount();"),
              "10");
    // The answers arrive only through the callback pump.
    SteamAPI_RunCallbacks();
    EXPECT_EQ(Run("global t = {}; l.GetServerData(0, t); r = \"\" + l.IsRequesting() + l.GetServerCount() + \" \" + t.name"
                  " + \" \" + t.connection_address_string + \" \" + t.query_address_string + \" \" + t.map"
                  " + \" \" + t.steam_id_valid + t.had_successful_response;"),
              "01 127.0.0.9:27015 127.0.0.9:27015 127.0.0.9:27016 elsewhere 11");
    // A server index outside the list.
    std::string log;
    // Index 1 is outside a list of one.
    EXPECT_EQ(Run("r = l.GetServerData(1, {});", &log), "null");
    EXPECT_NE(log.find("outside"), std::string::npos) << log;

    // A request while one runs (here from inside its answers) keeps the list
    // and the request.
    FileServer(Store(), 0x0130000000000996ull, 1, "new");
    // Each answer first goes through the base handler, then asks for a new list from inside the
    // answer.
    struct Counting : varrow_steam::MatchmakingServers {
        int calls = 0;
        int* heard = nullptr;  // outlives the object
        void ServerResponded(HServerListRequest h, int i) override {
            ++calls;
            if (heard) ++*heard;
            MatchmakingServers::ServerResponded(h, i);
            RequestLANServerList();
        }
    };
    // The handle owns the object for the rest of the test.
    common::StrongHandle<Counting> again(new Counting());
    again->RequestLANServerList();
    SteamAPI_RunCallbacks();
    // Three answers arrive, yet the list ends with its two servers and is no longer requesting.
    EXPECT_EQ(again->calls, 3);
    EXPECT_EQ(again->Servers().size(), 2u);
    EXPECT_FALSE(again->IsRequesting());

    // Destroyed mid-request: the store forgets the request.
    int heard = 0;
    {
        // This list is destroyed at the end of the block while its request still runs.
        common::StrongHandle<Counting> list(new Counting());
        list->heard = &heard;
        list->RequestLANServerList();
        EXPECT_TRUE(list->IsRequesting());
    }
    // Nothing reaches the destroyed list, so the counter it pointed at stays 0.
    SteamAPI_RunCallbacks();
    EXPECT_EQ(heard, 0);
}

// The server type before Init, after Shutdown and with wrong arguments: no
// crash, nothing done; a callback set twice keeps the second.
TEST_F(StoreGameServerTypes, GameServerOutsideItsLifeAndCallbacks) {
    // Before Init, "00010 early": not logged on, not secure, id 0, BeginAuthSession 1,
    // UpdateUserData 0, and the name set early is kept.
    EXPECT_EQ(Run("global s = K.NewGameServer(); s.SetServerName(\"early\"); s.LogOnAnonymous();"
                  "r = \"\" + s.IsLoggedOn() + s.IsSecure() + s.GetSteamID() + s.BeginAuthSession(K.NewRawBuffer(8), 5)"
                  " + s.UpdateUserData(5, \"x\", 1) + \" \" + s.GetServerName();"),
              "00010 early");
    // Each callback appends its key (`a` or `b`, bound as this) to heard; the two Init results sum
    // to 1.
    EXPECT_EQ(Run("global heard = \"\"; s.SetGmCallbackSteamServersConnected(`a`, function() { global heard; heard += this; });"
                  "s.SetGmCallbackSteamServersConnected(`b`, function() { global heard; heard += this; });"
                  "r = s.Init(0, 0, 0, 0, g_STEAM_SERVER_MODE_AUTHENTICATION, \"1\") + s.Init(0, 0, 0, 0, 2, \"1\");"),
              "1");
    // Logging on leaves heard empty and shows logged on 1, secure 0.
    EXPECT_EQ(Run("s.LogOnAnonymous(); r = heard + s.IsLoggedOn() + s.IsSecure();"), "10");
    SteamAPI_RunCallbacks();
    // The client-side pump does not run the server's callbacks.
    EXPECT_EQ(Run("r = heard;"), "");  // only inside the server's own dispatch
    Run("s.RunCallbacks();");
    // Only `b` runs, so setting the callback a second time replaced `a`; the server's id is a
    // game-server account.
    EXPECT_EQ(Run("r = heard + KSteam.IsGameServerAccount(s.GetSteamID());"), "b1");
    std::string log;
    // A number where a ticket buffer is expected gives null and names the ticket in the log.
    EXPECT_EQ(Run("r = s.BeginAuthSession(5, 5);", &log), "null");
    EXPECT_NE(log.find("ticket"), std::string::npos) << log;
    // Shutting down twice, then logging off and pumping callbacks after shutdown, all complete.
    Run("s.Shutdown(); s.Shutdown(); s.LogOff(); s.RunCallbacks();");
    // After shutdown: not logged on, id 0, and a new server networking object reports a packet
    // size of 0.
    EXPECT_EQ(Run("r = \"\" + s.IsLoggedOn() + s.GetSteamID() + KSteam.NewServerNetworking().GetP2PPacketSize();"), "000");
}

}  // namespace
