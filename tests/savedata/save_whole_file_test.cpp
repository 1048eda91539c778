// A save is written whole or not at all: a failed write, sync or rename, or a
// full disk, answers code 5 and leaves the old save as it was; once space is
// free again the next save goes through.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/file/file_faults.h"
#include "engine/savedata/save_storage.h"
#include "tests/engine/file_test_util.h"
#include "tests/engine/whole_file_check.h"
#include "tests/savedata/save_test_util.h"

using savetest::Collector;
using savetest::DataHome;
using savetest::PumpUntil;

namespace {

// Saves payload as "slot" and answers the result code.
int Save(orm::Win7SaveDataManager_c& manager, Collector& c, const std::string& payload, int level = 0) {
    const size_t before = c.done.size();
    manager.RequestSave(c.Params("slot", level), savetest::BufferOf(payload));
    if (!PumpUntil(manager, c, before + 1)) return -1;
    return c.done.back().info.resultCode;
}

// The stored bytes of an image: its header holds the time it was made (and
// what depends on it), which differs from save to save.
std::string WithoutTime(const std::string& image) { return image.size() < 32 ? image : image.substr(32); }

}  // namespace

TEST(SaveWholeFile, EveryFailedStepKeepsTheOldSave) {
    DataHome home;
    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    Collector c;
    for (int level : {0, 6}) {
        SCOPED_TRACE(level);
        wholefile::CheckInProcess(
            home.folder() + "/slot",
            [&](int v) {
                const int code = Save(manager, c, savetest::Pattern(20000, unsigned(v)), level);
                EXPECT_TRUE(code == orm::kSaveDataOk || code == orm::kSaveDataWriteFailed) << code;
                return code == orm::kSaveDataOk;
            },
            WithoutTime);
    }
}

TEST(SaveWholeFile, AFullDiskKeepsTheOldSaveUntilSpaceIsFreed) {
    DataHome home;
    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    Collector c;
    ASSERT_EQ(Save(manager, c, "first save"), orm::kSaveDataOk);
    const std::string first = savetest::ReadFile(home.folder() + "/slot");
    orm::SetFileFault(orm::kFaultWrite, 1, ENOSPC, true);
    EXPECT_EQ(Save(manager, c, "second save"), orm::kSaveDataWriteFailed);
    EXPECT_EQ(Save(manager, c, "third save"), orm::kSaveDataWriteFailed);
    orm::ClearFileFaults();
    EXPECT_EQ(savetest::ReadFile(home.folder() + "/slot"), first);
    EXPECT_EQ(wholefile::Entries(home.folder()), (std::set<std::string>{"slot"}));
    EXPECT_EQ(Save(manager, c, "fourth save"), orm::kSaveDataOk);
    EXPECT_EQ(savetest::ReadFile(home.folder() + "/slot").size(), 11u + orm::kSaveHeaderSize);
}

// The same on a real full disk: a small tmpfs in a mount namespace of its own
// (where the machine allows one), filled up by another file.
TEST(SaveWholeFile, DISABLED_RealFullDiskChild) {
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    Collector c;
    const std::string folder = std::string(data) + "/Marrowbright";
    ASSERT_EQ(Save(manager, c, savetest::Random(4000, 1)), orm::kSaveDataOk);
    const std::string first = savetest::ReadFile(folder + "/slot");
    // Fill the disk.
    const std::string filler = std::string(data) + "/filler";
    filetest::Shell("dd if=/dev/zero of=" + filetest::Quote(filler) + " bs=4k >/dev/null 2>&1");
    EXPECT_EQ(Save(manager, c, savetest::Random(60000, 2)), orm::kSaveDataWriteFailed);
    EXPECT_EQ(savetest::ReadFile(folder + "/slot"), first);
    EXPECT_EQ(wholefile::Entries(folder), (std::set<std::string>{"slot"}));
    std::filesystem::remove(filler);
    EXPECT_EQ(Save(manager, c, savetest::Random(60000, 2)), orm::kSaveDataOk);
    EXPECT_EQ(savetest::ReadFile(folder + "/slot").size(), 60000u + orm::kSaveHeaderSize);
}

// A save over a slot without an ACL whose user attribute of 3,900 bytes fills
// the attribute room alone (on ext4 one block of 4 KiB), in a save folder whose
// default ACL names 30 users: the ACL the new file gets from the folder is
// gone before the attribute is set, so the save goes through and the slot
// keeps its attribute and stays without an ACL.
TEST(SaveWholeFile, ASlotKeepsABigAttributeInAFolderWithALargeDefaultAcl) {
    if (!filetest::HaveTool("setfacl") || !filetest::HaveTool("setfattr") || !filetest::HaveTool("getfacl"))
        GTEST_SKIP() << "the Debian packages acl and attr are needed";
    DataHome home;
    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    Collector c;
    ASSERT_EQ(Save(manager, c, "first save"), orm::kSaveDataOk);
    const std::string folder = home.folder(), slot = folder + "/slot";
    std::string users;
    for (int user = 2001; user <= 2030; ++user) users += (users.empty() ? "u:" : ",u:") + std::to_string(user) + ":rw";
    if (filetest::Shell("setfacl -d -m " + users + " " + filetest::Quote(folder) + " 2>/dev/null") != 0)
        GTEST_SKIP() << "the file system of " << folder << " keeps no ACLs";
    struct statfs fs {};
    ASSERT_EQ(::statfs(folder.c_str(), &fs), 0);
    if (fs.f_type != EXT4_SUPER_MAGIC)
        std::printf("note: %s is not on ext4, whose one block of attributes the ACL would overflow\n", folder.c_str());
    const std::string big(3900, 'b');
    ASSERT_EQ(filetest::Shell("setfattr -n user.big -v " + big + " " + filetest::Quote(slot)), 0);
    const mode_t mode = [&] {
        struct stat st {};
        ::stat(slot.c_str(), &st);
        return st.st_mode & 07777;
    }();
    EXPECT_EQ(Save(manager, c, "second save"), orm::kSaveDataOk);
    EXPECT_EQ(savetest::ReadFile(slot).size(), 11u + orm::kSaveHeaderSize);
    std::string value(4096, '\0');
    const ssize_t n = ::getxattr(slot.c_str(), "user.big", value.data(), value.size());
    EXPECT_EQ(n > 0 ? value.substr(0, static_cast<size_t>(n)) : std::string(), big);
    char acl[8];
    EXPECT_EQ(::getxattr(slot.c_str(), "system.posix_acl_access", acl, sizeof(acl)), -1);
    EXPECT_EQ(errno, ENODATA);
    struct stat st {};
    ASSERT_EQ(::stat(slot.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
}

TEST(SaveWholeFile, RealFullDisk) {
    if (filetest::Shell("unshare -rm sh -c 'mount -t tmpfs -o size=256k tmpfs /mnt' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespace for a small tmpfs here";
    filetest::TempDir dir;
    const std::string self = std::string(TEST_BIN_DIR) + "/savedata_tests";
    const std::string command = "unshare -rm sh -c 'mount -t tmpfs -o size=256k tmpfs " + dir.path() +
                                " && XDG_DATA_HOME=" + dir.path() + " " + self +
                                " --gtest_also_run_disabled_tests --gtest_filter=SaveWholeFile.DISABLED_RealFullDiskChild'"
                                " >" + dir.path() + ".log 2>&1";
    const int status = filetest::Shell(command);
    EXPECT_EQ(status, 0) << filetest::ReadHostFile(dir.path() + ".log");
    std::filesystem::remove(dir.path() + ".log");
}
