// Whole files written whole or not at all: the replace-by-rename write path,
// its fault hook, the disk file system's replacing streams and the writers
// that sit on them here (the store stand-in's records and files, packs).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "engine/file/file_faults.h"
#include "engine/file/mount_manager.h"
#include "engine/file/replace_file.h"
#include "engine/file/virtual_file.h"
#include "lib/store/store_folder.h"
#include "tests/engine/file_test_util.h"
#include "tests/engine/whole_file_check.h"

namespace {

using filetest::ReadHostFile;
using filetest::WriteHostFile;

// A version of a few hundred bytes, written in three pieces (three write calls).
std::string Version(int v) {
    std::string s;
    for (int i = 0; i < 300; ++i) s += char('a' + (i * v) % 26);
    return s;
}

bool WriteInPieces(const std::string& path, const std::string& bytes) {
    orm::ReplacingFile_c file;
    if (!file.Open(path)) return false;
    for (size_t at = 0; at < bytes.size(); at += 100)
        if (!file.Write(bytes.data() + at, std::min<size_t>(100, bytes.size() - at))) return false;
    return file.Commit();
}

TEST(ReplaceFile, WholeOrNothingAtEveryStep) {
    filetest::TempDir dir;
    const std::string path = dir / "state.bin";
    wholefile::CheckInProcess(path, [&](int v) { return WriteInPieces(path, Version(v)); });
}

TEST(ReplaceFile, ReplacesKeepsModeAndLeavesNothingBehind) {
    filetest::TempDir dir;
    const std::string path = dir / "run.sh";
    WriteHostFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0751), 0);
    EXPECT_TRUE(orm::ReplaceFileContents(path, "new", 3));
    EXPECT_EQ(ReadHostFile(path), "new");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    // An empty content is an empty file.
    EXPECT_TRUE(orm::ReplaceFileContents(path, nullptr, 0));
    EXPECT_EQ(ReadHostFile(path), "");
    // Abandoned (destroyed without a commit): the old file stays.
    {
        orm::ReplacingFile_c file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("half", 4));
    }
    EXPECT_EQ(ReadHostFile(path), "");
    // A name as long as a name may be.
    const std::string longName = dir / std::string(255, 'n');
    EXPECT_TRUE(orm::ReplaceFileContents(longName, "long", 4));
    EXPECT_EQ(ReadHostFile(longName), "long");
    std::filesystem::remove(longName);
    // A missing folder, and a folder in place of the file, are refused.
    int error = 0;
    EXPECT_FALSE(orm::ReplaceFileContents(dir / "no/such/x", "x", 1, &error));
    EXPECT_EQ(error, ENOENT);
    std::filesystem::create_directories(dir / "sub/inner");
    EXPECT_FALSE(orm::ReplaceFileContents(dir / "sub", "x", 1));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "sub/inner"));
    EXPECT_EQ(wholefile::Entries(dir.path()), (std::set<std::string>{"run.sh", "sub"}));
}

TEST(ReplaceFile, AFullDiskFailsEveryWriteUntilFreed) {
    filetest::TempDir dir;
    const std::string path = dir / "save.bin";
    ASSERT_TRUE(orm::ReplaceFileContents(path, "first", 5));
    orm::SetFileFault(orm::kFaultWrite, 1, ENOSPC, true);
    for (int i = 0; i < 3; ++i) {
        int error = 0;
        EXPECT_FALSE(orm::ReplaceFileContents(path, "second", 6, &error));
        EXPECT_EQ(error, ENOSPC);
    }
    EXPECT_EQ(orm::GetFileFaultCalls(orm::kFaultWrite), 3);
    orm::ClearFileFaults();
    EXPECT_EQ(ReadHostFile(path), "first");
    EXPECT_TRUE(orm::ReplaceFileContents(path, "second", 6));
    EXPECT_EQ(ReadHostFile(path), "second");
}

TEST(ReplaceFile, FaultTexts) {
    const struct {
        const char* text;
        bool ok;
        orm::FileFaultStep_e step;
    } cases[] = {
        {"write:3:ENOSPC", true, orm::kFaultWrite},  {"sync:1:EIO", true, orm::kFaultSync},
        {"rename:2:EIO", true, orm::kFaultRename},   {"write:1:ENOSPC:all", true, orm::kFaultWrite},
        {"write:0:EIO", false, orm::kFaultWrite},    {"read:1:EIO", false, orm::kFaultWrite},
        {"sync:1:EPERM", false, orm::kFaultSync},    {"write:1:EIO:some", false, orm::kFaultWrite},
        {"", false, orm::kFaultWrite},
    };
    for (const auto& c : cases) {
        orm::ClearFileFaults();
        EXPECT_EQ(orm::SetFileFaultFromText(c.text), c.ok) << c.text;
        if (!c.ok) continue;
        // The armed step fails on its call; the others pass.
        filetest::TempDir dir;
        int calls = 0, error = 0;
        while (orm::ReplaceFileContents(dir / "f", "x", 1, &error) && ++calls < 5) {
        }
        EXPECT_LT(calls, 5) << c.text;
        EXPECT_EQ(orm::GetFileFaultCalls(c.step), calls + 1) << c.text;
    }
    orm::ClearFileFaults();
}

TEST(ReplaceFile, FilesCommittedTogetherAllChangeOrNone) {
    filetest::TempDir dir;
    const std::string a = dir / "pack.pkd", b = dir / "pack.pki";
    auto write = [&](int v) {
        orm::ReplacingFile_c fa, fb;
        orm::ReplacingFile_c* const pair[2] = {&fa, &fb};
        const std::string text = Version(v);
        return fa.Open(a) && fb.Open(b) && fa.Write(text.data(), text.size()) && fb.Write(text.data(), 7) &&
               orm::CommitTogether(pair, 2);
    };
    wholefile::CheckInProcess(a, write);
    wholefile::CheckInProcess(b, write);
    // The second rename failing puts the first file back.
    ASSERT_TRUE(write(1));
    orm::SetFileFault(orm::kFaultRename, 2, EIO);
    EXPECT_FALSE(write(2));
    orm::ClearFileFaults();
    EXPECT_EQ(ReadHostFile(a), Version(1));
    EXPECT_EQ(ReadHostFile(b), Version(1).substr(0, 7));
    EXPECT_EQ(wholefile::Entries(dir.path()), (std::set<std::string>{"pack.pkd", "pack.pki"}));
}

// The disk file system through the mount manager: a replacing stream renames
// over an existing file (the plain Move refuses to), and only on commit.
TEST(ReplaceFile, DiskReplacingStreams) {
    filetest::TempDir dir;
    const std::string path = dir / "Data.bin";
    WriteHostFile(path, "old content");
    orm::MountManager_c* mounts = orm::GetMountManager();
    ASSERT_NE(mounts, nullptr);
    {
        framework::VirtualFile file;
        ASSERT_TRUE(file.OpenReplace(("/raw/" + path).c_str()));
        EXPECT_EQ(file.Write("new", 1, 3), 3u);
        EXPECT_EQ(ReadHostFile(path), "old content");
        file.Close();  // no commit
    }
    EXPECT_EQ(ReadHostFile(path), "old content");
    // The name is matched ignoring case, as reads are.
    EXPECT_TRUE(framework::VirtualFile::WriteWholeFile(("/raw/" + (dir / "DATA.BIN")).c_str(), "new", 3));
    EXPECT_EQ(ReadHostFile(path), "new");
    EXPECT_EQ(wholefile::Entries(dir.path()), (std::set<std::string>{"Data.bin"}));
    wholefile::CheckInProcess(path, [&](int v) {
        const std::string text = Version(v);
        return mounts->WriteWholeFile(path.c_str(), text.data(), text.size());
    });
}

TEST(ReplaceFile, StoreRecordsAndFiles) {
    filetest::TempDir dir;
    const std::string record = dir / "user.rec";
    wholefile::CheckInProcess(record, [&](int v) {
        return store::WriteRecord(record, store::Record{{"name", "player" + std::to_string(v)}, {"id", "7"}});
    });
    store::Record back;
    ASSERT_TRUE(store::ReadRecord(record, &back));
    EXPECT_EQ(back["name"], "player2");
    const std::string file = dir / "cloud.sav";
    wholefile::CheckInProcess(file, [&](int v) {
        const std::string text = Version(v);
        return store::WriteFileWhole(file, text.data(), text.size());
    });
}

TEST(ReplaceFile, PackTool) {
    filetest::TempDir dir;
    const std::string tool = std::string(TEST_BIN_DIR) + "/packtool";
    const std::string base = dir / "out/game";
    std::filesystem::create_directories(dir / "out");
    auto run = [&](int v, const std::string& fault) {
        WriteHostFile(dir / "in.txt", Version(v));
        const std::string env = fault.empty() ? "" : "MARROW_FILE_FAULT=" + fault + " ";
        return filetest::Shell(env + filetest::Quote(tool) + " " + filetest::Quote(base) + " a.txt=" +
                               filetest::Quote(dir / "in.txt") + " >/dev/null 2>&1") == 0;
    };
    ASSERT_TRUE(run(1, ""));
    std::string data, index;
    for (const auto& e : std::filesystem::directory_iterator(dir / "out")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("game.pkd", 0) == 0) data = e.path().string();
        if (name.rfind("game.pki", 0) == 0) index = e.path().string();
    }
    ASSERT_FALSE(data.empty());
    ASSERT_FALSE(index.empty());
    wholefile::CheckTool(data, run);
    // The index of the first version stays with its data.
    ASSERT_TRUE(run(1, ""));
    const std::string firstData = ReadHostFile(data), firstIndex = ReadHostFile(index);
    EXPECT_FALSE(run(2, "rename:2:EIO"));
    EXPECT_EQ(ReadHostFile(data), firstData);
    EXPECT_EQ(ReadHostFile(index), firstIndex);
}

}  // namespace
