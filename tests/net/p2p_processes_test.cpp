// Two netpeer processes over the store's channel on two loopback addresses:
// message runs under loss and reordering (checked on the wire by a decoder
// written from the protocol tables), a stopped peer, a peer that never
// answers, and forged datagrams.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/net/net_test_util.h"

namespace {

using nettest::Child;

// Builds the environment for one netpeer process: the store folder, the user name and the loopback
// address it uses. Both peers of a test get the same store folder.
std::vector<std::string> Env(const nettest::TempFolder& folder, const char* user, const char* address) {
    return {"VARROW_STORE_DIR=" + folder / "store", std::string("VARROW_STORE_USER=") + user,
            std::string("VARROW_STORE_ADDR=") + address};
}

// Asks the shell's `command -v` whether the tool is on the path; std::system returns 0 only when
// it is found.
bool HasTool(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(P2PProcesses, RunsBothWaysUnderLossAndReorderingAndTheWireDecodes) {
    nettest::TempFolder folder;
    // Each peer appends its own seed, so the two sides lose and reorder different datagrams, and
    // each run repeats the same pattern.
    const std::string impair = "VARROW_NET_IMPAIR=loss=0.1,reorder=0.25,seed=";
    std::vector<std::string> annEnv = Env(folder, "ann", "127.0.0.1"), bobEnv = Env(folder, "bob", "127.0.0.2");
    annEnv.push_back(impair + "7");
    bobEnv.push_back(impair + "11");
    // Only bob records a capture. It is checked twice below, by the Python decoder and by tcpdump.
    bobEnv.push_back("VARROW_NET_PCAP=" + folder / "bob.pcap");
    Child ann, bob;
    // Both peers get the same commands, each naming the other. Each must exit 0 and print "run ok
    // 120 ".
    ASSERT_TRUE(ann.Start({nettest::NetpeerPath(), "signin", "connect:bob,20000", "run:120,3,40000"}, annEnv, folder / "ann"));
    ASSERT_TRUE(bob.Start({nettest::NetpeerPath(), "signin", "connect:ann,20000", "run:120,3,40000"}, bobEnv, folder / "bob"));
    EXPECT_EQ(ann.Wait(), 0) << ann.Output() << ann.Errors();
    EXPECT_EQ(bob.Wait(), 0) << bob.Output() << bob.Errors();
    for (const Child* c : {&ann, &bob}) {
        const std::string out = c->Output();
        EXPECT_NE(out.find("run ok 120 "), std::string::npos) << out;
    }

    // Starts at -1 so the check below passes only if Capture reports an exit status of 0.
    int status = -1;
    const std::string decoded = nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR
                                                 "/tests/net/rudp_pcap_check.py '" + folder / "bob.pcap" +
                                                 "' 127.0.0.1,127.0.0.2", &status);
    EXPECT_EQ(status, 0) << decoded;
    // The decoder check above has already run; only the tcpdump cross-check is skipped when the
    // tool is missing.
    if (!HasTool("tcpdump")) GTEST_SKIP() << "tcpdump is not installed";
    const std::string dump = nettest::Capture("tcpdump -nr '" + folder / "bob.pcap" + "' 2>/dev/null");
    // Splits the dump into lines by hand. If the last line has no newline, end is npos, substr
    // takes the rest and start jumps to the end.
    size_t lines = 0, start = 0;
    while (start < dump.size()) {
        const size_t end = dump.find('\n', start);
        const std::string line = dump.substr(start, end - start);
        start = end == std::string::npos ? dump.size() : end + 1;
        if (line.empty()) continue;
        ++lines;
        // tcpdump prints each address as address.port, so a line between the peers holds both
        // prefixes. Every line must also be UDP, so the capture holds only this link's traffic.
        const bool between = (line.find("127.0.0.1.") != std::string::npos && line.find("127.0.0.2.") != std::string::npos);
        ASSERT_TRUE(between && line.find("UDP") != std::string::npos) << line;
    }
    // A lower bound on the number of datagrams captured in the run.
    EXPECT_GT(lines, 100u);
}

TEST(P2PProcesses, AStoppedPeerFailsTheLinkAfterEightSeconds) {
    nettest::TempFolder folder;
    Child ann, bob;
    ASSERT_TRUE(ann.Start({nettest::NetpeerPath(), "signin", "connect:bob", "watch:30000"}, Env(folder, "ann", "127.0.0.1"), folder / "ann"));
    ASSERT_TRUE(bob.Start({nettest::NetpeerPath(), "signin", "connect:ann", "watch:30000"}, Env(folder, "bob", "127.0.0.2"), folder / "bob"));
    ASSERT_TRUE(ann.WaitForOutput("connected bob")) << ann.Output() << ann.Errors();
    ASSERT_TRUE(bob.WaitForOutput("connected ann")) << bob.Output() << bob.Errors();
    ::kill(bob.Pid(), SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(ann.WaitForOutput("link-failed", 15000)) << ann.Output();
    const long took = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped).count());
    ::kill(bob.Pid(), SIGKILL);
    // Silent for 8 s after the last pong, which came at most 2 s before the stop.
    EXPECT_GE(took, 5800);
    // The window is the 6 to 8 s the comment above gives, with slack on both sides.
    EXPECT_LE(took, 9500);
}

TEST(P2PProcesses, APeerThatNeverAnswersFailsSixSecondsAfterTheFirstRequest) {
    nettest::TempFolder folder;
    const std::string store = folder / "store";
    Child silent, ann;
    // The Python helper plays a peer named "quiet" in the same store and prints "ready" when it is
    // set up.
    ASSERT_TRUE(silent.Start({nettest::kPython, TEST_SOURCE_DIR "/tests/net/store_peer.py", store, "silent", "quiet", "12"},
                             {"VARROW_STORE_DIR=" + store}, folder / "silent"));
    // The folder must exist before Python files its records.
    Child make;
    // A signin-only netpeer run creates the store folder. Waiting for it before waiting on "ready"
    // keeps that order.
    ASSERT_TRUE(make.Start({nettest::NetpeerPath(), "signin"}, Env(folder, "ann", "127.0.0.1"), folder / "make"));
    make.Wait();
    ASSERT_TRUE(silent.WaitForOutput("ready")) << silent.Errors();
    ASSERT_TRUE(ann.Start({nettest::NetpeerPath(), "signin", "connect:quiet,9000"}, Env(folder, "ann", "127.0.0.1"), folder / "ann"));
    // ann is expected to give up with exit code 1, since its peer never answers.
    EXPECT_EQ(ann.Wait(), 1);
    const std::string out = ann.Output();
    const size_t at = out.find("connect-failed quiet ");
    ASSERT_NE(at, std::string::npos) << out << ann.Errors();
    // 21 is the length of "connect-failed quiet ", so strtol reads the number printed right after
    // it.
    const long ms = std::strtol(out.c_str() + at + 21, nullptr, 10);
    EXPECT_GE(ms, 5500);
    EXPECT_LE(ms, 7500);
}

TEST(P2PProcesses, ForgedDatagramsAreDroppedAndTheLinkStaysUp) {
    nettest::TempFolder folder;
    const std::string store = folder / "store";
    Child ann, bob, forger;
    // Both keep the link up until the forger is done, then run messages over it.
    const std::string forged = folder / "forged";
    ASSERT_TRUE(ann.Start({nettest::NetpeerPath(), "signin", "connect:bob", "wait-file:" + forged, "run:60,5,30000"}, Env(folder, "ann", "127.0.0.1"), folder / "ann"));
    ASSERT_TRUE(bob.Start({nettest::NetpeerPath(), "signin", "connect:ann", "wait-file:" + forged, "run:60,5,30000", "stats"}, Env(folder, "bob", "127.0.0.2"), folder / "bob"));
    ASSERT_TRUE(bob.WaitForOutput("connected ann")) << bob.Output() << bob.Errors();
    // The forger starts only after bob reports the link, so its datagrams reach a live connection.
    ASSERT_TRUE(forger.Start({nettest::kPython, TEST_SOURCE_DIR "/tests/net/store_peer.py", store, "forge", "ann", "bob", "1.5"},
                             {}, folder / "forger"));
    EXPECT_EQ(forger.Wait(), 0) << forger.Errors();
    // Written empty once the forger has exited, this releases both peers into their message runs.
    ASSERT_TRUE(nettest::WriteFile(forged, ""));
    EXPECT_EQ(ann.Wait(), 0) << ann.Output() << ann.Errors();
    EXPECT_EQ(bob.Wait(), 0) << bob.Output() << bob.Errors();
    EXPECT_NE(bob.Output().find("run ok 60 "), std::string::npos) << bob.Output();
    const std::string out = bob.Output();
    const size_t at = out.find("forged=");
    ASSERT_NE(at, std::string::npos) << out;
    // 7 is the length of "forged=". Bob's stats must count at least nine forged datagrams while
    // its run still succeeded.
    EXPECT_GE(std::strtol(out.c_str() + at + 7, nullptr, 10), 9) << out << forger.Output();
}

}  // namespace
