// Two processes sign in to one store folder as different users and read each
// other's names; a script reading the folder finds both with the ids they had.
#include <gtest/gtest.h>

#include <string>

#include "tests/net/net_test_util.h"

namespace {

// The id of a line "id 3 0x...." (18 characters), or "".
std::string PrintedId(const std::string& output) {
    const size_t at = output.find("id 3 0x");
    return at == std::string::npos ? "" : output.substr(at + 5, 18);
}

TEST(StoreProcesses, TwoUsersSignInAndKnowEachOther) {
    nettest::TempFolder folder;
    const std::string store = folder / "store";
    nettest::Child ann, bob;
    ASSERT_TRUE(ann.Start({nettest::NetpeerPath(), "signin", "print-id", "wait-user:bob", "persona:bob"},
                          {"VARROW_STORE_DIR=" + store, "VARROW_STORE_USER=ann"}, folder / "ann"));
    ASSERT_TRUE(bob.Start({nettest::NetpeerPath(), "signin", "print-id", "wait-user:ann", "persona:ann"},
                          {"VARROW_STORE_DIR=" + store, "VARROW_STORE_USER=bob"}, folder / "bob"));
    ASSERT_EQ(ann.Wait(), 0) << ann.Output() << ann.Errors();
    ASSERT_EQ(bob.Wait(), 0) << bob.Output() << bob.Errors();
    for (const nettest::Child* c : {&ann, &bob}) {
        const std::string out = c->Output();
        EXPECT_NE(out.find("platform steam\nresult 1 0 1\nresult 1 0 3\n"), std::string::npos) << out;
    }
    EXPECT_NE(ann.Output().find("persona bob bob"), std::string::npos);
    EXPECT_NE(bob.Output().find("persona ann ann"), std::string::npos);
    const std::string annId = PrintedId(ann.Output()), bobId = PrintedId(bob.Output());
    ASSERT_FALSE(annId.empty());
    ASSERT_FALSE(bobId.empty());
    EXPECT_NE(annId, bobId);

    int status = -1;
    const std::string listed = nettest::Capture(
        std::string(nettest::kPython) + " " TEST_SOURCE_DIR "/tests/net/store_users.py '" + store + "'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listed, "ann " + annId + "\nbob " + bobId + "\n");
}

}  // namespace
