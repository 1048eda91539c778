// Leaderboards and cloud data of four store users, each a `gmrun --net`
// process running tests/game/store/boards_common.gm and then a script of its
// own on one store folder: three upload scores (one sharing a cloud file with
// hers), the fourth reads the board, the file and the variables.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/net/net_test_util.h"

namespace {

const std::string kScripts = std::string(TEST_SOURCE_DIR) + "/tests/game/store/";

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class StoreBoardsScripts : public ::testing::Test {
protected:
    std::string Store() const { return m_folder / "store"; }

    // Runs boards_common.gm and the script as a store user, in a folder of its
    // own, to its end.
    int Run(nettest::Child& child, const std::string& user, const std::string& address, const std::string& script) {
        const std::string dir = m_folder / user;
        ::mkdir(dir.c_str(), 0700);
        const std::string file = dir + "/" + script;
        if (!nettest::WriteFile(file, ReadText(kScripts + "boards_common.gm") + ReadText(kScripts + script))) return -1;
        if (!child.Start({std::string(TEST_BIN_DIR) + "/gmrun", "--net", file},
                         {"VARROW_STORE_DIR=" + Store(), "VARROW_STORE_USER=" + user, "VARROW_STORE_ADDR=" + address},
                         dir + "/out", dir))
            return -1;
        return child.Wait();
    }

    nettest::TempFolder m_folder;
};

TEST_F(StoreBoardsScripts, ThreeUploadTheFourthReadsScoresFilesAndVariables) {
    nettest::Child ann, bob, cat, dan;
    ASSERT_EQ(Run(ann, "ann", "127.0.0.1", "boards_upload.gm"), 0) << ann.Errors();
    EXPECT_EQ(ann.Output(),
              "data set -2\n"  // "../x" is refused, not shared
              "data set 1\n"
              "vars set 1\n"
              "inc 42\n"
              "busy 1\n"
              "vars set 1\n"
              "upload 0 rank 1 unchanged 0\n"
              "upload 0 rank -1 unchanged 1\n"  // 200 does not beat 300
              "finish 0 1 -2\n"                 // the unregistered board
              "done\n");
    ASSERT_EQ(Run(bob, "bob", "127.0.0.2", "boards_upload.gm"), 0) << bob.Errors();
    EXPECT_EQ(bob.Output(),
              "busy 1\n"
              "upload 0 rank 2 unchanged 0\n"
              "upload 0 rank 1 unchanged 0\n"
              "finish 0 1 -2\n"
              "done\n");
    ASSERT_EQ(Run(cat, "cat", "127.0.0.3", "boards_upload.gm"), 0) << cat.Errors();
    ASSERT_EQ(Run(dan, "dan", "127.0.0.4", "boards_read.gm"), 0) << dan.Errors();
    EXPECT_EQ(dan.Output(),
              "data -1 null\n"  // no cache entry 0 yet
              "start 1 3\n"
              "entry 0: 1 bob 400\n"  // uploaded without a name: the persona name
              "entry 1: 2 Ann 300\n"
              "entry 2: 3 Cat the Cook 250\n"
              "finish 1 0 0\n"
              "data 1 soup & stock\n"
              "data 1 BinaryStreamer of 12, first 115, at 1\n"
              "data -9 null\n"  // Dan has no file of his own
              "vars 1 42 1 3\n"
              "start 0 -1\n"  // the filter matches nothing
              "finish 0 1 -1\n"
              "start 1 1\n"
              "entry 3: 3 Cat the Cook 250\n"
              "finish 1 0 0\n"
              "upload 0 rank 4 unchanged 0\n"  // the upload callback outlives the clear
              "cache entries so far: 1\n"
              "done\n");
    EXPECT_EQ(dan.Errors(), "");

    // The records as another program reads them.
    EXPECT_EQ(nettest::Capture(std::string(nettest::kPython) + " " TEST_SOURCE_DIR "/tests/net/store_boards.py '" +
                               Store() + "'"),
              "board Soup\n"
              "  bob 400 values=20 details=[3, 4, 5] name='' padding=True attached=False\n"
              "  ann 300 values=20 details=[1, 2, 3] name='Ann' padding=True attached=True\n"
              "  cat 250 values=20 details=[4, 5, 6] name='Cat the Cook' padding=True attached=False\n"
              "  dan 1 values=20 details=[0, 0, 0] name='Dan' padding=True attached=False\n"
              "file ann kitchen.bin b'soup & stock'\n"
              "stats ann [('stat.challenge_elite', '1'), ('stat.challenge_gold', '3'), ('stat.challenge_total', "
              "'42')]\n");
    struct stat st {};
    EXPECT_NE(::stat((Store() + "/files/1/x").c_str(), &st), 0);
    EXPECT_NE(::stat((Store() + "/files/x").c_str(), &st), 0);
}

// DeleteCloudSaveData writes the zero block as the player's user data 1 and
// holds the save "in progress" until the store answers.
TEST_F(StoreBoardsScripts, DeleteCloudSaveDataOverwritesTheCloudSave) {
    nettest::Child eve;
    ASSERT_EQ(Run(eve, "eve", "127.0.0.5", "cloud_delete.gm"), 0) << eve.Errors();
    EXPECT_EQ(eve.Output(),
              "data set 1\n"
              "in progress 1\n"
              "data set 1\n"  // the zero block's write, through the player's callback too
              "in progress 0\n"
              "read 1 32 bytes, first 0\n"
              "done\n");
    // No script error (the peer-to-peer socket's port may be taken on a busy
    // machine; the cloud does not use it).
    EXPECT_EQ(eve.Errors().find("rror"), std::string::npos) << eve.Errors();
    int found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Store() + "/files")) {
        if (entry.path().filename() != "savegame.bin") continue;
        ++found;
        EXPECT_EQ(ReadText(entry.path()), std::string(32, '\0')) << entry.path();
    }
    EXPECT_EQ(found, 1);
}

}  // namespace
