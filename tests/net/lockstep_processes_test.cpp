// Sessions of netpeer processes playing the lockstep game (tools/netpeer/
// lockstep.cpp) in one store lobby: the first creates it and hosts, the others
// find and join it. Every process logs "f FRAME HASH" per simulated frame;
// the machines of a session must log the same lines. Each test has its own
// store folder, and every socket takes a port the system picks. Two more play
// over the LAN while a stranger forges their datagrams.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/mp_game_sm.h"
#include "tests/net/net_test_util.h"

namespace {

// The "f" lines of an output, by frame.
std::map<long, std::string> Frames(const std::string& output) {
    std::map<long, std::string> frames;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("f ", 0) == 0) frames[std::stol(line.substr(2))] = line;
    return frames;
}

std::vector<std::string> LinesStarting(const std::string& output, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// The "reload" and "load" lines of an output from its first to its last
// logged frame: the processes that end first make the others reload as they
// go, and the host may log the join of the lobby's players before the game
// starts.
std::vector<std::string> Reloads(const std::string& output, const std::string& prefix) {
    const std::map<long, std::string> frames = Frames(output);
    const long begin = frames.empty() ? 0 : frames.begin()->first;
    const long end = frames.empty() ? 0 : frames.rbegin()->first;
    std::vector<std::string> lines;
    for (const std::string& line : LinesStarting(output, prefix)) {
        const size_t at = line.find(prefix == "load " ? " frame=" : " at=");
        if (at == std::string::npos) continue;
        const long frame = std::stol(line.substr(line.find('=', at) + 1));
        if (frame >= begin && frame <= end) lines.push_back(line);
    }
    return lines;
}

// A number after "key=" in the output's first line holding it; -1 when none.
double Field(const std::string& output, const std::string& key) {
    const size_t at = output.find(" " + key + "=");
    return at == std::string::npos ? -1.0 : std::stod(output.substr(at + key.size() + 2));
}

class LockstepSession : public ::testing::Test {
protected:
    // Process i (0 the host) plays `lockstep:ARGS`; `env` adds to its
    // environment. Each runs in a folder of its own.
    nettest::Child& Start(const std::string& args, std::vector<std::string> env = {}) {
        const int i = static_cast<int>(m_children.size());
        const std::string dir = Dir(i);
        ::mkdir(dir.c_str(), 0700);
        env.push_back("VARROW_STORE_DIR=" + m_folder / "store");
        env.push_back("VARROW_STORE_USER=p" + std::to_string(i));
        env.push_back("VARROW_STORE_ADDR=127.0.0." + std::to_string(i + 1));
        m_children.push_back(std::make_unique<nettest::Child>());
        nettest::Child& child = *m_children.back();
        EXPECT_TRUE(child.Start({nettest::NetpeerPath(), "signin", i == 0 ? "store-create" : "store-join",
                                 "lockstep:" + args},
                                env, dir + "/out", dir));
        if (i == 0) {
            EXPECT_TRUE(child.WaitForOutput("session ", 60000)) << child.Errors();
        }
        return child;
    }
    std::string Dir(int i) const { return m_folder / ("p" + std::to_string(i)); }
    nettest::Child& Process(int i) { return *m_children[static_cast<size_t>(i)]; }

    void WaitAll() {
        for (auto& c : m_children) EXPECT_EQ(c->Wait(), 0) << c->Output() << c->Errors();
    }

    // Every process logged the same line for each frame from `from` on that
    // both logged; returns how many frames process 0 logged from there.
    size_t ExpectSameFrames(long from, long to = -1) {
        const std::map<long, std::string> first = Frames(Process(0).Output());
        for (size_t i = 1; i < m_children.size(); ++i) {
            const std::map<long, std::string> other = Frames(Process(static_cast<int>(i)).Output());
            int compared = 0;
            for (const auto& [frame, line] : other) {
                if (frame < from || (to >= 0 && frame >= to)) continue;
                auto it = first.find(frame);
                if (it == first.end()) continue;
                EXPECT_EQ(line, it->second) << "process " << i;
                if (line != it->second) return 0;
                ++compared;
            }
            EXPECT_GT(compared, 0) << "process " << i << " shares no frame with the host";
        }
        size_t n = 0;
        for (const auto& [frame, line] : first) n += frame >= from && (to < 0 || frame < to);
        return n;
    }

    nettest::TempFolder m_folder;
    std::vector<std::unique_ptr<nettest::Child>> m_children;
};

// Everybody's lines are identical: same frames, same hashes, and no reload.
class LockstepPlayers : public LockstepSession, public ::testing::WithParamInterface<int> {};

TEST_P(LockstepPlayers, RunThousandsOfFramesAlikeOverALossyLink) {
    const int n = GetParam();
    const std::string args = "3600,players:" + std::to_string(n);
    for (int i = 0; i < n; ++i) Start(args, {"VARROW_NET_IMPAIR=loss=0.05,seed=" + std::to_string(11 + i)});
    WaitAll();
    const std::string host = Process(0).Output();
    const std::map<long, std::string> frames = Frames(host);
    ASSERT_EQ(frames.size(), 3600u) << host;
    for (int i = 1; i < n; ++i) EXPECT_EQ(Frames(Process(i).Output()), frames) << "process " << i;
    for (int i = 0; i < n; ++i) {
        const std::string out = Process(i).Output();
        EXPECT_TRUE(Reloads(out, "reload ").empty()) << out;
        EXPECT_TRUE(Reloads(out, "load ").empty()) << out;
        // The game began at a list of all n players, with the noise seeded 0.
        EXPECT_NE(out.find("list start=" + std::to_string(frames.begin()->first) + " players=" + std::to_string(n) +
                           " noise=0\n"),
                  std::string::npos)
            << out;
    }
}

INSTANTIATE_TEST_SUITE_P(TwoToFour, LockstepPlayers, ::testing::Values(2, 3, 4));

// A machine that reports a wrong checksum makes the host reload with reason 4:
// the game state travels and everybody starts again at one frame. How many
// frames are left after that frame depends on how long the state took to
// travel, so the frames after it are only required to exist and agree. The
// host compares a frame's checksums only when every machine's report for it
// came before it simulated that frame; unpaced, a host that kept ahead of the
// others on a loaded machine could pass every frame before the wrong report
// for it came, and never compare one. So the host is paced, and the others,
// unpaced, keep ahead of it.
TEST_F(LockstepSession, AWrongChecksumReloadsEveryMachine) {
    Start("3000,players:3,pace:250");
    Start("3000,players:3,wrong:1000");
    Start("3000,players:3");
    WaitAll();
    ASSERT_NE(Process(1).Output().find("wrong-checksum "), std::string::npos);
    const std::vector<std::string> reloads = Reloads(Process(0).Output(), "reload ");
    ASSERT_EQ(reloads.size(), 1u) << Process(0).Output() << Process(1).Output() << Process(2).Output();
    EXPECT_EQ(reloads[0].substr(0, 11), "reload 4 7 ");
    std::vector<std::string> loads;
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::string> l = Reloads(Process(i).Output(), "load ");
        ASSERT_EQ(l.size(), 1u) << Process(i).Output();
        loads.push_back(l[0].substr(l[0].find(" frame=")));
    }
    EXPECT_EQ(loads[0], loads[1]);
    EXPECT_EQ(loads[0], loads[2]);
    const long start = std::stol(loads[0].substr(7));
    EXPECT_GT(ExpectSameFrames(start), 0u);
    EXPECT_GT(ExpectSameFrames(0), 1000u);
}

// A fourth machine joins three once they have played 300 frames (reason 1:
// the game state goes to it as big data, and the list with client states
// starts everybody at one frame with the noise seeded 0); it leaves again 200
// frames later (reason 2). The three play on unpaced while the fourth process
// starts and joins, which takes longer the busier the machine is, so they play
// long enough to leave hundreds of frames after the leave.
// The host's traffic shows the message kinds at their sizes (the 96-byte
// list: see the forgeries).
TEST_F(LockstepSession, AJoinerGetsTheGameAndALeaverIsLetGo) {
    const std::string pcap = m_folder / "host.pcap";
    Start("2400,players:3", {"VARROW_NET_PCAP=" + pcap});
    Start("2400,players:3");
    Start("2400,players:3");
    const auto logged = [&](int frames) { return Frames(Process(0).Output()).size() >= static_cast<size_t>(frames); };
    for (int i = 0; i < 6000 && !logged(300); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(logged(300)) << Process(0).Output();
    // The leaver stays in its game until the others end.
    const std::string othersEnded = m_folder / "others-ended";
    nettest::Child& joiner = Start("2400,players:4,leave:200,stay:" + othersEnded);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Process(i).Wait(), 0) << Process(i).Output() << Process(i).Errors();
    ASSERT_TRUE(nettest::WriteFile(othersEnded, ""));
    WaitAll();

    const std::vector<std::string> reloads = Reloads(Process(0).Output(), "reload ");
    ASSERT_EQ(reloads.size(), 2u) << Process(0).Output();
    EXPECT_EQ(reloads[0].substr(0, 11), "reload 1 f ");
    EXPECT_EQ(reloads[1].substr(0, 11), "reload 2 7 ");
    // The joiner's first list has the four players and their client states.
    const std::string out = joiner.Output();
    const std::vector<std::string> lists = LinesStarting(out, "list ");
    ASSERT_FALSE(lists.empty()) << out;
    EXPECT_NE(lists[0].find(" players=4 noise=0"), std::string::npos) << out;
    for (const char* line : {"client 0 local=0 len=8\n", "client 3 local=1 len=8\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    const long joined = std::stol(lists[0].substr(11));
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Process(i).Output().find(lists[0] + "\n"), std::string::npos) << Process(i).Output();
    const std::vector<std::string> left = LinesStarting(out, "leaving ");
    ASSERT_EQ(left.size(), 1u) << out;
    const long leftAt = std::stol(left[0].substr(8));
    EXPECT_GE(ExpectSameFrames(joined, leftAt), 150u);
    // After the leave the three go on alike; the leaver plays on alone.
    EXPECT_NE(out.find("load host=1 players=1 mask=8 local=8"), std::string::npos) << out;
    m_children.pop_back();
    EXPECT_GT(ExpectSameFrames(leftAt), 100u);

    int status = -1;
    const std::string counts = nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR
                                                "/tests/net/lockstep_pcap_check.py " + pcap +
                                                " input list616 reload client bigdata",
                                                &status);
    EXPECT_EQ(status, 0) << counts;
}

// When the host leaves, or its process is killed, every other machine falls
// back to a game of its own and plays it to the end: with two players the
// guest, now the lobby's owner; with three the new owner and the other guest
// alike.
TEST_F(LockstepSession, WhenTheHostEndsTheOthersPlayOnAlone) {
    for (const int players : {2, 3}) {
        for (const bool killed : {false, true}) {
            SCOPED_TRACE(std::to_string(players) + (killed ? " players, host killed" : " players, host leaves"));
            m_children.clear();
            ::system(("rm -rf '" + m_folder / "store" + "' '" + Dir(0) + "' '" + Dir(1) + "' '" + Dir(2) + "'").c_str());
            const std::string game = "800,players:" + std::to_string(players);
            // The host that leaves stays in its game until the others end.
            const std::string othersEnded = m_folder / "others-ended";
            ::unlink(othersEnded.c_str());
            nettest::Child& host = Start(killed ? game : game + ",leave:300,stay:" + othersEnded);
            for (int i = 1; i < players; ++i) Start(game);
            if (killed) {
                // 300 frames into the game, whichever frame it began at (a
                // late joiner starts it late); the limit only catches a hang.
                const auto logged = [&] { return Frames(host.Output()).size() >= 300; };
                for (int i = 0; i < 12000 && !logged(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ASSERT_TRUE(logged()) << host.Output() << host.Errors();
                ::kill(host.Pid(), SIGKILL);
                host.Wait();
            }
            for (int i = 1; i < players; ++i)
                EXPECT_EQ(Process(i).Wait(), 0) << Process(i).Output() << Process(i).Errors();
            ASSERT_TRUE(nettest::WriteFile(othersEnded, ""));
            if (!killed) {
                EXPECT_EQ(host.Wait(), 0) << host.Output() << host.Errors();
            }
            for (int i = 1; i < players; ++i) {
                const std::string out = Process(i).Output();
                EXPECT_NE(out.find("owner-changed\n"), std::string::npos) << out;
                EXPECT_NE(out.find("load host=1 players=1 mask="), std::string::npos) << out;
                EXPECT_EQ(Frames(out).size(), 800u) << out;
            }
        }
    }
}

// Forged messages change nothing: a non-host's list, client state for another
// player, input naming another player and flood of far-future inputs; the
// host's malformed lists (five players, slot 7, a 200-byte client state) and
// every message id at wrong sizes (each dropped with a line, the game going on
// with the messages after them).
struct Forgery {
    const char* kind;
    bool byHost;
};

void PrintTo(const Forgery& f, std::ostream* os) { *os << f.kind; }

class LockstepForgery : public LockstepSession, public ::testing::WithParamInterface<Forgery> {};

TEST_P(LockstepForgery, ChangesNothing) {
    const Forgery c = GetParam();
    const std::string forged = std::string("500,players:3,forgeat:200,forge:") + c.kind;
    const std::string pcap = m_folder / "host.pcap";
    Start(c.byHost ? forged : "500,players:3", {"VARROW_NET_PCAP=" + pcap});
    Start(c.byHost ? "500,players:3" : forged);
    Start("500,players:3");
    WaitAll();
    EXPECT_NE(Process(c.byHost ? 0 : 1).Output().find(std::string("forged ") + c.kind), std::string::npos);
    EXPECT_EQ(ExpectSameFrames(0), 500u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Reloads(Process(i).Output(), "load ").empty()) << Process(i).Output();
        if (c.byHost) {
            EXPECT_NE(Process(i).Errors().find("malformed player list is dropped"), std::string::npos);
        }
        if (std::string(c.kind) == "sizes") {
            for (const char* line : {"a game state claiming 2147483647 bytes (16 received) is dropped",
                                     "map data claiming 2147483664 bytes (16 received) is dropped",
                                     "a host activity of 4096 bytes (4096 received) is dropped",
                                     "a reload request of 9 bytes (9 received) is dropped"})
                EXPECT_NE(Process(i).Errors().find(line), std::string::npos) << line << "\n" << Process(i).Errors();
        }
    }
    // The forged list reached the host as a 96-byte list.
    if (std::string(c.kind) == "list-peer") {
        int status = -1;
        const std::string counts = nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR
                                                    "/tests/net/lockstep_pcap_check.py " + pcap + " input list96 list616",
                                                    &status);
        EXPECT_EQ(status, 0) << counts;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LockstepForgery,
                         ::testing::Values(Forgery{"list-peer", false}, Forgery{"state-other", false},
                                           Forgery{"input-other", false}, Forgery{"flood", false},
                                           Forgery{"list-n5", true}, Forgery{"list-slot7", true},
                                           Forgery{"list-state200", true}, Forgery{"sizes", true}),
                         [](const ::testing::TestParamInfo<Forgery>& info) {
                             std::string name = info.param.kind;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// With 50 ms added to every datagram each machine takes the delay its round
// trip gives; the host's map data arrives whole, and a 65,536-byte map is
// refused.
TEST_F(LockstepSession, TheDelayFollowsTheRoundTripAndMapDataArrives) {
    const std::string map = m_folder / "map.bin";
    ASSERT_EQ(nettest::Capture("head -c 1000 /dev/urandom > '" + map + "' && head -c 65536 /dev/urandom > '" + map +
                               ".big' && echo ok"),
              "ok\n");
    Start("300,players:3,map:" + map, {"VARROW_NET_IMPAIR=delay=50"});
    Start("300,players:3", {"VARROW_NET_IMPAIR=delay=50"});
    Start("300,players:3", {"VARROW_NET_IMPAIR=delay=50"});
    WaitAll();
    for (int i = 0; i < 3; ++i) {
        const std::string out = Process(i).Output();
        const double rtt = Field(out, "rtt");
        const double delay = Field(out, "delay");
        EXPECT_GE(rtt, 50.0) << out;
        // The round trip read just after the delay was taken from it.
        const double expected = orm::MPGameSM_s::ComputeInputDelay(static_cast<float>(rtt), 1);
        EXPECT_LE(std::abs(delay - expected), 1.0) << out;
        EXPECT_GE(delay, 5.0) << out;
    }
    for (int i = 1; i < 3; ++i) {
        int status = -1;
        nettest::Capture("cmp '" + map + "' '" + Dir(i) + "/temp/host_map_data/host_map_data_map.png'", &status);
        EXPECT_EQ(status, 0) << "process " << i;
    }
    EXPECT_EQ(ExpectSameFrames(0), 300u);

    m_children.clear();
    ::system(("rm -rf '" + m_folder / "store" + "' '" + Dir(0) + "' '" + Dir(1) + "'").c_str());
    Start("200,players:2,map:" + map + ".big");
    Start("200,players:2");
    WaitAll();
    EXPECT_NE(Process(0).Output().find("map-sent 65536"), std::string::npos);
    EXPECT_NE(Process(1).Errors().find("map data of a wrong size or hash is ignored"), std::string::npos)
        << Process(1).Errors();
    struct stat st;
    EXPECT_NE(::stat((Dir(1) + "/temp/host_map_data/host_map_data_map.png").c_str(), &st), 0);
}

// Two LAN machines play while a stranger forges 100,000 random datagrams each
// way from their addresses (tests/net/spoofer.py, raw sockets on 127.0.0.0/8):
// the game stays one game (both end well, alike), or both say that they lost
// the other and end with status 1.
TEST(LockstepForgedSender, ABurstOverTheLanLeavesOneGameOrAFailureBothReport) {
    if (std::system((std::string(nettest::kPython) + " " TEST_SOURCE_DIR "/tests/net/spoofer.py check").c_str()) != 0)
        GTEST_SKIP() << "raw sockets are not available here (root or CAP_NET_RAW is needed to forge a sender)";
    const nettest::LoopbackBlock block;
    ASSERT_TRUE(block.Claimed());
    nettest::TempFolder folder;
    nettest::Child players[2];
    for (int i = 0; i < 2; ++i) {
        const std::string dir = folder / ("p" + std::to_string(i));
        ::mkdir(dir.c_str(), 0700);
        ASSERT_TRUE(nettest::WriteFile(dir + "/Config.xml", "<namespace Name=\"OrmNetService\">\n  <string Player1=\"" +
                                                               block.Endpoint(1) + "\"/>\n  <string Player2=\"" +
                                                               block.Endpoint(2) + "\"/>\n</namespace>\n"));
        ASSERT_TRUE(players[i].Start({nettest::NetpeerPath(), "ormPlayerNumber=Player" + std::to_string(i + 1), "signin",
                                      i == 0 ? "create" : "join", "lockstep:1800,players:2,pace:120"},
                                     {"VARROW_STORE_DIR="}, dir + "/out", dir));
    }
    ASSERT_TRUE(players[0].WaitForOutput("\nf 300 ", 120000)) << players[0].Output() << players[0].Errors();
    int status = -1;
    const std::string sent = nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR
                                              "/tests/net/spoofer.py burst " + block.Address(1) + " " +
                                                  block.Address(2) + " 100000 9 2>&1",
                                              &status);
    EXPECT_EQ(status, 0) << sent;
    const std::string lost = "multiplayer: the link to ";
    auto said = [&](int i) { return players[i].Errors().find(lost) != std::string::npos; };
    // A machine that lost the other waits for it until its time limit: once
    // both have said so, they are stopped (the limit only catches a hang).
    auto running = [](pid_t pid) {
        const std::string stat = nettest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    for (int i = 0; i < 36000 && !(said(0) && said(1)) && (running(players[0].Pid()) || running(players[1].Pid())); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool split = said(0) && said(1);
    if (split)
        for (nettest::Child& p : players)
            if (running(p.Pid())) ::kill(p.Pid(), SIGKILL);
    const int host = players[0].Wait(), guest = players[1].Wait();
    const std::string all = players[0].Output() + players[0].Errors() + players[1].Output() + players[1].Errors();
    const bool hostSaid = said(0), guestSaid = said(1);
    if (hostSaid || guestSaid || host != 0 || guest != 0) {
        EXPECT_TRUE(hostSaid && guestSaid) << all;
        if (!split) {
            EXPECT_EQ(host, 1) << all;
            EXPECT_EQ(guest, 1) << all;
        }
        return;
    }
    EXPECT_EQ(Frames(players[0].Output()), Frames(players[1].Output())) << all;
}

}  // namespace
