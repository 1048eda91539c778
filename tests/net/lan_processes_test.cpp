// LAN play between netpeer processes on loopback addresses: three players form
// a session and the owner sees the mesh (checked on the wire too), ports from
// the port rule, a second bind of one address, malformed datagrams from a
// Python peer, and big data at 10 % loss. Each case has loopback addresses of
// its own (nettest::LoopbackBlock), so the cases, and other runs of them, can
// run at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include <string>
#include <vector>

#include "engine/net/orm_signalling.h"
#include "engine/net/udp_platform.h"
#include "lib/netsock/datagram_socket.h"
#include "lib/store/steam_api.h"
#include "tests/common/captured_output.h"
#include "tests/net/net_test_util.h"

namespace {

using nettest::Child;
using orm::NetUserId_s;

std::string Config(const std::vector<std::string>& players) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<namespace Name=\"OrmNetService\">\n";
    for (size_t i = 0; i < players.size(); ++i)
        xml += "  <string Player" + std::to_string(i + 1) + "=\"" + players[i] + "\"/>\n";
    return xml + "</namespace>\n";
}

int PythonPort(const std::string& text) {
    return std::atoi(nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR "/tests/net/lan_peer.py port " + text).c_str());
}

// The port the rule gives an address.
u16 RulePort(const std::string& address) { return orm::UdpPortForId(NetUserId_s::FromText(address.c_str())); }

// A block whose first `count` addresses can bind the ports of the rule: those
// ports are free now and none that a test binds on every address: a store
// user's (the store's processes bind their users' rule ports so) and those of
// LanNetServices' players 10.0.0.1 and 10.0.0.2:50999 (no address of this
// machine: their ports are bound on every address).
bool RulePortsUsable(uint32_t block, int count) {
    for (int n = 1; n <= count; ++n) {
        const uint32_t address = block | static_cast<uint32_t>(n);
        const std::string text = "127." + std::to_string((address >> 16) & 255) + "." +
                                 std::to_string((address >> 8) & 255) + "." + std::to_string(n);
        const u16 port = RulePort(text);
        if (port == RulePort("10.0.0.1") || port == 50999) return false;
        for (u64 user = 1; user <= 64; ++user)
            if (port == orm::UdpPortForId(NetUserId_s::FromStoreId(k_ulStoreUserIdBase + user))) return false;
        if (!nettest::LoopbackBlock::IsFree(address, port)) return false;
    }
    return true;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(LanPorts, AnIdsPortFollowsTheRuleAndItsTextGivesTheAddress) {
    for (const char* text : {"127.81.0.1", "127.0.0.3", "10.0.0.7", "lan-host"}) {
        const u16 port = orm::UdpPortForId(NetUserId_s::FromText(text));
        EXPECT_EQ(port, orm::UdpPortForId(NetUserId_s::FromText(text)));
        EXPECT_EQ(port, PythonPort(text)) << text;
        EXPECT_GE(port, 50000);
        EXPECT_LT(port, 51000);
    }
    EXPECT_NE(orm::UdpPortForId(NetUserId_s::FromText("127.81.0.1")), orm::UdpPortForId(NetUserId_s::FromText("127.81.0.2")));
    struct Case {
        const char* text;
        bool ok;
        u32 address;
        int port;  // -1: the rule's
    };
    for (const Case& c : {Case{"127.81.0.1", true, 0x7F510001, -1}, Case{"10.1.2.3:4000", true, 0x0A010203, 4000},
                          Case{"10.1.2.3:0", false, 0, 0}, Case{"10.1.2.3:70000", false, 0, 0},
                          Case{"10.1.2.3:", false, 0, 0}, Case{"lan-host", false, 0, 0}, Case{"", false, 0, 0}}) {
        u32 address = 0;
        u16 port = 0;
        const NetUserId_s id = NetUserId_s::FromText(c.text);
        ASSERT_EQ(orm::ReadUdpAddress(id, &address, &port), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(port, c.port < 0 ? orm::UdpPortForId(id) : c.port);
    }
    // A 16-byte socket address: family 2, port and address in network order.
    const unsigned char socketAddress[16] = {2, 0, 0x0F, 0xA0, 10, 1, 2, 3};
    u32 address = 0;
    u16 port = 0;
    ASSERT_TRUE(orm::ReadUdpAddress(NetUserId_s::FromAddress(socketAddress), &address, &port));
    EXPECT_EQ(address, 0x0A010203u);
    EXPECT_EQ(port, 4000);
    orm::OrmSignallingSystem_c signalling;
    EXPECT_EQ(signalling.GetSessionState(NetUserId_s::FromText("127.0.0.9"), &address, &port), orm::kSessionConnected);
    EXPECT_EQ(signalling.GetSessionState(NetUserId_s::FromStoreId(k_ulStoreUserIdBase + 1), &address, &port), orm::kSessionFailed);
}

// Several store users of one machine (processes of tests running at once) may
// share a rule port: nobody reaches a store user through it, so a user whose
// port is held takes another one quietly. A LAN address's port is its
// address, and a held one is reported.
TEST(LanPorts, AStoreUserWhosePortIsHeldTakesAnother) {
    const NetUserId_s store = NetUserId_s::FromStoreId(k_ulStoreUserIdBase + 7);
    const u16 rulePort = orm::UdpPortForId(store);
    netsock::DatagramSocket holder;
    holder.Open(0, rulePort, nullptr);  // or another process holds it already
    capturedoutput::CaptureStderr();
    {
        orm::OrmP2PPlatform_c platform(store);
        EXPECT_TRUE(platform.IsOpen());
        EXPECT_EQ(platform.GetOpenError(), nullptr);
        EXPECT_NE(platform.GetPort(), rulePort);
        EXPECT_EQ(platform.GetLocalEndpoint().port, platform.GetPort());
    }
    EXPECT_EQ(capturedoutput::GetCapturedStderr(), "");

    const nettest::LoopbackBlock block([](uint32_t b) { return RulePortsUsable(b, 1); });
    ASSERT_TRUE(block.Claimed());
    const NetUserId_s lan = NetUserId_s::FromText(block.Address(1).c_str());
    netsock::DatagramSocket lanHolder;
    ASSERT_TRUE(lanHolder.Open(block.Value(1), orm::UdpPortForId(lan), nullptr));
    capturedoutput::CaptureStderr();
    {
        orm::OrmP2PPlatform_c platform(lan);
        EXPECT_FALSE(platform.IsOpen());
        const std::string why = platform.GetOpenError() ? platform.GetOpenError() : "";
        EXPECT_EQ(why.find("cannot bind " + block.Address(1) + ":"), 0u) << why;
    }
    EXPECT_NE(capturedoutput::GetCapturedStderr().find("UDP platform: cannot bind " + block.Address(1) + ":"),
              std::string::npos);
}

TEST(LanProcesses, ThreePlayersFormASessionAndTheOwnerSeesTheMesh) {
    // The players bind the ports of the rule.
    const nettest::LoopbackBlock block([](uint32_t b) { return RulePortsUsable(b, 3); });
    ASSERT_TRUE(block.Claimed());
    const std::vector<std::string> players = {block.Address(1), block.Address(2), block.Address(3)};
    nettest::TempFolder folder;
    ASSERT_TRUE(nettest::WriteFile(folder / "Config.xml", Config(players)));
    const std::vector<std::string> env = {"VARROW_STORE_DIR="};
    std::vector<std::string> ownerEnv = env;
    ownerEnv.push_back("VARROW_NET_PCAP=" + folder / "owner.pcap");
    // Every wait ends on its event; the limits only catch a hang. The joiners
    // stay in the mesh until the owner has seen it settle, then are told to
    // stop (SIGTERM ends a mesh step as if its time were up).
    Child p1, p2, p3;
    ASSERT_TRUE(p1.Start({nettest::NetpeerPath(), "ormPlayerNumber=Player1", "signin", "create", "members:3,60000", "mesh:60000,3"}, ownerEnv, folder / "p1", folder.Path()));
    ASSERT_TRUE(p2.Start({nettest::NetpeerPath(), "ormPlayerNumber=Player2", "signin", "join", "members:3,60000", "mesh:90000"}, env, folder / "p2", folder.Path()));
    ASSERT_TRUE(p3.Start({nettest::NetpeerPath(), "ormPlayerNumber=Player3", "signin", "join", "members:3,60000", "mesh:90000"}, env, folder / "p3", folder.Path()));
    const int ownerStatus = p1.Wait();
    for (Child* joiner : {&p2, &p3})
        if (joiner->Pid() > 0) ::kill(joiner->Pid(), SIGTERM);
    ASSERT_EQ(ownerStatus, 0) << p1.Output() << p1.Errors();
    const Child* all[] = {&p1, &p2, &p3};
    for (int i = 0; i < 3; ++i) {
        Child& c = const_cast<Child&>(*all[i]);
        ASSERT_EQ(c.Wait(), 0) << c.Output() << c.Errors();
        const std::string out = c.Output();
        EXPECT_NE(out.find("platform orm"), std::string::npos);
        for (int j = 0; j < 3; ++j) {
            std::string line = "member " + std::to_string(j) + " " + players[j] + (j == 0 ? " owner" : "") + (j == i ? " me" : "") + "\n";
            EXPECT_NE(out.find(line), std::string::npos) << line << out;
        }
    }
    EXPECT_NE(p1.Output().find("mesh pairs=3 host=1 owner=" + players[0]), std::string::npos) << p1.Output();
    // The pair list changes only after 60 calls in a row saw the new one.
    const size_t at = p1.Output().find("pairs 3 at ");
    ASSERT_NE(at, std::string::npos) << p1.Output();
    EXPECT_GE(std::atoi(p1.Output().c_str() + at + 11), 60);
    EXPECT_NE(p2.Output().find("host=0 owner=" + players[0]), std::string::npos) << p2.Output();
    int status = -1;
    const std::string decoded = nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR "/tests/net/rudp_pcap_check.py '" +
                                                 folder / "owner.pcap" + "' " + players[0] + "," + players[1] + "," +
                                                 players[2] + " --lan --mesh", &status);
    EXPECT_EQ(status, 0) << decoded;
}

TEST(LanProcesses, ASecondBindOfOneAddressAndPortIsReported) {
    const nettest::LoopbackBlock block;
    ASSERT_TRUE(block.Claimed());
    nettest::TempFolder folder;
    const std::string address = block.Endpoint(1);
    ASSERT_TRUE(nettest::WriteFile(folder / "Config.xml", Config({address, address})));
    Child first, second;
    // The first keeps its socket until the second is done.
    const std::string done = folder / "done";
    ASSERT_TRUE(first.Start({nettest::NetpeerPath(), "ormPlayerNumber=Player1", "signin", "print-udp", "wait-file:" + done}, {"VARROW_STORE_DIR="}, folder / "first", folder.Path()));
    ASSERT_TRUE(first.WaitForOutput("udp ")) << first.Errors();
    EXPECT_NE(first.Output().find("udp " + address), std::string::npos) << first.Output();
    ASSERT_TRUE(second.Start({nettest::NetpeerPath(), "ormPlayerNumber=Player2", "signin", "print-udp", "frames:50"}, {"VARROW_STORE_DIR="}, folder / "second", folder.Path()));
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_NE(second.Output().find("udp closed"), std::string::npos) << second.Output();
    EXPECT_EQ(Count(second.Errors(), "UDP platform: cannot bind " + address + ": Address already in use"), 1u) << second.Errors();
    ASSERT_TRUE(nettest::WriteFile(done, ""));
    EXPECT_EQ(first.Wait(), 0) << first.Output() << first.Errors();
}

// This machine's player as the command line gives it. A number that names no
// player plays as Player1 and a line says so; so does an argument the command
// line takes as no name=value pair at all (nothing after its "=", or a second
// "="), in a line that names it. A run of "=" counts as one.
TEST(LanProcesses, APlayerNumberThatNamesNoPlayerIsSaid) {
    const nettest::LoopbackBlock block;
    ASSERT_TRUE(block.Claimed());
    nettest::TempFolder folder;
    ASSERT_TRUE(nettest::WriteFile(folder / "Config.xml", Config({block.Endpoint(1), block.Endpoint(2)})));
    const struct {
        const char* argument;
        int player;
        const char* said;  // null: no line about the argument
    } cases[] = {
        {"ormPlayerNumber=", 1,
         "command line: \"ormPlayerNumber=\" sets no variable ormPlayerNumber: nothing follows its \"=\""},
        {"ormPlayerNumber=Player2=x", 1,
         "command line: \"ormPlayerNumber=Player2=x\" sets no variable: it holds more than one \"=\""},
        {"ormPlayerNumber=player2", 1,
         "LAN: ormPlayerNumber=\"player2\" is none of Player1 to Player4, so this machine plays as Player1\n"},
        {"ormPlayerNumber==Player2", 2, nullptr},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        Child peer;
        ASSERT_TRUE(peer.Start({nettest::NetpeerPath(), c.argument, "signin", "print-udp"}, {"VARROW_STORE_DIR="},
                               folder / ("peer" + std::to_string(++run)), folder.Path()));
        EXPECT_EQ(peer.Wait(), 0) << peer.Errors();
        EXPECT_NE(peer.Output().find("udp " + block.Endpoint(c.player) + "\n"), std::string::npos) << peer.Output();
        const std::string errors = peer.Errors();
        if (c.said) {
            EXPECT_EQ(Count(errors, c.said), 1u) << errors;
        } else {
            EXPECT_EQ(errors.find("command line:"), std::string::npos) << errors;
            EXPECT_EQ(errors.find("LAN: ormPlayerNumber"), std::string::npos) << errors;
        }
    }
}

TEST(LanProcesses, MalformedDatagramsFromAPeerDeliverOnlyWhatIsWhole) {
    const nettest::LoopbackBlock block;
    ASSERT_TRUE(block.Claimed());
    nettest::TempFolder folder;
    ASSERT_TRUE(nettest::WriteFile(folder / "Config.xml", Config({block.Endpoint(1), block.Endpoint(2), block.Endpoint(3)})));
    Child owner, python;
    // The owner takes datagrams from the third player's address once its
    // link to it carries traffic.
    ASSERT_TRUE(owner.Start({nettest::NetpeerPath(), "ormPlayerNumber=Player1", "signin", "create", "link:Player3,60000",
                             "listen:C0DE00F0,60000,3"}, {"VARROW_STORE_DIR="}, folder / "owner", folder.Path()));
    ASSERT_TRUE(owner.WaitForOutput("linked Player3\n", 60000)) << owner.Output() << owner.Errors();
    // Three rounds from one Python process; the owner listens until the
    // third whole message and half a second more.
    ASSERT_EQ(nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR "/tests/net/lan_peer.py send-bad " + block.Endpoint(3) + " " +
                                  block.Endpoint(1) + " C0DE00F0 3"),
              "sent\n");
    EXPECT_EQ(owner.Wait(), 0) << owner.Errors();
    EXPECT_EQ(Count(owner.Output(), "message c0de00f0 12\n"), 3u) << owner.Output();
    EXPECT_EQ(Count(owner.Output(), "message c0de00f0 16"), 0u) << owner.Output();
}

TEST(LanProcesses, BigDataArrivesIntactAtTenPercentLoss) {
    const nettest::LoopbackBlock block;
    ASSERT_TRUE(block.Claimed());
    nettest::TempFolder folder;
    ASSERT_TRUE(nettest::WriteFile(folder / "Config.xml", Config({block.Endpoint(1), block.Endpoint(2)})));
    Child sender, receiver;
    ASSERT_TRUE(sender.Start({nettest::NetpeerPath(), "ormPlayerNumber=Player1", "signin", "create", "send-big:Player2,1000000,7",
                              "send-big:Player2,300000,8", "watch:30000"}, {"VARROW_STORE_DIR=", "VARROW_NET_IMPAIR=loss=0.1,seed=4"}, folder / "sender", folder.Path()));
    ASSERT_TRUE(receiver.Start({nettest::NetpeerPath(), "ormPlayerNumber=Player2", "signin", "join", "expect-big:1000000,7,30000",
                                "expect-big:300000,8,30000"}, {"VARROW_STORE_DIR=", "VARROW_NET_IMPAIR=loss=0.1,seed=9"}, folder / "receiver", folder.Path()));
    EXPECT_EQ(receiver.Wait(), 0) << receiver.Output() << receiver.Errors() << sender.Output();
    EXPECT_NE(receiver.Output().find("big ok 1000000 7"), std::string::npos) << receiver.Output();
    EXPECT_NE(receiver.Output().find("big ok 300000 8"), std::string::npos) << receiver.Output();
}

}  // namespace
