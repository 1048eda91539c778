// The lockstep game of tests/game/lockstep/lockstep_game.gm played by
// `gmrun --net` processes in one session over a link that loses one datagram
// in twenty: two start the game in a store lobby and a third joins it later
// and gets the game state from the host; two to four play it over the LAN back
// end and over the store, their datagrams reordered too. Every process logs
// "f LOADS FRAME CHECKSUM" for each simulated frame; the machines must log the
// same lines.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/netsock/datagram_socket.h"
#include "tests/net/net_test_util.h"

namespace {

// The "f" lines of an output: (loads, frame) -> checksum.
using Frames = std::map<std::pair<long, long>, std::string>;

Frames FramesOf(const std::string& output) {
    Frames frames;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("f ", 0) != 0) continue;
        std::istringstream words(line.substr(2));
        long loads = -1, frame = -1;
        std::string checksum;
        words >> loads >> frame >> checksum;
        frames[{loads, frame}] = checksum;
    }
    return frames;
}

// The frames of one load count.
Frames Epoch(const Frames& frames, long loads) {
    Frames out;
    for (const auto& [key, checksum] : frames)
        if (key.first == loads) out[key] = checksum;
    return out;
}

// How many frames both logged, after expecting them alike.
size_t ExpectAlikeWhereBothLogged(const Frames& a, const Frames& b) {
    size_t common = 0;
    for (const auto& [key, checksum] : a) {
        const auto it = b.find(key);
        if (it == b.end()) continue;
        EXPECT_EQ(it->second, checksum) << "frame " << key.second << " after " << key.first << " loads";
        ++common;
    }
    return common;
}

class LockstepScript : public ::testing::Test {
protected:
    // Process i (0 the host) plays the game with these settings in a folder
    // of its own.
    // With `lan` the players are those of a Config.xml of the test's own
    // loopback addresses (m_block) and this process is player i + 1.
    // With `uncarried` the players also press and read the actions that the
    // packed input does not carry digitally.
    nettest::Child& Start(const std::string& role, int players, int final, int frames, bool lan = false,
                          const std::string& impair = "loss=0.05", bool uncarried = false) {
        const int i = static_cast<int>(m_children.size());
        const std::string dir = m_folder / ("p" + std::to_string(i));
        ::mkdir(dir.c_str(), 0700);
        const std::string game =
            nettest::ReadFile(std::string(TEST_SOURCE_DIR) + "/tests/game/lockstep/lockstep_game.gm");
        EXPECT_FALSE(game.empty());
        const std::string prefix = "global ROLE = \"" + role + "\"; global PLAYERS = " + std::to_string(players) +
                                   "; global FINAL = " + std::to_string(final) + "; global FRAMES = " +
                                   std::to_string(frames) + "; global TAG = " + std::to_string(i + 1) +
                                   "; global UNCARRIED = " + (uncarried ? "1" : "0") + ";\n";
        EXPECT_TRUE(nettest::WriteFile(dir + "/game.gm", prefix + game));
        std::vector<std::string> env = {"VARROW_NET_IMPAIR=" + impair + ",seed=" + std::to_string(31 + i)};
        std::vector<std::string> argv = {std::string(TEST_BIN_DIR) + "/gmrun", "--net", dir + "/game.gm"};
        if (lan) {
            std::string xml = "<namespace Name=\"OrmNetService\">\n";
            for (int p = 1; p <= 4; ++p)
                xml += "  <string Player" + std::to_string(p) + "=\"" + m_block.Endpoint(p) + "\"/>\n";
            EXPECT_TRUE(nettest::WriteFile(dir + "/Config.xml", xml + "</namespace>\n"));
            env.push_back("VARROW_STORE_DIR=");
            argv.push_back("ormPlayerNumber=Player" + std::to_string(i + 1));
        } else {
            env.push_back("VARROW_STORE_DIR=" + m_folder / "store");
            env.push_back("VARROW_STORE_USER=p" + std::to_string(i));
            env.push_back("VARROW_STORE_ADDR=127.0.0." + std::to_string(i + 1));
        }
        m_children.push_back(std::make_unique<nettest::Child>());
        nettest::Child& child = *m_children.back();
        EXPECT_TRUE(child.Start(argv, env, dir + "/out", dir));
        return child;
    }

    // Starts `count` machines together (the first hosts, the others join once
    // it is in the session) and expects each to end well and to log the
    // host's `frames` frames, without a reload.
    void PlayTogether(int count, int frames, bool lan, const std::string& impair, bool uncarried = false) {
        for (int i = 0; i < count; ++i) {
            nettest::Child& child = Start(i == 0 ? "host" : "join", count, count, frames, lan, impair, uncarried);
            if (i == 0) {
                ASSERT_TRUE(child.WaitForOutput("session\n", 60000)) << child.Output() << child.Errors();
            }
        }
        for (auto& child : m_children) EXPECT_EQ(child->Wait(), 0) << child->Output() << child->Errors();
        const Frames host = FramesOf(m_children[0]->Output());
        ASSERT_EQ(host.size(), static_cast<size_t>(frames)) << m_children[0]->Output() << m_children[0]->Errors();
        EXPECT_EQ(host.begin()->first.first, 0);  // no reload
        for (size_t i = 1; i < m_children.size(); ++i)
            EXPECT_EQ(FramesOf(m_children[i]->Output()), host) << "process " << i << "\n" << m_children[i]->Output()
                                                               << m_children[i]->Errors();
    }

    void SetUp() override { ASSERT_TRUE(m_block.Claimed()) << "no loopback block is free"; }

    nettest::LoopbackBlock m_block;
    nettest::TempFolder m_folder;
    std::vector<std::unique_ptr<nettest::Child>> m_children;
};

TEST_F(LockstepScript, TwoMachinesPlayAlikeAndAJoinerGetsTheGame) {
    nettest::Child& host = Start("host", 2, 3, 600);
    ASSERT_TRUE(host.WaitForOutput("session\n", 60000)) << host.Output() << host.Errors();
    nettest::Child& second = Start("join", 2, 3, 600);
    // The third comes once the two have played a while.
    ASSERT_TRUE(host.WaitForOutput("f 0 100 ", 120000)) << host.Output() << host.Errors();
    nettest::Child& third = Start("join", 2, 3, 600);
    for (nettest::Child* c : {&host, &second, &third}) EXPECT_EQ(c->Wait(), 0) << c->Output() << c->Errors();

    const Frames hostFrames = FramesOf(host.Output()), secondFrames = FramesOf(second.Output()),
                 thirdFrames = FramesOf(third.Output());
    // The two played the same frames alike from the start: 100 or more before
    // the reload (each may have run a few more than the other before it
    // loaded), then the game with the third.
    const Frames before = Epoch(hostFrames, 0);
    ASSERT_FALSE(before.empty()) << host.Output();
    EXPECT_EQ(before.begin()->first.second, 0);
    EXPECT_GE(ExpectAlikeWhereBothLogged(before, Epoch(secondFrames, 0)), 100u);
    EXPECT_NE(host.Output().find("started players=2\n"), std::string::npos) << host.Output();

    // The joiner got the host's state (one load on every machine, at one
    // frame) and from there logged exactly what the others logged.
    const Frames after = Epoch(hostFrames, 1);
    ASSERT_EQ(after.size(), 600u) << host.Output();
    EXPECT_EQ(Epoch(secondFrames, 1), after);
    EXPECT_EQ(thirdFrames, after);
    const std::string load = "loads=1 frame=" + std::to_string(after.begin()->first.second) + "\n";
    for (nettest::Child* c : {&host, &second, &third})
        EXPECT_NE(c->Output().find(" players=3 mask=7 local="), std::string::npos) << c->Output();
    for (nettest::Child* c : {&host, &second, &third}) EXPECT_NE(c->Output().find(load), std::string::npos) << c->Output();
    EXPECT_NE(host.Output().find("load host=1 players=3 mask=7 local=1 "), std::string::npos) << host.Output();
    // The joiner's client state (its 8-byte id) reached every machine.
    for (nettest::Child* c : {&host, &second, &third})
        EXPECT_NE(c->Output().find("client 2 local="), std::string::npos) << c->Output();
}

// Three machines on the store; the host's process is killed in play. The
// lobby passes to a guest, whose game is not the other guest's any more:
// both guests load a game of their own and go on with it at once, neither
// waiting for inputs that will not come (nor for the other to end: the games
// are long, and the guests are stopped once both have gone on).
TEST_F(LockstepScript, AKilledHostLeavesEachGuestPlayingAlone) {
    nettest::Child& host = Start("host", 3, 3, 100000, false, "loss=0");
    ASSERT_TRUE(host.WaitForOutput("session\n", 60000)) << host.Output() << host.Errors();
    nettest::Child& second = Start("join", 3, 3, 100000, false, "loss=0");
    nettest::Child& third = Start("join", 3, 3, 100000, false, "loss=0");
    ASSERT_TRUE(host.WaitForOutput("\nf 0 300 ", 120000)) << host.Output() << host.Errors();
    ::kill(host.Pid(), SIGKILL);
    host.Wait();
    for (nettest::Child* guest : {&second, &third}) {
        // The limit only catches a guest that stalls.
        EXPECT_TRUE(guest->WaitForOutput("\nload host=1 players=1 mask=", 120000)) << guest->Output() << guest->Errors();
        EXPECT_TRUE(guest->WaitForOutput("\nf 1 ", 120000)) << guest->Output() << guest->Errors();
    }
}

// The packed input leaves the vertical movement actions out and carries the
// horizontal ones only as analog values. Each machine presses them, and the
// game's actions, in a pattern of its own, and its game reads them, digitally,
// for every player: every machine reads what travelled (the game's actions
// down as often as on the others, the others never), so both play the same
// frames without a reload.
TEST_F(LockstepScript, ActionsTheInputDoesNotCarryReadAlikeOnEveryMachine) {
    PlayTogether(2, 300, true, "loss=0", true);
    ASSERT_EQ(m_children.size(), 2u);
    auto reads = [](const std::string& output) {
        const size_t at = output.find("\nread ");
        return at == std::string::npos ? std::string() : output.substr(at + 6, output.find('\n', at + 1) - at - 6);
    };
    const std::string read = reads(m_children[0]->Output());
    EXPECT_EQ(reads(m_children[1]->Output()), read);
    EXPECT_TRUE(read.size() > 2 && read[0] != '0' && read.substr(read.size() - 2) == " 0") << "read " << read;
}

// Two to four machines start together over the LAN back end and over the
// store, at 5 % loss with a quarter of the datagrams reordered: the host
// starts the game once everybody is listed, and every machine logs the same
// 600 frames.
struct Players {
    int count;
    bool lan;
};

void PrintTo(const Players& p, std::ostream* os) { *os << p.count << (p.lan ? " over LAN" : " over the store"); }

class LockstepScriptPlayers : public LockstepScript, public ::testing::WithParamInterface<Players> {};

TEST_P(LockstepScriptPlayers, PlayAlikeUnderLossAndReordering) {
    const Players c = GetParam();
    PlayTogether(c.count, 600, c.lan, "loss=0.05,reorder=0.25");
    ASSERT_FALSE(m_children.empty());
    EXPECT_NE(m_children[0]->Output().find("started players=" + std::to_string(c.count) + "\n"), std::string::npos)
        << m_children[0]->Output();
}

INSTANTIATE_TEST_SUITE_P(TwoToFour, LockstepScriptPlayers,
                         ::testing::Values(Players{2, true}, Players{3, true}, Players{4, true}, Players{2, false},
                                           Players{3, false}, Players{4, false}),
                         [](const ::testing::TestParamInfo<Players>& info) {
                             return std::to_string(info.param.count) + (info.param.lan ? "OverLan" : "OverStore");
                         });

// Another process holds the LAN host's own address and port, so no player can
// ever reach it: its session fails at once. The script hears the session error
// and ends its game; gmrun, and netpeer hosting the same way, end with status
// 1 and the reason.
TEST_F(LockstepScript, AHostWhoseAddressIsTakenFailsAloud) {
    const std::string bound = m_block.Endpoint(1);
    netsock::DatagramSocket holder;
    ASSERT_TRUE(holder.Open(m_block.Value(1), nettest::LoopbackBlock::kPort, nullptr));
    nettest::Child& script = Start("host", 2, 2, 600, true, "loss=0");
    nettest::Child netpeer;
    ASSERT_TRUE(netpeer.Start({nettest::NetpeerPath(), "ormPlayerNumber=Player1", "signin", "create", "lockstep:600"},
                              {"VARROW_STORE_DIR="}, m_folder / "netpeer", m_folder / "p0"));
    const struct {
        nettest::Child* child;
        const char* said;    // on standard output
        const char* reason;  // on standard error after the services' lines
    } cases[] = {{&script, "session failed -2139684863\n", "gmrun: the online session failed (error 0x80770001)\n"},
                 {&netpeer, "error the session failed (error 0x80770001)\n", "the session fails\n"}};
    for (const auto& c : cases) {
        // The limit only catches a host that waits for ever.
        ASSERT_TRUE(c.child->WaitForOutput(c.said, 60000)) << c.child->Output() << c.child->Errors();
        EXPECT_EQ(c.child->Wait(), 1) << c.child->Output() << c.child->Errors();
        const std::string errors = c.child->Errors();
        EXPECT_NE(errors.find("UDP platform: cannot bind " + bound + ": Address already in use\n"), std::string::npos)
            << errors;
        EXPECT_NE(errors.find("LAN session: no other player can reach this machine (UDP platform: cannot bind " +
                              bound + ": Address already in use); the session fails\n"),
                  std::string::npos)
            << errors;
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    }
    EXPECT_NE(netpeer.Output().find("result 21 0 -2139684863\n"), std::string::npos) << netpeer.Output();
}

// A stranger on the path forges datagrams from the players' own addresses
// (tests/net/spoofer.py, raw sockets on 127.0.0.0/8) once two LAN machines
// play.
class LockstepForgedSender : public LockstepScript {
protected:
    void SetUp() override {
        LockstepScript::SetUp();
        if (HasFatalFailure()) return;
        if (std::system((std::string(nettest::kPython) + " " TEST_SOURCE_DIR "/tests/net/spoofer.py check").c_str()) != 0)
            GTEST_SKIP() << "raw sockets are not available here (root or CAP_NET_RAW is needed to forge a sender)";
    }
    // Starts the two on the block's first address (host) and its second
    // once the host plays.
    bool StartPair() {
        nettest::Child& host = Start("host", 2, 2, 600, true, "loss=0");
        if (!host.WaitForOutput("session\n", 60000)) return false;
        Start("join", 2, 2, 600, true, "loss=0");
        return host.WaitForOutput("f 0 100 ", 120000);
    }
    std::string Spoof(const std::string& args) {
        int status = -1;
        const std::string out =
            nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR "/tests/net/spoofer.py " + args + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
};

// Handshakes with other numbers from each player's address to the other, one
// every two seconds: the game goes on as one, without a reload.
TEST_F(LockstepForgedSender, AForgedHandshakeFromAMemberLeavesTheGameWhole) {
    ASSERT_TRUE(StartPair()) << m_children[0]->Output() << m_children[0]->Errors();
    const std::string first = m_block.Address(1), second = m_block.Address(2);
    std::thread other([&] { Spoof("handshake " + first + " " + second + " 3 2"); });
    Spoof("handshake " + second + " " + first + " 3 2");
    other.join();
    for (auto& child : m_children) EXPECT_EQ(child->Wait(), 0) << child->Output() << child->Errors();
    const Frames host = FramesOf(m_children[0]->Output());
    EXPECT_EQ(host.size(), 600u) << m_children[0]->Output();
    EXPECT_EQ(host.begin()->first.first, 0);  // no reload
    EXPECT_EQ(FramesOf(m_children[1]->Output()), host) << m_children[1]->Output() << m_children[1]->Errors();
}

// 100,000 random datagrams each way, forged as the host to the guest and as
// the guest to the host: the game stays one game, or both machines say that
// they lost the other and neither ends as a success.
TEST_F(LockstepForgedSender, ABurstOfForgedDatagramsLeavesOneGameOrAFailureBothReport) {
    ASSERT_TRUE(StartPair()) << m_children[0]->Output() << m_children[0]->Errors();
    const std::string sent = Spoof("burst " + m_block.Address(1) + " " + m_block.Address(2) + " 100000 5");
    EXPECT_NE(sent.find("sent 200000"), std::string::npos) << sent;
    const std::string lost = "multiplayer: the link to ";
    auto reported = [&](int i) { return m_children[static_cast<size_t>(i)]->Errors().find(lost) != std::string::npos; };
    // A machine that lost the other cannot end its game (it waits for the
    // player it lost): once both have said so, they are stopped.
    auto running = [](pid_t pid) {
        const std::string stat = nettest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    bool split = false;
    for (int i = 0; i < 36000 && !split && (running(m_children[0]->Pid()) || running(m_children[1]->Pid())); ++i) {
        split = reported(0) && reported(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (split) {
        for (auto& child : m_children) ::kill(child->Pid(), SIGKILL);
        for (auto& child : m_children) child->Wait();
        return;  // the game went apart, and both machines said so
    }
    for (auto& child : m_children)
        if (running(child->Pid())) ::kill(child->Pid(), SIGKILL);
    const int hostStatus = m_children[0]->Wait(), guestStatus = m_children[1]->Wait();
    const std::string both = m_children[0]->Output() + m_children[0]->Errors() + m_children[1]->Output() +
                             m_children[1]->Errors();
    if (reported(0) || reported(1) || hostStatus != 0 || guestStatus != 0) {
        // Went apart: both must say so and fail.
        EXPECT_TRUE(reported(0) && reported(1)) << both;
        EXPECT_NE(hostStatus, 0) << both;
        EXPECT_NE(guestStatus, 0) << both;
        return;
    }
    const Frames host = FramesOf(m_children[0]->Output());
    EXPECT_EQ(host.size(), 600u) << both;
    EXPECT_EQ(FramesOf(m_children[1]->Output()), host) << both;
}

}  // namespace
