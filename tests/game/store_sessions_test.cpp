// Sessions of two store users, each a `gmrun --net` process running a script
// of tests/game/store/ on one store folder: they find, join, kick and leave
// each other's lobbies and take invitations, all through NetServices.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>

#include "lib/store/store_folder.h"
#include "tests/net/net_test_util.h"

namespace {

// Folder of the gmrun scripts the children run.
const std::string kScripts = std::string(TEST_SOURCE_DIR) + "/tests/game/store/";

class StoreSessions : public ::testing::Test {
protected:
    // All users share this one store folder; each child's own files go in a folder named after its
    // user.
    std::string Store() const { return m_folder / "store"; }

    // Starts gmrun --net on a script as a store user, in a folder of its own.
    bool Start(nettest::Child& child, const std::string& user, const std::string& address, const std::string& script,
               std::vector<std::string> env = {}) {
        // mkdir's result is ignored, so a folder left from an earlier start would simply be used
        // again.
        const std::string dir = m_folder / user;
        ::mkdir(dir.c_str(), 0700);
        env.push_back("VARROW_STORE_DIR=" + Store());
        env.push_back("VARROW_STORE_USER=" + user);
        env.push_back("VARROW_STORE_ADDR=" + address);
        return child.Start({std::string(TEST_BIN_DIR) + "/gmrun", "--net", kScripts + script}, env, dir + "/out", dir);
    }

    std::string Lobbies() const {
        // Python lists every lobby record of the store as text; the path is quoted for the shell.
        return nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR "/tests/net/store_lobbies.py '" +
                                Store() + "'");
    }

    nettest::TempFolder m_folder;
};

TEST_F(StoreSessions, TwoUsersFindJoinKickAndHandOverALobby) {
    nettest::Child ann, bob, cat;
    // Cat's private lobby exists before ann's is created, so Bob's searches show they never find
    // it.
    ASSERT_TRUE(Start(cat, "cat", "127.0.0.3", "cat_private.gm"));
    ASSERT_TRUE(cat.WaitForOutput("created 0 0", 60000)) << cat.Output() << cat.Errors();
    ASSERT_TRUE(Start(ann, "ann", "127.0.0.1", "ann_lobby.gm"));
    ASSERT_TRUE(ann.WaitForOutput("ready\n", 60000)) << ann.Output() << ann.Errors();

    // The lobby record holds the session's attributes as text.
    const std::string lobbies = Lobbies();
    // Attribute lines are searched from ann's header onward, so they must follow it in the
    // listing.
    const size_t annLobby = lobbies.find("type=2 max=4 members=1\n");
    ASSERT_NE(annLobby, std::string::npos) << lobbies;
    for (const char* line : {"data sessionName=Ann's kitchen\n", "data sessionSlots=4\n", "data version=71\n",
                             "data planet=3\n", "data days_worked=12\n", "data private=0\n"})
        EXPECT_NE(lobbies.find(line, annLobby), std::string::npos) << line << lobbies;
    EXPECT_NE(lobbies.find("type=0 max=4 members=1\n"), std::string::npos) << lobbies;  // Cat's private one

    ASSERT_TRUE(Start(bob, "bob", "127.0.0.2", "bob_lobby.gm"));
    // Bob's script runs to its end first; ann's finishes after Bob leaves. Both must exit with 0.
    EXPECT_EQ(bob.Wait(), 0) << bob.Errors();
    EXPECT_EQ(ann.Wait(), 0) << ann.Errors();
    EXPECT_EQ(ann.Output(),
              "user 0 state 1\n"
              "user 0 state 3\n"
              "created 0 0\n"
              "ready\n"
              "members 2, owner 1, me 1 0, second bob\n"
              "still in after his kick: members 2, owner 1\n"
              "kicked him: members 1\n"
              "left 0 0\n"
              "members after leaving 0\n");
    const std::string found = "found 1: Ann's kitchen, 4, 1 member, planet 3, days 12\n";
    EXPECT_EQ(bob.Output(),
              "user 0 state 1\n"
              "user 0 state 3\n"
              "created 0 0\n" + found +  // never his own lobby, nor Cat's private one
              "left 0 0\n"
              "found 0\n"  // planet 4
              "found 0\n" +  // at most 11 days worked
              found +
              "joined 0 0\n"
              "members 2, owner 1 0, me 0 1, first ann\n"
              "planet name Soupworld, planet 3\n"
              "after my kick: members 2\n"
              "left 0 0\n" + found +
              "joined 0 0\n"
              "kicked: members 0\n" + found +
              "joined 0 0\n"
              "owner now: members 1, owner 1, me 1\n"
              "left 0 0\n");
}

TEST_F(StoreSessions, AnInvitationFileReachesTheInvitedUser) {
    nettest::Child ann, bob;
    ASSERT_TRUE(Start(ann, "ann", "127.0.0.1", "ann_invite.gm"));
    // Bob's store clock starts at 1000000, which his script prints as utc 1028800.
    ASSERT_TRUE(Start(bob, "bob", "127.0.0.2", "bob_invite.gm", {"VARROW_STORE_TIME=1000000"}));
    ASSERT_TRUE(ann.WaitForOutput("ready\n", 60000)) << ann.Output() << ann.Errors();
    ASSERT_TRUE(bob.WaitForOutput("signed in\n", 60000)) << bob.Output() << bob.Errors();
    // Ann's invite dialog has no overlay to show and says so on stderr.
    EXPECT_NE(ann.Errors().find("no overlay"), std::string::npos) << ann.Errors();  // the invite dialog

    store::Record user;
    ASSERT_TRUE(store::ReadRecord(Store() + "/users/bob.user", &user));
    std::map<std::string, std::string> lobbies;
    // There is exactly one lobby, ann's, so its name is the one to invite to.
    ASSERT_TRUE(store::ListFolder(Store() + "/lobbies", ".lobby", &lobbies));
    ASSERT_EQ(lobbies.size(), 1u);
    ::mkdir((Store() + "/invites").c_str(), 0700);
    // Whole at once: Bob's process reads the file as soon as it is there.
    ASSERT_TRUE(nettest::WriteFileWhole(Store() + "/invites/" + user["id"], "lobby=" + lobbies.begin()->first + "\n"));

    // Bob joins through the invitation. His second invite check reports already in session 1,
    // along with a nonzero error.
    EXPECT_EQ(bob.Wait(), 0) << bob.Errors();
    EXPECT_EQ(ann.Wait(), 0) << ann.Errors();
    EXPECT_EQ(bob.Output(),
              "user 0 state 1\n"
              "user 0 state 3\n"
              "network time null, utc 1028800\n"  // the store's clock + 28,800 s
              "signed in\n"
              "invite ready 0, already in session 0, error 0\n"
              "joined 0 0\n"
              "members 2, first ann, owner 1\n"
              "invite ready 0, already in session 1, error -2139684858\n"
              "left 0 0\n");
    EXPECT_EQ(ann.Output(),
              "created 0 0\n"
              "ready\n"
              "members 2, second bob\n"
              "alone again\n");
}

}  // namespace
