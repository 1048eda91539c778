// A hostile Python peer attacks a netpeer process while a well-behaved one
// pings it: a flood of datagrams asking for acknowledgements, big-data chunks
// opening and inflating transfers, forged store datagrams, and 240 datagrams of
// reliable packets newest first (every packet must arrive, and a ping behind
// them be answered). The victim stays within its memory, answers every ping
// and exits cleanly (see
// tests/net/hostile_peer.py; it also runs the same attacks for longer and at
// full speed by hand). Here each runs for 3 s at 20,000 datagrams a second.
#include <gtest/gtest.h>

#include <string>

#include "tests/net/net_test_util.h"

namespace {

class HostilePeer : public testing::TestWithParam<const char*> {};

TEST_P(HostilePeer, TheVictimStaysSmallAndAnswersThroughout) {
    nettest::TempFolder folder;
    int status = -1;
    const std::string out = nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR
                                             "/tests/net/hostile_peer.py run " + nettest::NetpeerPath() + " '" +
                                                 folder.Path() + "' " + GetParam() + " 3 20000 2>&1",
                                             &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("\nok\n"), std::string::npos) << out;
    EXPECT_NE(out.find("attack " + std::string(GetParam()) + " sent "), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostilePeer, testing::Values("acks", "bigdata", "forged", "reorder"));

}  // namespace
