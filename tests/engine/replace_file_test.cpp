// Whole files written whole or not at all: the replace-by-rename write path,
// its fault hook, the disk file system's replacing streams and the writers
// that sit on them here (the store stand-in's records and files, packs).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // The second file's rename failing puts the first file back (the first
    // rename is the one of the note of the change).
    ASSERT_TRUE(write(1));
    orm::SetFileFault(orm::kFaultRename, 3, EIO);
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
    EXPECT_FALSE(run(2, "rename:3:EIO"));  // the index's rename
    EXPECT_EQ(ReadHostFile(data), firstData);
    EXPECT_EQ(ReadHostFile(index), firstIndex);
}

// packtool killed at each step of replacing a pack (the fault hook's KILL is a
// crash at that very call). Killed between its two renames it leaves the new
// data under the old index. A fresh process opening the pack then gets the old
// version whole, and the next write of the pack leaves the new pair and
// nothing else.
TEST(ReplaceFile, PackToolKilledPartWay) {
    filetest::TempDir dir;
    const std::string tool = std::string(TEST_BIN_DIR) + "/packtool";
    std::filesystem::create_directories(dir / "out");
    const std::string base = dir / "out/game";
    const std::string data = base + ".pkdwin", index = base + ".pkiwin";
    auto content = [](int v, const char* name) { return std::string(name) + ": " + Version(v).substr(0, 40 + 70 * v); };
    auto build = [&](const std::string& target, int v, const std::string& fault) {
        WriteHostFile(dir / "a.txt", content(v, "a"));
        WriteHostFile(dir / "b.txt", content(v, "b"));
        const std::string env = fault.empty() ? "" : "MARROW_FILE_FAULT=" + fault + " ";
        return filetest::Shell(env + filetest::Quote(tool) + " " + filetest::Quote(target) + " a.txt=" +
                               filetest::Quote(dir / "a.txt") + " b.txt=" + filetest::Quote(dir / "b.txt") +
                               " >/dev/null 2>&1");
    };
    int extracts = 0;
    std::string log;
    // Extracts a.txt and b.txt into a new folder; empty when that fails.
    auto extract = [&](const std::string& target) -> std::string {
        const std::string out = dir / ("x" + std::to_string(++extracts));
        const int status = filetest::Shell(filetest::Quote(tool) + " -x " + filetest::Quote(target) + " " +
                                           filetest::Quote(out) + " a.txt b.txt > " +
                                           filetest::Quote(dir / "x.log") + " 2>&1");
        log = ReadHostFile(dir / "x.log");
        if (status != 0) return "";
        return wholefile::Contents(out + "/a.txt") + "|" + wholefile::Contents(out + "/b.txt");
    };
    auto version = [&](int v) { return content(v, "a") + "|" + content(v, "b"); };
    ASSERT_EQ(build(dir / "v1", 1, ""), 0);
    ASSERT_EQ(build(dir / "v2", 2, ""), 0);
    const std::string data1 = ReadHostFile(dir / "v1.pkdwin"), index1 = ReadHostFile(dir / "v1.pkiwin");
    const std::string data2 = ReadHostFile(dir / "v2.pkdwin"), index2 = ReadHostFile(dir / "v2.pkiwin");
    const std::set<std::string> pair = {"game.pkdwin", "game.pkiwin"};

    // Rename 1 is the note's, 2 the data file's, 3 the index's.
    for (const char* fault : {"write:1:KILL", "sync:2:KILL", "rename:1:KILL", "rename:2:KILL", "rename:3:KILL"}) {
        SCOPED_TRACE(fault);
        for (const bool openFirst : {true, false}) {
            ASSERT_EQ(build(base, 1, ""), 0);
            EXPECT_NE(build(base, 2, fault), 0);
            if (std::string(fault) == "rename:3:KILL") {
                EXPECT_EQ(ReadHostFile(data), data2);
                EXPECT_EQ(ReadHostFile(index), index1);
            }
            if (openFirst) {
                EXPECT_EQ(extract(base), version(1)) << log;
                EXPECT_EQ(ReadHostFile(data), data1);
                EXPECT_EQ(ReadHostFile(index), index1);
            }
            ASSERT_EQ(build(base, 2, ""), 0);
            EXPECT_EQ(ReadHostFile(data), data2);
            EXPECT_EQ(ReadHostFile(index), index2);
            EXPECT_EQ(wholefile::Entries(dir / "out"), pair);
            EXPECT_EQ(extract(base), version(2)) << log;
        }
    }

    // A pair that was not written together, with nothing to roll back: the
    // reader refuses it rather than extract what the index says.
    std::filesystem::create_directories(dir / "mixed");
    WriteHostFile(dir / "mixed/game.pkdwin", data2);
    WriteHostFile(dir / "mixed/game.pkiwin", index1);
    EXPECT_EQ(extract(dir / "mixed/game"), "");
    EXPECT_NE(log.find("the index and the data file were not written together"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(dir / ("x" + std::to_string(extracts) + "/a.txt")));
    WriteHostFile(dir / "mixed/game.pkdwin", data1);
    EXPECT_EQ(extract(dir / "mixed/game"), version(1)) << log;
}

// The process id of a child that has ended.
int DeadProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<int>(child);
}

// Temporary files of writers that died go at the next write into their folder
// (and when the folder is swept at start-up); those of live processes, and
// files that only look like them, stay.
TEST(ReplaceFile, LeftoversOfDeadWritersGoAtTheNextWrite) {
    filetest::TempDir dir;
    const std::string folder = dir / "saves";
    std::filesystem::create_directories(folder);
    // A writer killed before its rename leaves its temporary file.
    const std::string tool = std::string(TEST_BIN_DIR) + "/packtool";
    WriteHostFile(dir / "in.txt", Version(1));
    EXPECT_NE(filetest::Shell("MARROW_FILE_FAULT=sync:1:KILL " + filetest::Quote(tool) + " " +
                              filetest::Quote(folder + "/game") + " in.txt=" + filetest::Quote(dir / "in.txt") +
                              " >/dev/null 2>&1"),
              0);
    const std::set<std::string> killed = wholefile::Entries(folder);
    EXPECT_EQ(killed.size(), 2u);  // the data file's and the index's
    for (const std::string& name : killed) EXPECT_TRUE(orm::ParseTemporaryName(name.c_str())) << name;

    const std::string dead = std::to_string(DeadProcessId());
    const std::string alive = std::to_string(::getpid());
    const std::set<std::string> gone = {
        ".slot1.bin.~" + dead + "-0.tmp",  // a save helper's
        ".SAVEGAME-" + dead + "-2.tmp",    // the save storage's
        "..~" + dead + "-1.tmp",           // the store stand-in's
        ".pack.pkdwin.~" + dead + "-3.tmp.old",
    };
    const std::set<std::string> stay = {
        ".slot1.bin.~" + alive + "-9.tmp",  // this process's
        ".slot1.bin.~1-0.tmp",              // process 1 lives
        "notes.tmp",
        ".x.~abc-1.tmp",
        "x.~" + dead + "-1.tmp",
        "SAVEGAME-" + dead + "-1.tmp",
        ".x.~" + dead + "-1.tmp.bak",
        "slot1.bin",
    };
    for (const std::string& name : gone) WriteHostFile(folder + "/" + name, "left");
    for (const std::string& name : stay) WriteHostFile(folder + "/" + name, "kept");
    std::filesystem::create_directories(folder + "/.d.~" + dead + "-1.tmp");  // a folder, not a file

    ASSERT_TRUE(orm::ReplaceFileContents(folder + "/slot2.bin", "new", 3));
    std::set<std::string> expected = stay;
    expected.insert("slot2.bin");
    expected.insert(".d.~" + dead + "-1.tmp");
    EXPECT_EQ(wholefile::Entries(folder), expected);
    for (const std::string& name : stay) EXPECT_EQ(ReadHostFile(folder + "/" + name), "kept") << name;

    // The start-up sweep does the same for a folder at once.
    for (const std::string& name : gone) WriteHostFile(folder + "/" + name, "left");
    EXPECT_EQ(orm::RemoveLeftoverTemporaries(folder), static_cast<int>(gone.size()));
    EXPECT_EQ(wholefile::Entries(folder), expected);
    EXPECT_EQ(orm::RemoveLeftoverTemporaries(folder), 0);
}

}  // namespace
