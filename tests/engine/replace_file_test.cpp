// Whole files written whole or not at all: the replace-by-rename write path,
// its fault hook, the disk file system's replacing streams and the writers
// that sit on them here (the store stand-in's records and files, packs).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/std_string.h"
#include "engine/file/file_faults.h"
#include "engine/file/mount_manager.h"
#include "engine/file/pack_file.h"
#include "engine/file/replace_file.h"
#include "engine/file/virtual_file.h"
#include "engine/savedata/save_data_buffer.h"
#include "engine/savedata/save_storage.h"
#include "lib/store/store_folder.h"
#include "tests/common/captured_output.h"
#include "tests/common/program_copy.h"
#include "tests/engine/file_test_util.h"
#include "tests/engine/held_process.h"
#include "tests/engine/whole_file_check.h"

namespace {

using filetest::HeldProcess;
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

std::string OpenPackInEngine(const std::string& folder, bool* loaded = nullptr);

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

    // An entry larger than packtool gathers before a write: the data goes out
    // in several writes, and the stamp is written over its place at the end.
    wholefile::CheckTool(data, [&](int v, const std::string& fault) {
        std::string big;
        while (big.size() < (3u << 19)) big += Version(v + static_cast<int>(big.size() % 7));
        WriteHostFile(dir / "in.txt", big);
        const std::string env = fault.empty() ? "" : "MARROW_FILE_FAULT=" + fault + " ";
        return filetest::Shell(env + filetest::Quote(tool) + " " + filetest::Quote(base) + " a.txt=" +
                               filetest::Quote(dir / "in.txt") + " >/dev/null 2>&1") == 0;
    });
    bool loaded = false;
    EXPECT_EQ(OpenPackInEngine(dir / "out", &loaded), "");
    EXPECT_TRUE(loaded);
}

// packtool killed at each step of replacing a pack (the fault hook's KILL is a
// crash at that very call). Killed between its two renames it leaves the new
// data under the old index. The engine's opening of the pack then gets the old
// version back whole, and the next write of the pack (opened or not) leaves
// the new pair and nothing else.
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
                OpenPackInEngine(dir / "out");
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

const std::string kTool = std::string(TEST_BIN_DIR) + "/packtool";

// What a folder holds: each name with its content, "-> target" for a
// symbolic link, "<folder>" for a folder.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (e.is_symlink())
            out[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_directory())
            out[name] = "<folder>";
        else
            out[name] = ReadHostFile(e.path().string());
    }
    return out;
}

// Builds the pack <folder>/game of one entry a.txt (through the fault hook
// when fault is given); the shell's status.
int BuildPack(const std::string& folder, const std::string& text, const std::string& fault = "") {
    const std::string input = folder + ".in";
    WriteHostFile(input, text);
    const std::string env = fault.empty() ? "" : "MARROW_FILE_FAULT=" + fault + " ";
    return filetest::Shell(env + filetest::Quote(kTool) + " " + filetest::Quote(folder + "/game") +
                           " a.txt=" + filetest::Quote(input) + " >/dev/null 2>&1");
}

// The names a step adds to the folder.
std::set<std::string> NewEntries(const std::string& folder, const std::function<void()>& step) {
    const std::set<std::string> before = wholefile::Entries(folder);
    step();
    std::set<std::string> added;
    for (const std::string& name : wholefile::Entries(folder))
        if (!before.count(name)) added.insert(name);
    return added;
}

// The temporary file a writer leaves in the folder of target when it dies
// before its commit: made by a child process that ends without dropping it.
// (The child clears the folder's leftovers first unless this process has.)
std::string DeadWritersTemporary(const std::string& target, const char* prefix = nullptr) {
    const std::set<std::string> left = NewEntries(wholefile::FolderOf(target), [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            orm::ReplacingFile_c file;
            ::_exit(file.Open(target, prefix) && file.Write("left", 4) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(status, 0);
    });
    EXPECT_EQ(left.size(), 1u) << target;
    return left.empty() ? "" : *left.begin();
}

// The identity a note of this engine records for a file.
std::string IdentityText(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + ":" + std::to_string(st.st_mtim.tv_nsec);
}

// A file's identity in a note reads back whole at every number's full width
// (file systems with 64-bit inode numbers give 20 digits), and nothing past a
// number's range or its form reads at all.
TEST(ReplaceFile, FileIdentitiesReadBackAtFullWidth) {
    const orm::FileId_s widest{UINT64_MAX, UINT64_MAX, INT64_MAX, INT64_MAX, 999999999};
    orm::FileId_s back;
    ASSERT_TRUE(orm::ParseFileId(orm::FormatFileId(widest), &back)) << orm::FormatFileId(widest);
    EXPECT_EQ(back, widest);
    const orm::FileId_s small{1, 2, 0, 0, 0};
    ASSERT_TRUE(orm::ParseFileId(orm::FormatFileId(small), &back));
    EXPECT_EQ(back, small);
    for (const char* text : {"18446744073709551616:1:1:1:1", "1:118446744073709551615:1:1:1", "1:1:9223372036854775808:1:1",
                             "1:1:1:1:1000000000", "1:1:1:1", "1:1:1:1:1:1", "1::1:1:1", "1:1:-1:1:1", "1:1:1:1:1 "}) {
        EXPECT_FALSE(orm::ParseFileId(text, &back)) << text;
    }
}

// The one note of a change in the folder ("" when there is none, or more).
std::string NoteIn(const std::string& folder) {
    std::string note;
    for (const std::string& name : wholefile::Entries(folder)) {
        if (name.size() < 8 || name.compare(name.size() - 8, 8, ".~commit") != 0) continue;
        if (!note.empty()) return "";
        note = name;
    }
    return note;
}

// The engine's own opening of the pack <folder>/game, as at start-up: what it
// says on standard error; *loaded tells whether the pack answers files.
std::string OpenPackInEngine(const std::string& folder, bool* loaded) {
    capturedoutput::CaptureStderr();
    auto* pack = new orm::PackFile_c((folder + "/game").c_str());
    if (loaded) *loaded = pack->IsLoaded();
    pack->AddRef();
    pack->Release();
    return capturedoutput::GetCapturedStderr();
}

// packtool with these arguments (already quoted), after prefix (a command
// that runs it); its status, and what it said on standard error in *said.
int RunPackTool(const std::string& arguments, std::string* said, const std::string& fault = "",
                const std::string& prefix = "") {
    filetest::TempDir logs;
    const std::string env = fault.empty() ? "" : "MARROW_FILE_FAULT=" + fault + " ";
    const int status = filetest::Shell(env + prefix + filetest::Quote(kTool) + " " + arguments + " >/dev/null 2>" +
                                       filetest::Quote(logs / "err"));
    if (said) *said = ReadHostFile(logs / "err");
    return status;
}

// The entry a.txt of the pack <folder>/game, extracted; "" when it cannot be.
std::string ExtractA(const std::string& folder) {
    filetest::TempDir out;
    if (RunPackTool("-x " + filetest::Quote(folder + "/game") + " " + filetest::Quote(out / "x") + " a.txt", nullptr) != 0)
        return "";
    return ReadHostFile(out / "x/a.txt");
}

// Lines of text that hold what.
int LinesWith(const std::string& text, const std::string& what) {
    std::istringstream in(text);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(what) != std::string::npos) ++lines;
    return lines;
}

// Notes of a change found beside a pack, over a small fixture folder (the
// pack, a file of the user's, another save). For each note:
// - a listing (packtool -l) changes nothing and says the note in one line;
// - a save into the folder changes nothing but its own file;
// - the engine's opening of the pack rolls back only a dead writer's change
//   of that very pack, saying each file it puts back or removes, and leaves
//   any other note as it is, with a line naming it and why;
// - a write of the pack goes on past a note that cannot be about it, and
//   stops at one of this user's that may hold the pack's old content, saying
//   why and what to do.
TEST(ReplaceFile, NotesOverAFixtureFolder) {
    const std::string dead = std::to_string(DeadProcessId());
    const std::string legacy = ".game.pkdwin.~commit";
    const char* const kNotItsFiles =
        "it names victim.txt, which is not one of the files this process opens or writes (game.pkdwin and "
        "game.pkiwin). What to do: if no program of yours wrote it, delete the note";
    // A note as an earlier build wrote it: its writer's process id, then each
    // file's target, temporary and kept old file.
    const std::string oldNote = "marrow-commit 1/" + dead + "/2/game.pkdwin/.game.pkdwin.~" + dead +
                                "-1.tmp//victim.txt/.victim.txt.~" + dead + "-2.tmp/";
    const std::string keptVictim = ".victim.txt.~" + dead + "-2.tmp.old";
    const std::string oldNoteKeptVictim = oldNote + keptVictim;
    // A writer of the pack killed before its index's rename leaves a real note.
    auto killedWriter = [](const std::string& f) { EXPECT_NE(BuildPack(f, "version two", "rename:3:KILL"), 0); };
    // A note of this build recording the user's file, with its very identity,
    // as a new file that had no old one.
    auto noteOfVictim = [](const std::string& f) {
        const std::string t1 = DeadWritersTemporary(f + "/game.pkdwin");
        const std::string t2 = DeadWritersTemporary(f + "/victim.txt");
        std::filesystem::remove(f + "/" + t1);
        std::filesystem::remove(f + "/" + t2);
        return "marrow-commit 2/2/game.pkdwin/" + t1 + "/" + IdentityText(f + "/game.pkdwin") + "/-/victim.txt/" + t2 +
               "/" + IdentityText(f + "/victim.txt") + "/-";
    };
    const struct {
        const char* what;
        bool asRoot;
        std::function<void(const std::string&)> plant;
        bool rolledBack;     // the engine's opening of the pack puts its old pair back
        bool writeStops;     // a write of the pack stops at it
        const char* opened;  // what the opening says of it
    } cases[] = {
        {"a dead writer's note of this pack", false, killedWriter, true, false, "put back game.pkdwin"},
        {"a note of this build recording the user's file with its exact identity", false,
         [&](const std::string& f) { WriteHostFile(f + "/" + legacy, noteOfVictim(f)); }, false, true,
         kNotItsFiles},
        {"an earlier build's note naming files it never wrote", false,
         [&](const std::string& f) { WriteHostFile(f + "/" + legacy, oldNote); }, false, false, "is stale"},
        {"an earlier build's note naming a planted kept old file", false,
         [&](const std::string& f) {
             WriteHostFile(f + "/" + legacy, oldNoteKeptVictim);
             WriteHostFile(f + "/" + keptVictim, "planted");
         },
         false, true, kNotItsFiles},
        {"an earlier build's note naming a link as its kept old file", false,
         [&](const std::string& f) {
             WriteHostFile(f + "/" + legacy, oldNoteKeptVictim);
             std::filesystem::create_symlink("other.sav", f + "/" + keptVictim);
         },
         false, true, kNotItsFiles},
        {"another user's note", true,
         [&](const std::string& f) {
             WriteHostFile(f + "/" + legacy, oldNote);
             ASSERT_EQ(::chown((f + "/" + legacy).c_str(), 12345, 12345), 0);
         },
         false, false, "it belongs to user 12345"},
        {"another user's note of this build naming this user's files", true,
         [&](const std::string& f) {
             WriteHostFile(f + "/" + legacy, noteOfVictim(f));
             ASSERT_EQ(::chown((f + "/" + legacy).c_str(), 12345, 12345), 0);
         },
         false, false, "it belongs to user 12345"},
        {"a dead writer's note, its pair since written over by hand", false,
         [&](const std::string& f) {
             killedWriter(f);
             WriteHostFile(f + "/game.pkdwin", "the user's own data file, longer than any pack here");
             WriteHostFile(f + "/game.pkiwin", "the user's own index file");
         },
         false, true, "game.pkdwin was replaced or removed since"},
        {"a dead writer's note with a second name", false,
         [&](const std::string& f) {
             killedWriter(f);
             std::filesystem::create_hard_link(f + "/" + NoteIn(f), f + "/note-copy");
         },
         false, false, "it has other names"},
        {"a note that is a symbolic link", false,
         [&](const std::string& f) { std::filesystem::create_symlink("victim.txt", f + "/" + legacy); }, false, false,
         "it is a symbolic link"},
        {"a file at a note's name that is no note", false,
         [&](const std::string& f) { WriteHostFile(f + "/" + legacy, "marrow-commit 2/1/game.pkdwin"); }, false, false,
         "it is not a note of a change this engine wrote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asRoot && ::geteuid() != 0) {
            std::printf("skipped (needs root to give a file to another user): %s\n", c.what);
            continue;
        }
        filetest::TempDir dir;
        const std::string folder = dir / "f";
        std::filesystem::create_directories(folder);
        ASSERT_EQ(BuildPack(folder, "version one"), 0);
        WriteHostFile(folder + "/victim.txt", "mine");
        WriteHostFile(folder + "/other.sav", "another save");
        std::map<std::string, std::string> original = Snapshot(folder);
        c.plant(folder);
        const std::string note = NoteIn(folder);
        ASSERT_FALSE(note.empty());
        const std::string named = folder + "/" + note;
        std::map<std::string, std::string> expected = Snapshot(folder);

        // A listing changes nothing and says the note in one line.
        std::string said;
        RunPackTool("-l " + filetest::Quote(folder + "/game"), &said);
        EXPECT_EQ(Snapshot(folder), expected);
        EXPECT_EQ(LinesWith(said, named), 1) << said;

        // The engine's opening of the pack.
        bool loaded = false;
        said = OpenPackInEngine(folder, &loaded);
        EXPECT_NE(said.find(c.opened), std::string::npos) << said;
        if (c.rolledBack) {
            // A line for each file put back or removed: the data file, the new
            // one taken out, the index's temporary and second name, the note.
            EXPECT_EQ(LinesWith(said, "Roll-back of the interrupted change noted in " + named + ": "), 5) << said;
            EXPECT_EQ(Snapshot(folder), original);
            EXPECT_TRUE(loaded);
            EXPECT_EQ(ExtractA(folder), "version one");
            expected = original;
        } else {
            EXPECT_EQ(Snapshot(folder), expected);
            EXPECT_NE(said.find(named), std::string::npos) << said;
        }

        // A save into the folder changes nothing but its own file.
        EXPECT_TRUE(orm::ReplaceFileContents(folder + "/mine.sav", "saved", 5));
        expected["mine.sav"] = "saved";
        EXPECT_EQ(Snapshot(folder), expected);

        // A write of the pack.
        const std::map<std::string, std::string> beforeWrite = Snapshot(folder);
        WriteHostFile(dir / "in3.txt", "version three");
        const int status = RunPackTool(filetest::Quote(folder + "/game") + " a.txt=" + filetest::Quote(dir / "in3.txt"), &said);
        if (c.writeStops) {
            EXPECT_NE(status, 0);
            EXPECT_EQ(Snapshot(folder), beforeWrite);
            EXPECT_NE(said.find("packtool: cannot write " + folder + "/game: Note of an interrupted change " + named),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("What to do: "), std::string::npos) << said;
        } else {
            EXPECT_EQ(status, 0) << said;
            EXPECT_EQ(ExtractA(folder), "version three");
            if (!c.rolledBack) {
                EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(named))) << said;
            }
        }
    }
}

// Leftovers of writers that died go at the next write into their folder (and
// when the folder is swept at start-up); a file stays unless it is certainly
// one: files whose names only look like the engine's, links, folders, files
// of other users, and the temporaries of writers at work, whatever their
// process ids.
TEST(ReplaceFile, OnlyCertainLeftoversAreCleared) {
    filetest::TempDir dir;
    const std::string folder = dir / "saves";
    std::filesystem::create_directories(folder);
    orm::RemoveLeftoverTemporaries(folder);  // this process's first sweep there, before the fixture
    WriteHostFile(folder + "/slot1.bin", "kept");

    // Writers killed before their rename: packtool (its data file's and its
    // index's temporaries), and one with each prefix of the engine's writers.
    WriteHostFile(dir / "in.txt", Version(1));
    std::set<std::string> gone = NewEntries(folder, [&] {
        EXPECT_NE(filetest::Shell("MARROW_FILE_FAULT=sync:1:KILL " + filetest::Quote(kTool) + " " +
                                  filetest::Quote(folder + "/game") + " in.txt=" + filetest::Quote(dir / "in.txt") +
                                  " >/dev/null 2>&1"),
                  0);
    });
    EXPECT_EQ(gone.size(), 2u);
    gone.insert(DeadWritersTemporary(folder + "/slot1.bin"));                                      // a save helper's
    gone.insert(DeadWritersTemporary(folder + "/MARROWBRIGHTSAVEGAME", orm::kSaveTemporaryPrefix));  // the save storage's
    gone.insert(DeadWritersTemporary(folder + "/record", "..~"));                                  // the store stand-in's
    const std::string kept = DeadWritersTemporary(folder + "/pack.pkdwin") + ".old";  // an old file a commit kept
    std::filesystem::rename(folder + "/" + kept.substr(0, kept.size() - 4), folder + "/" + kept);
    gone.insert(kept);
    for (const std::string& name : gone) EXPECT_TRUE(orm::IsTemporaryName(name.c_str())) << name;

    // Names that only look like the engine's, some with the process id of a
    // process that has ended, some with a token that does not check.
    const std::string dead = std::to_string(DeadProcessId());
    std::string badCheck = DeadWritersTemporary(folder + "/slot1.bin");
    std::filesystem::remove(folder + "/" + badCheck);
    badCheck[badCheck.size() - 5] = badCheck[badCheck.size() - 5] == '0' ? '1' : '0';
    std::set<std::string> stay = {
        "slot1.bin", ".report.~2023-12.tmp", ".x.~2024-1.tmp.old", ".SAVEGAME-2024-5.tmp", "..~2023-1.tmp",
        ".slot1.bin.~" + dead + "-0.tmp", ".SAVEGAME-" + dead + "-2.tmp", ".pack.pkdwin.~" + dead + "-3.tmp.old",
        "notes.tmp", ".x.~0123456789ABCDEF0123456789ABCDEF.tmp", badCheck,
    };
    for (const std::string& name : stay)
        if (name != "slot1.bin") WriteHostFile(folder + "/" + name, "kept");
    // Names of the engine's own form on what no writer of the engine leaves.
    auto atRealName = [&](const std::function<void(const std::string&)>& make) {
        const std::string name = DeadWritersTemporary(folder + "/slot1.bin");
        std::filesystem::remove(folder + "/" + name);
        make(folder + "/" + name);
        stay.insert(name);
    };
    atRealName([](const std::string& path) { std::filesystem::create_symlink("slot1.bin", path); });
    atRealName([&](const std::string& path) { std::filesystem::create_hard_link(folder + "/slot1.bin", path); });
    atRealName([](const std::string& path) { std::filesystem::create_directories(path); });
    if (::geteuid() == 0)
        atRealName([](const std::string& path) {
            WriteHostFile(path, "another user's");
            ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
        });

    // A writer at work in another process, and one in this process.
    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    pid_t writer = -1;
    const std::set<std::string> atWork = NewEntries(folder, [&] {
        writer = ::fork();
        if (writer == 0) {
            ::close(hold[1]);
            orm::ReplacingFile_c file;
            const bool open = file.Open(folder + "/slot3.bin") && file.Write("half", 4);
            char c = 0;
            if (::write(ready[1], "r", 1) != 1 || ::read(hold[0], &c, 1) < 0) ::_exit(2);
            ::_exit(open ? 0 : 1);  // ends without dropping its temporary
        }
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
    });
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(hold[0]);
    orm::ReplacingFile_c own;
    const std::set<std::string> ownAtWork = NewEntries(folder, [&] { ASSERT_TRUE(own.Open(folder + "/slot4.bin")); });
    ASSERT_EQ(atWork.size(), 1u);
    ASSERT_EQ(ownAtWork.size(), 1u);

    // The next write into the folder (of another process: this one has
    // swept it).
    ASSERT_EQ(BuildPack(folder, "a pack"), 0);
    std::set<std::string> expected = stay;
    expected.insert({"game.pkdwin", "game.pkiwin", *atWork.begin(), *ownAtWork.begin()});
    EXPECT_EQ(wholefile::Entries(folder), expected);
    for (const char* name : {".report.~2023-12.tmp", ".SAVEGAME-2024-5.tmp"})
        EXPECT_EQ(ReadHostFile(folder + "/" + name), "kept") << name;

    // The start-up sweep does the same for a folder at once: the writer that
    // has ended meanwhile has left a leftover.
    ::close(hold[1]);
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(orm::RemoveLeftoverTemporaries(folder), 1);
    own.Abandon();
    expected.erase(*atWork.begin());
    expected.erase(*ownAtWork.begin());
    EXPECT_EQ(wholefile::Entries(folder), expected);
    EXPECT_EQ(orm::RemoveLeftoverTemporaries(folder), 0);
}

// A writer at work is never rolled back, however its process looks from here:
// packtool is held just before its index's rename while the pack is opened
// and the folder written to; continued, it reports success and the pack holds
// what it wrote. Also with the writer in a pid namespace of its own, where its
// process id is that of a process that has ended outside.
TEST(ReplaceFile, AWriterAtWorkIsNotRolledBack) {
    for (const bool ownNamespace : {false, true}) {
        SCOPED_TRACE(ownNamespace ? "in a pid namespace of its own" : "in this pid namespace");
        filetest::TempDir dir;
        const std::string folder = dir / "out";
        std::filesystem::create_directories(folder);
        ASSERT_EQ(BuildPack(folder, "version one"), 0);
        WriteHostFile(dir / "in.txt", "version two");
        std::string command = "MARROW_FILE_FAULT=rename:3:STOP " + filetest::Quote(kTool) + " " +
                              filetest::Quote(folder + "/game") + " a.txt=" + filetest::Quote(dir / "in.txt") +
                              " >" + filetest::Quote(dir / "writer.out") + "; exit $?";
        if (ownNamespace) {
            const std::string unshare = "unshare -U -r -p -f --mount-proc sh -c ";
            if (filetest::Shell(unshare + "'echo 300 > /proc/sys/kernel/ns_last_pid' >/dev/null 2>&1") != 0)
                GTEST_SKIP() << "no pid namespace can be made here";
            // The writer's id there is that of a process that ended here.
            command = unshare + filetest::Quote("echo " + std::to_string(DeadProcessId() - 1) +
                                                " > /proc/sys/kernel/ns_last_pid && " + command);
        }
        HeldProcess writer;
        ASSERT_TRUE(writer.Start(command)) << writer.Said();

        // Held: the data file is new, the index old, the note there.
        const std::map<std::string, std::string> held = Snapshot(folder);
        filetest::Shell(filetest::Quote(kTool) + " -l " + filetest::Quote(folder + "/game") + " >/dev/null 2>&1");
        OpenPackInEngine(folder);
        ASSERT_TRUE(orm::ReplaceFileContents(folder + "/other.bin", "x", 1));
        std::map<std::string, std::string> now = Snapshot(folder);
        now.erase("other.bin");
        EXPECT_EQ(now, held);

        const int status = writer.Continue();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << writer.Said();
        EXPECT_NE(ReadHostFile(dir / "writer.out").find("1 entries"), std::string::npos);
        EXPECT_EQ(wholefile::Entries(folder), (std::set<std::string>{"game.pkdwin", "game.pkiwin", "other.bin"}));
        ASSERT_EQ(filetest::Shell(filetest::Quote(kTool) + " -x " + filetest::Quote(folder + "/game") + " " +
                                  filetest::Quote(dir / "x") + " a.txt >/dev/null 2>&1"),
                  0);
        EXPECT_EQ(ReadHostFile(dir / "x/a.txt"), "version two");
    }
}

// A roll-back takes a name over only in one step that cannot replace what it
// did not check: a pack write rolling back a dead writer's change is held
// just before its first rename (the fault hook's STOP) while the user renames
// a file of their own onto the pack's data file. The user's file stays under
// that name, the pack's old content stays kept beside it, and the write stops,
// saying why.
TEST(ReplaceFile, ARollBackTakesNoNameItDidNotCheck) {
    filetest::TempDir dir;
    const std::string folder = dir / "out";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(BuildPack(folder, "version one"), 0);
    const std::string oldData = ReadHostFile(folder + "/game.pkdwin");
    ASSERT_NE(BuildPack(folder, "version two", "rename:3:KILL"), 0);
    WriteHostFile(dir / "in.txt", "version three");
    WriteHostFile(dir / "mine", "the user's own file");
    HeldProcess writer;
    ASSERT_TRUE(writer.Start("MARROW_FILE_FAULT=rename:1:STOP " + filetest::Quote(kTool) + " " +
                             filetest::Quote(folder + "/game") + " a.txt=" + filetest::Quote(dir / "in.txt")))
        << writer.Said();
    ASSERT_EQ(::rename((dir / "mine").c_str(), (folder + "/game.pkdwin").c_str()), 0);
    const int status = writer.Continue();
    EXPECT_EQ(ReadHostFile(folder + "/game.pkdwin"), "the user's own file");
    bool oldKept = false;
    for (const auto& entry : Snapshot(folder)) oldKept = oldKept || entry.second == oldData;
    EXPECT_TRUE(oldKept);
    EXPECT_NE(status, 0);
    EXPECT_NE(writer.Said().find("game.pkdwin was replaced while the roll-back ran"), std::string::npos) << writer.Said();
}

// A whole file written through a symbolic link replaces the file the link
// names (through a chain of links; its temporary in that file's folder), and
// the link stays; a link that names no file yet makes that file. So for the
// plain write path, the save storage's and the disk file system's, and for a
// pack whose two files are links. A loop of links, and another user's link in
// a shared folder, are refused and nothing is written.
TEST(ReplaceFile, WritesGoThroughSymbolicLinks) {
    filetest::TempDir dir;
    const std::string saves = dir / "saves", synced = dir / "synced";
    std::filesystem::create_directories(saves);
    std::filesystem::create_directories(synced);
    std::filesystem::create_symlink("../synced/real.bin", saves + "/slot.bin");
    std::filesystem::create_symlink(saves + "/slot.bin", saves + "/chain.bin");
    std::filesystem::create_symlink("../synced/later.bin", saves + "/new.bin");
    std::filesystem::create_symlink("loop.bin", saves + "/loop.bin");
    const std::map<std::string, std::string> links = Snapshot(saves);
    const struct {
        const char* what;
        std::function<bool(const std::string&, const std::string&)> write;
    } writers[] = {
        {"the write path", [](const std::string& path,
                              const std::string& bytes) { return orm::ReplaceFileContents(path, bytes.data(), bytes.size()); }},
        {"the save storage",
         [](const std::string& path, const std::string& bytes) {
             return orm::ReplaceFileContents(path, bytes.data(), bytes.size(), nullptr, orm::kSaveTemporaryPrefix);
         }},
        {"the disk file system",
         [](const std::string& path, const std::string& bytes) {
             return orm::GetMountManager()->WriteWholeFile(path.c_str(), bytes.data(), bytes.size());
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        WriteHostFile(synced + "/real.bin", "old save");
        EXPECT_TRUE(w.write(saves + "/slot.bin", "through a link"));
        EXPECT_EQ(ReadHostFile(synced + "/real.bin"), "through a link");
        EXPECT_TRUE(w.write(saves + "/chain.bin", "through a chain"));
        EXPECT_EQ(ReadHostFile(synced + "/real.bin"), "through a chain");
        EXPECT_TRUE(w.write(saves + "/new.bin", "a new file"));
        EXPECT_EQ(ReadHostFile(synced + "/later.bin"), "a new file");
        EXPECT_FALSE(w.write(saves + "/loop.bin", "nowhere"));
        EXPECT_EQ(Snapshot(saves), links);
        EXPECT_EQ(wholefile::Entries(synced), (std::set<std::string>{"real.bin", "later.bin"}));
        std::filesystem::remove(synced + "/later.bin");
    }

    // A pack whose data file and index are links into another folder.
    const std::string real = dir / "real", out = dir / "out";
    std::filesystem::create_directories(real);
    std::filesystem::create_directories(out);
    ASSERT_EQ(BuildPack(real, "version one"), 0);
    std::filesystem::create_symlink("../real/game.pkdwin", out + "/game.pkdwin");
    std::filesystem::create_symlink("../real/game.pkiwin", out + "/game.pkiwin");
    ASSERT_EQ(BuildPack(out, "version two"), 0);
    EXPECT_EQ(Snapshot(out), (std::map<std::string, std::string>{{"game.pkdwin", "-> ../real/game.pkdwin"},
                                                                  {"game.pkiwin", "-> ../real/game.pkiwin"}}));
    EXPECT_EQ(wholefile::Entries(real), (std::set<std::string>{"game.pkdwin", "game.pkiwin"}));
    EXPECT_EQ(ExtractA(real), "version two");

    // Another user's link in a folder shared by all is not followed (the
    // kernel's own rule there).
    if (::geteuid() != 0) {
        std::printf("skipped (needs root to give a link to another user): a shared folder\n");
        return;
    }
    const std::string shared = dir / "shared";
    std::filesystem::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    std::filesystem::create_symlink(synced + "/real.bin", shared + "/slot.bin");
    ASSERT_EQ(::lchown((shared + "/slot.bin").c_str(), 12345, 12345), 0);
    WriteHostFile(synced + "/real.bin", "old save");
    int error = 0;
    EXPECT_FALSE(orm::ReplaceFileContents(shared + "/slot.bin", "x", 1, &error));
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(ReadHostFile(synced + "/real.bin"), "old save");
    EXPECT_EQ(Snapshot(shared), (std::map<std::string, std::string>{{"slot.bin", "-> " + synced + "/real.bin"}}));
    // So for such a link as a folder of the path, whether the kernel applies
    // its rule or not.
    std::filesystem::create_symlink(synced, shared + "/folder");
    ASSERT_EQ(::lchown((shared + "/folder").c_str(), 12345, 12345), 0);
    std::filesystem::create_symlink(shared + "/folder", dir / "mine");
    for (const std::string& path : {shared + "/folder/real.bin", dir / "mine/real.bin", shared + "/folder/../synced/real.bin"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(orm::ReplaceFileContents(path, "x", 1, &error));
        EXPECT_EQ(error, EACCES);
        EXPECT_EQ(ReadHostFile(synced + "/real.bin"), "old save");
    }
    EXPECT_EQ(wholefile::Entries(synced), (std::set<std::string>{"real.bin"}));
}

// In a folder shared with another user, that user's file at a note's name
// stops nothing: the pack's owner writes the pack, the file stays, and it is
// said once. Notes and temporaries are readable by their owner alone, so the
// other user cannot lock a dead writer's note to make it look alive: the
// engine's opening of the pack rolls the change back all the same.
TEST(ReplaceFile, AnotherUsersNoteOrLockStopsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const uid_t other = 65534;
    filetest::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string shared = dir / "shared";
    std::filesystem::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(BuildPack(shared, "version one"), 0);
    const std::string theirs = shared + "/.game.pkdwin.~commit";
    WriteHostFile(theirs, "theirs");
    ASSERT_EQ(::chown(theirs.c_str(), other, other), 0);
    WriteHostFile(dir / "in.txt", "version two");
    std::string said;
    EXPECT_EQ(RunPackTool(filetest::Quote(shared + "/game") + " a.txt=" + filetest::Quote(dir / "in.txt"), &said), 0)
        << said;
    EXPECT_EQ(ExtractA(shared), "version two");
    EXPECT_EQ(ReadHostFile(theirs), "theirs");
    EXPECT_EQ(LinesWith(said, "belongs to user " + std::to_string(other)), 1) << said;

    // A dead writer's note is its owner's alone, and so is a temporary while
    // it is written (once complete it takes its final mode, just before its
    // rename).
    auto privateMode = [](const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) == 0;
    };
    std::filesystem::create_directories(dir / "cut");
    ASSERT_NE(BuildPack(dir / "cut", "version three", "write:2:KILL"), 0);
    int temporaries = 0;
    for (const std::string& name : wholefile::Entries(dir / "cut")) {
        if (!orm::IsTemporaryName(name.c_str())) continue;
        EXPECT_TRUE(privateMode(dir / "cut/" + name)) << name;
        ++temporaries;
    }
    EXPECT_EQ(temporaries, 2);
    ASSERT_NE(BuildPack(shared, "version three", "rename:3:KILL"), 0);
    std::string note;
    for (const std::string& name : wholefile::Entries(shared))
        if (name != ".game.pkdwin.~commit" && name.size() > 8 && name.substr(name.size() - 8) == ".~commit")
            note = shared + "/" + name;
    ASSERT_FALSE(note.empty());
    EXPECT_TRUE(privateMode(note));

    // The other user tries to take a shared lock on it and keep it.
    int answer[2], hold[2];
    ASSERT_EQ(::pipe(answer), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t locker = ::fork();
    if (locker == 0) {
        ::close(answer[0]);
        ::close(hold[1]);
        if (::setgid(other) != 0 || ::setuid(other) != 0) ::_exit(2);
        const int fd = ::open(note.c_str(), O_RDONLY);
        const char said = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? 'L' : 'R';
        if (::write(answer[1], &said, 1) != 1) ::_exit(3);
        char c;
        while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(answer[1]);
    ::close(hold[0]);
    char got = 0;
    EXPECT_EQ(::read(answer[0], &got, 1), 1);
    EXPECT_EQ(got, 'R');
    bool loaded = false;
    said = OpenPackInEngine(shared, &loaded);
    EXPECT_TRUE(loaded) << said;
    EXPECT_EQ(ExtractA(shared), "version two");
    EXPECT_FALSE(std::filesystem::exists(note));
    ::close(hold[1]);
    ::close(answer[0]);
    int status = 0;
    ::waitpid(locker, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Notes an earlier build wrote ("marrow-commit 1/<writer>/<count>", then each
// file's target, temporary and kept old file; temporaries named
// ".<target>.~<writer>-<count>.tmp"), over the states its pack writes left.
// Where the names and the files' contents show the change beyond doubt (its
// writer gone, both old files kept under their old names, both new ones
// whole, each pair written together), the engine's opening of the pack puts
// the old pair back; otherwise the note stays, the line says what to do, and
// a write of the pack stops at it until that is done. A note with nothing of
// its change left is stale and stops nothing.
TEST(ReplaceFile, NotesOfAnEarlierBuild) {
    filetest::TempDir dir;
    for (const char* v : {"v1", "v2"}) std::filesystem::create_directories(dir / v);
    ASSERT_EQ(BuildPack(dir / "v1", "version one"), 0);
    ASSERT_EQ(BuildPack(dir / "v2", "version two"), 0);
    const std::string data1 = ReadHostFile(dir / "v1/game.pkdwin"), index1 = ReadHostFile(dir / "v1/game.pkiwin");
    const std::string data2 = ReadHostFile(dir / "v2/game.pkdwin"), index2 = ReadHostFile(dir / "v2/game.pkiwin");
    enum State_e { kBeforeRenames, kTorn, kBothRenamed, kNothingLeft };
    const struct {
        const char* what;
        State_e state;
        bool liveWriter;
        std::function<void(const std::string& folder, const std::string& writer)> after;
        const char* opened;  // what the opening says ("" for a roll-back)
        const char* advice;  // what it says to do, done before the next write
    } cases[] = {
        {"killed before its first rename", kBeforeRenames, false, nullptr, "", ""},
        {"torn between its two renames", kTorn, false, nullptr, "", ""},
        {"killed before removing its note", kBothRenamed, false, nullptr, "", ""},
        {"torn, its writer's id now a live process's", kTorn, true, nullptr, "may still be at work",
         "to go back to the old files, rename .game.pkdwin.~W-0.tmp.old to game.pkdwin, then delete "
         ".game.pkiwin.~W-1.tmp, .game.pkiwin.~W-1.tmp.old and the note"},
        {"torn, its new index cut short", kTorn,
         false, [&](const std::string& f, const std::string& w) {
             WriteHostFile(f + "/.game.pkiwin.~" + w + "-1.tmp", index2.substr(0, index2.size() - 4));
         },
         "do not hold the old set and the new one each whole",
         "to go back to the old files, rename .game.pkdwin.~W-0.tmp.old to game.pkdwin, then delete "
         ".game.pkiwin.~W-1.tmp, .game.pkiwin.~W-1.tmp.old and the note"},
        {"torn, the old data since put back by hand", kTorn, false,
         [&](const std::string& f, const std::string& w) {
             std::filesystem::rename(f + "/.game.pkdwin.~" + w + "-0.tmp.old", f + "/game.pkdwin");
         },
         "is no longer kept as", "to keep the files as they are now, delete .game.pkiwin.~W-1.tmp, .game.pkiwin.~W-1.tmp.old and the note"},
        {"nothing of its change left", kNothingLeft, false, nullptr, "is stale", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        filetest::TempDir fixture;
        const std::string f = fixture / "f";
        std::filesystem::create_directories(f);
        const std::string w = std::to_string(c.liveWriter ? ::getpid() : DeadProcessId());
        const std::string t1 = ".game.pkdwin.~" + w + "-0.tmp", t2 = ".game.pkiwin.~" + w + "-1.tmp";
        const std::string note = ".game.pkdwin.~commit";
        WriteHostFile(f + "/" + note, "marrow-commit 1/" + w + "/2/game.pkdwin/" + t1 + "/" + t1 + ".old/game.pkiwin/" +
                                          t2 + "/" + t2 + ".old");
        // What its steps left: old files kept by second names, the note, then
        // each temporary renamed over its target.
        WriteHostFile(f + "/game.pkdwin", c.state == kNothingLeft ? data2 : data1);
        WriteHostFile(f + "/game.pkiwin", c.state == kNothingLeft ? index2 : index1);
        if (c.state != kNothingLeft) {
            std::filesystem::create_hard_link(f + "/game.pkdwin", f + "/" + t1 + ".old");
            std::filesystem::create_hard_link(f + "/game.pkiwin", f + "/" + t2 + ".old");
            WriteHostFile(f + "/" + t1, data2);
            WriteHostFile(f + "/" + t2, index2);
        }
        if (c.state == kTorn || c.state == kBothRenamed) std::filesystem::rename(f + "/" + t1, f + "/game.pkdwin");
        if (c.state == kBothRenamed) std::filesystem::rename(f + "/" + t2, f + "/game.pkiwin");
        if (c.after) c.after(f, w);
        const std::map<std::string, std::string> left = Snapshot(f);

        bool loaded = false;
        std::string said = OpenPackInEngine(f, &loaded);
        if (std::string(c.opened).empty()) {
            EXPECT_EQ(Snapshot(f), (std::map<std::string, std::string>{{"game.pkdwin", data1}, {"game.pkiwin", index1}}));
            EXPECT_TRUE(loaded);
            EXPECT_NE(said.find("Roll-back of the interrupted change noted in " + f + "/" + note), std::string::npos)
                << said;
        } else {
            EXPECT_EQ(Snapshot(f), left);
            EXPECT_NE(said.find(f + "/" + note), std::string::npos) << said;
            EXPECT_NE(said.find(c.opened), std::string::npos) << said;
        }
        std::string advice = c.advice;
        for (size_t at; (at = advice.find("~W-")) != std::string::npos;) advice.replace(at + 1, 1, w);
        EXPECT_NE(said.find(advice), std::string::npos) << said;

        // A write of the pack stops at a note that is still followed, saying
        // the same; done as it says, the write goes on.
        WriteHostFile(fixture / "in3.txt", "version three");
        const std::string write = filetest::Quote(f + "/game") + " a.txt=" + filetest::Quote(fixture / "in3.txt");
        if (!advice.empty()) {
            EXPECT_NE(RunPackTool(write, &said), 0);
            EXPECT_NE(said.find(advice), std::string::npos) << said;
            if (advice.find("to go back") == 0) {
                std::filesystem::rename(f + "/" + t1 + ".old", f + "/game.pkdwin");
                std::filesystem::remove(f + "/" + t2);
                std::filesystem::remove(f + "/" + t2 + ".old");
                std::filesystem::remove(f + "/" + note);
                EXPECT_EQ(ExtractA(f), "version one");
            } else {
                std::filesystem::remove(f + "/" + t2);
                std::filesystem::remove(f + "/" + t2 + ".old");
                std::filesystem::remove(f + "/" + note);
            }
        }
        EXPECT_EQ(RunPackTool(write, &said), 0) << said;
        EXPECT_EQ(ExtractA(f), "version three");
    }
}

// Files at notes' names that are no notes, by the thousand in a save folder:
// a save says them in one line, with their count.
TEST(ReplaceFile, JunkNotesAreSaidOnceWithACount) {
    filetest::TempDir dir;
    for (int i = 0; i < 2000; ++i) WriteHostFile(dir / (".x" + std::to_string(i) + ".~commit"), "junk");
    capturedoutput::CaptureStderr();
    EXPECT_TRUE(orm::ReplaceFileContents(dir / "slot.bin", "saved", 5));
    const std::string said = capturedoutput::GetCapturedStderr();
    EXPECT_EQ(LinesWith(said, dir.path()), 1) << said.substr(0, 1000);
    EXPECT_NE(said.find("2000 notes of interrupted changes in " + dir.path() +
                        " are not followed: it is not a note of a change this engine wrote (.x0.~commit, .x1.~commit, "
                        ".x10.~commit and 1997 more)"),
              std::string::npos)
        << said.substr(0, 1000);
    EXPECT_EQ(wholefile::Entries(dir.path()).size(), 2001u);
}

// A whole-file write replaces a regular file or makes one, nothing else: a
// FIFO, a character device or a socket at the written name, or named by a
// link there, stays the very node it was, and the write says why it did not
// happen. So for the plain write path and for packtool's extraction.
TEST(ReplaceFile, ASpecialFileIsNeverReplaced) {
    filetest::TempDir dir;
    const std::string nodes = dir / "nodes", out = dir / "out";
    std::filesystem::create_directories(nodes);
    std::filesystem::create_directories(out);
    ASSERT_EQ(::mkfifo((nodes + "/fifo").c_str(), 0644), 0);
    const bool device = ::mknod((nodes + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!device) std::printf("skipped (this process may not make device nodes): a character device\n");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = nodes + "/socket";
    const bool socketMade = socketPath.size() < sizeof(address.sun_path);
    if (socketMade) {
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    } else {
        std::printf("skipped (the temporary folder's path is too long for a socket): a socket\n");
    }
    const struct {
        const char* name;
        const char* kind;
    } kinds[] = {{"fifo", "a FIFO"}, {"null", "a character device"}, {"socket", "a socket"}};
    auto identity = [](const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? std::to_string(st.st_mode) + ":" + std::to_string(st.st_ino) : "";
    };
    for (const auto& k : kinds) {
        const std::string node = nodes + "/" + k.name;
        if (!std::filesystem::exists(std::filesystem::symlink_status(node))) continue;
        std::filesystem::create_symlink(node, out + "/" + k.name + ".bin");
        const std::string was = identity(node);
        for (const std::string& path : {node, out + "/" + k.name + ".bin"}) {
            SCOPED_TRACE(path);
            int error = 0;
            std::string why;
            EXPECT_FALSE(orm::ReplaceFileContents(path, "bytes a pack chose", 18, &error, nullptr, &why));
            EXPECT_EQ(error, EPERM);
            EXPECT_EQ(why, node + " is " + k.kind +
                               ", not a regular file: a whole-file write replaces only regular files, and leaves it as it is");
            EXPECT_EQ(identity(node), was);
        }
    }
    std::set<std::string> made = {"fifo"};
    if (device) made.insert("null");
    if (socketMade) made.insert("socket");
    EXPECT_EQ(wholefile::Entries(nodes), made);

    // packtool -x into a folder where the entry's name is a link to a FIFO.
    const std::string pack = dir / "pack";
    std::filesystem::create_directories(pack);
    ASSERT_EQ(BuildPack(pack, "version one"), 0);
    std::filesystem::create_symlink(nodes + "/fifo", out + "/a.txt");
    std::string said;
    EXPECT_NE(RunPackTool("-x " + filetest::Quote(pack + "/game") + " " + filetest::Quote(out) + " a.txt", &said), 0);
    EXPECT_NE(said.find("packtool: cannot write " + out + "/a.txt: " + nodes + "/fifo is a FIFO, not a regular file"),
              std::string::npos)
        << said;
    EXPECT_TRUE(std::filesystem::is_fifo(nodes + "/fifo"));
    ::close(sock);
}

// Root writing over another user's file, itself or through that user's link,
// gives the new file the old one's owner and group and never a set-user-id
// or set-group-id bit: the new bytes are not the user's to run with their
// rights.
TEST(ReplaceFile, AReplacedFileKeepsItsOwnerAndLosesSetIdBits) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const uid_t user = 12345;
    filetest::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string file = dir / "tool", link = dir / "link";
    // The user makes a set-id program of theirs, and a link to it.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ::write(fd, "theirs", 6) != 6 || ::fchmod(fd, 06755) != 0) ::_exit(3);
        ::close(fd);
        ::_exit(::symlink(file.c_str(), link.c_str()) == 0 ? 0 : 4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 07777, 06755u);
    for (const std::string& path : {file, link}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(orm::ReplaceFileContents(path, "root's bytes", 12));
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user);
        EXPECT_EQ(st.st_gid, user);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_EQ(ReadHostFile(file), "root's bytes");
        ASSERT_EQ(::chown(file.c_str(), user, user), 0);
        ASSERT_EQ(::chmod(file.c_str(), 06755), 0);
    }
    EXPECT_EQ(wholefile::Entries(dir.path()), (std::set<std::string>{"tool", "link"}));
}

// What a shell command prints on standard output.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// A file's ACL as getfacl shows it, ids as numbers, without the header.
std::string AclOf(const std::string& path) { return Output("getfacl -cnp " + filetest::Quote(path) + " 2>&1"); }

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The one temporary of a write at work in the folder.
std::string TemporaryIn(const std::string& folder) {
    std::string found;
    for (const std::string& name : wholefile::Entries(folder))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) found = folder + "/" + name;
    return found;
}

// A replaced file keeps the old file's access ACL and user attributes, never
// its security ones; while it is written it is its owner's alone. Where the
// file system refuses the ACL (the fault hook), the mode gives the owning
// group no more than its ACL entry did (the old mode's group bits show the
// mask). A file without an ACL does not get its folder's default one when it
// is replaced. A new file gets exactly what open(O_CREAT) with 0666 gives in
// a folder with a default ACL (which the umask does not reach).
TEST(ReplaceFile, AReplacedFileKeepsItsAclAndUserAttributes) {
    ASSERT_TRUE(filetest::HaveTool("setfacl") && filetest::HaveTool("getfacl") && filetest::HaveTool("setfattr"))
        << "the Debian packages acl and attr are needed";
    filetest::TempDir dir;
    WriteHostFile(dir / "probe", "");
    if (filetest::Shell("setfacl -m u:1000:rw " + filetest::Quote(dir / "probe") + " 2>/dev/null") != 0)
        GTEST_SKIP() << "the file system of " << dir.path() << " keeps no ACLs";
    const mode_t umaskBefore = ::umask(022);
    struct Case {
        mode_t mode;
        const char* acl;
        const char* shown;  // what getfacl shows afterwards
        mode_t after, refused;
    } cases[] = {
        {0600, "u:1000:rw,g::---,m::rw", "user::rw-\nuser:1000:rw-\ngroup::---\nmask::rw-\nother::---\n\n", 0660, 0600},
        {0640, "u:1000:r", "user::rw-\nuser:1000:r--\ngroup::r--\nmask::r--\nother::---\n\n", 0640, 0640},
        {0604, "u:1000:rw,g::r,m::rw", "user::rw-\nuser:1000:rw-\ngroup::r--\nmask::rw-\nother::r--\n\n", 0664, 0644},
    };
    for (const Case& c : cases) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(std::string(c.acl) + (refused ? ", refused" : ""));
            const std::string file = dir / "saved.bin";
            WriteHostFile(file, "old");
            ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
            ASSERT_EQ(filetest::Shell("setfacl -m " + std::string(c.acl) + " " + filetest::Quote(file)), 0);
            ASSERT_EQ(filetest::Shell("setfattr -n user.origin -v game " + filetest::Quote(file)), 0);
            ASSERT_EQ(filetest::Shell("setfattr -n security.marrow -v kept " + filetest::Quote(file)), 0);
            ASSERT_EQ(ModeOf(file), c.after);
            if (refused) orm::SetFileFault(orm::kFaultXattr, 1, EOPNOTSUPP, true);
            orm::ReplacingFile_c writer;
            ASSERT_TRUE(writer.Open(file));
            ASSERT_TRUE(writer.Write("new", 3));
            // Written: its owner's alone, nothing of the old file's yet.
            const std::string temporary = TemporaryIn(dir.path());
            EXPECT_EQ(ModeOf(temporary), 0600u);
            EXPECT_EQ(AclOf(temporary), "user::rw-\ngroup::---\nother::---\n\n");
            EXPECT_TRUE(writer.Commit()) << writer.GetFailureText();
            orm::ClearFileFaults();
            EXPECT_EQ(ReadHostFile(file), "new");
            char value[16] = {};
            if (!refused) {
                EXPECT_EQ(AclOf(file), c.shown);
                EXPECT_EQ(ModeOf(file), c.after);
                EXPECT_EQ(::getxattr(file.c_str(), "user.origin", value, sizeof(value)), 4);
                EXPECT_STREQ(value, "game");
            } else {
                EXPECT_EQ(ModeOf(file), c.refused);
                EXPECT_EQ(AclOf(file).find("user:1000"), std::string::npos) << AclOf(file);
            }
            EXPECT_EQ(::getxattr(file.c_str(), "security.marrow", value, sizeof(value)), -1);
            EXPECT_EQ(errno, ENODATA);
            std::filesystem::remove(file);
        }
    }

    // A folder whose default ACL gives user 1000 read and write.
    const std::string shared = dir / "shared";
    std::filesystem::create_directories(shared);
    ASSERT_EQ(filetest::Shell("setfacl -d -m u:1000:rw " + filetest::Quote(shared)), 0);
    // A file of it without an ACL stays so when replaced.
    const std::string plain = shared + "/plain.bin";
    WriteHostFile(plain, "old");
    ASSERT_EQ(filetest::Shell("setfacl -b " + filetest::Quote(plain)), 0);
    ASSERT_EQ(::chmod(plain.c_str(), 0640), 0);
    EXPECT_TRUE(orm::ReplaceFileContents(plain, "new", 3));
    EXPECT_EQ(AclOf(plain), "user::rw-\ngroup::r--\nother::---\n\n");
    EXPECT_EQ(ModeOf(plain), 0640u);
    // A new file gets what a plain open gives; while written, its owner's alone.
    const int fd = ::open((shared + "/opened.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string made = shared + "/made.bin";
    orm::ReplacingFile_c writer;
    ASSERT_TRUE(writer.Open(made));
    ASSERT_TRUE(writer.Write("new", 3));
    const std::string temporary = TemporaryIn(shared);
    EXPECT_EQ(ModeOf(temporary), 0600u);
    EXPECT_NE(AclOf(temporary).find("mask::---"), std::string::npos) << AclOf(temporary);
    EXPECT_TRUE(writer.Commit()) << writer.GetFailureText();
    EXPECT_EQ(AclOf(made), AclOf(shared + "/opened.bin"));
    EXPECT_NE(AclOf(made).find("user:1000:rw-"), std::string::npos) << AclOf(made);
    EXPECT_NE(AclOf(made).find("mask::rw-"), std::string::npos) << AclOf(made);
    EXPECT_EQ(ModeOf(made), ModeOf(shared + "/opened.bin"));

    // A folder whose default ACL names 30 users (276 bytes of ACL), and a file
    // of it without an ACL whose user attribute of 3,900 bytes fills the
    // attribute room alone (on ext4 one block of 4 KiB holds them all): the
    // ACL the temporary gets from the folder is gone before the attribute is
    // set, so the write goes through, in process and through packtool -x.
    const std::string crowded = dir / "crowded";
    std::filesystem::create_directories(crowded);
    std::string users;
    for (int user = 2001; user <= 2030; ++user) users += (users.empty() ? "u:" : ",u:") + std::to_string(user) + ":rw";
    ASSERT_EQ(filetest::Shell("setfacl -d -m " + users + " " + filetest::Quote(crowded)), 0);
    struct statfs fs {};
    ASSERT_EQ(::statfs(crowded.c_str(), &fs), 0);
    if (fs.f_type != EXT4_SUPER_MAGIC)
        std::printf("note: %s is not on ext4, whose one block of attributes the ACL would overflow\n", crowded.c_str());
    std::filesystem::create_directories(dir / "pack");
    ASSERT_EQ(BuildPack(dir / "pack", "new"), 0);
    const std::string big(3900, 'b'), kept = crowded + "/a.txt";
    for (const bool byTool : {false, true}) {
        SCOPED_TRACE(byTool ? "packtool -x" : "in process");
        WriteHostFile(kept, "old");
        ASSERT_EQ(filetest::Shell("setfacl -b " + filetest::Quote(kept)), 0);
        ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
        ASSERT_EQ(filetest::Shell("setfattr -n user.big -v " + big + " " + filetest::Quote(kept)), 0);
        std::string why;
        if (byTool)
            EXPECT_EQ(filetest::Shell(filetest::Quote(kTool) + " -x " + filetest::Quote(dir / "pack/game") + " " +
                                      filetest::Quote(crowded) + " a.txt >" + filetest::Quote(dir / "x.log") + " 2>&1"),
                      0)
                << ReadHostFile(dir / "x.log");
        else
            EXPECT_TRUE(orm::ReplaceFileContents(kept, "new", 3, nullptr, nullptr, &why)) << why;
        EXPECT_EQ(ReadHostFile(kept), "new");
        EXPECT_EQ(AclOf(kept), "user::rw-\ngroup::r--\nother::---\n\n");
        EXPECT_EQ(ModeOf(kept), 0640u);
        std::string value(4096, '\0');
        const ssize_t n = ::getxattr(kept.c_str(), "user.big", value.data(), value.size());
        EXPECT_EQ(n > 0 ? value.substr(0, static_cast<size_t>(n)) : std::string(), big);
        std::filesystem::remove(kept);
    }
    ::umask(umaskBefore);
}

// Whether a mount namespace without /proc can be made here, to run a writer
// in.
bool CanHideProc() {
    return filetest::Shell("unshare -m sh -c 'umount -l /proc && ! test -e /proc/self' 2>/dev/null") == 0;
}

// A user (not root) replaces its own file, in process and through
// packtool -x, with and without /proc (taken away in a mount namespace of its
// own): a write-only file (mode 0200) gives its ACL without being opened (its
// user attributes, which only a reader may read, are not kept), and
// a file whose group the user is not in (so cannot give) does not widen that
// group's access to the writer's group, nor the others' to the old group's
// members: the group and other bits become what both gave. A file in a
// set-group-id folder keeps its own group, not the folder's.
TEST(ReplaceFile, AUsersOwnFileWithoutReadAccessOrInAnotherGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_TRUE(filetest::HaveTool("setfacl") && filetest::HaveTool("getfacl") && filetest::HaveTool("setfattr") &&
                filetest::HaveTool("setpriv") && filetest::HaveTool("unshare"))
        << "the Debian packages acl, attr and util-linux are needed";
    const bool canHideProc = CanHideProc();
    if (!canHideProc) std::printf("skipped (no mount namespace without /proc can be made here): rows without /proc\n");
    const uid_t user = 12345;
    const gid_t root = 0;
    // packtool run as the user: a copy the user can reach.
    const programcopy::ProgramCopies copies(user, user, {"packtool"});
    if (!copies.Made()) std::printf("skipped (%s): rows through packtool\n", copies.Reason().c_str());
    filetest::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::filesystem::create_directories(dir / "pack");
    ASSERT_EQ(BuildPack(dir / "pack", "new"), 0);
    WriteHostFile(dir / "probe", "");
    const bool acls = filetest::Shell("setfacl -m u:2000:r " + filetest::Quote(dir / "probe") + " 2>/dev/null") == 0;
    const bool attributes =
        filetest::Shell("setfattr -n user.probe -v 1 " + filetest::Quote(dir / "probe") + " 2>/dev/null") == 0;
    struct Case {
        const char* what;
        mode_t mode;
        gid_t group;
        const char* acl;  // given with setfacl -m; nullptr: none
        bool setGroupIdFolder;
        mode_t after;
        const char* shown;  // what getfacl shows afterwards, with an ACL
    } cases[] = {
        {"write-only", 0200, user, nullptr, false, 0200, nullptr},
        {"write-only, with an ACL", 0200, user, "u:2000:w", false, 0220,
         "user::-w-\nuser:2000:-w-\ngroup::---\nmask::-w-\nother::---\n\n"},
        {"in group 0, 0640", 0640, root, nullptr, false, 0600, nullptr},
        {"in group 0, 0604", 0604, root, nullptr, false, 0600, nullptr},
        {"in group 0, 0664", 0664, root, nullptr, false, 0644, nullptr},
        {"in group 0, 0640 with an ACL", 0640, root, "u:2000:r", false, 0640,
         "user::rw-\nuser:2000:r--\ngroup::---\nmask::r--\nother::---\n\n"},
        {"in group 0, 0604 with an ACL", 0604, root, "u:2000:r,g::-", false, 0640,
         "user::rw-\nuser:2000:r--\ngroup::---\nmask::r--\nother::---\n\n"},
        {"its own group, in a set-group-id folder of group 0", 0640, user, nullptr, true, 0640, nullptr},
    };
    int row = 0;
    for (const Case& c : cases) {
        if (c.acl && !acls) {
            std::printf("skipped (the file system of %s keeps no ACLs): %s\n", dir.path().c_str(), c.what);
            continue;
        }
        for (const bool noProc : {false, true}) {
            if (noProc && !canHideProc) continue;
            for (const bool byTool : {false, true}) {
                if (byTool && !copies.Made()) continue;
                SCOPED_TRACE(std::string(c.what) + (noProc ? ", no /proc" : "") + (byTool ? ", packtool -x" : ""));
                const std::string folder = dir / ("user" + std::to_string(++row)), file = folder + "/a.txt";
                std::filesystem::create_directories(folder);
                ASSERT_EQ(::chown(folder.c_str(), user, c.setGroupIdFolder ? root : user), 0);
                ASSERT_EQ(::chmod(folder.c_str(), c.setGroupIdFolder ? 02755 : 0755), 0);
                WriteHostFile(file, "old");
                ASSERT_EQ(::chown(file.c_str(), user, c.group), 0);
                ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
                if (c.acl) {
                    ASSERT_EQ(filetest::Shell("setfacl -m " + std::string(c.acl) + " " + filetest::Quote(file)), 0);
                }
                if (attributes) {
                    ASSERT_EQ(filetest::Shell("setfattr -n user.origin -v game " + filetest::Quote(file)), 0);
                }
                std::string why;
                if (byTool) {
                    const std::string command = programcopy::SetprivAs(user, user) +
                                                filetest::Quote(copies.Path("packtool")) + " -x " +
                                                filetest::Quote(dir / "pack/game") + " " + filetest::Quote(folder) +
                                                " a.txt";
                    const std::string log = dir / "x.log";
                    const std::string run =
                        noProc ? "unshare -m sh -c " + filetest::Quote("umount -l /proc && exec " + command) : command;
                    EXPECT_EQ(filetest::Shell(run + " >" + filetest::Quote(log) + " 2>&1"), 0) << ReadHostFile(log);
                } else {
                    int said[2];
                    ASSERT_EQ(::pipe(said), 0);
                    const pid_t child = ::fork();
                    if (child == 0) {
                        ::close(said[0]);
                        if (noProc && (::unshare(CLONE_NEWNS) != 0 ||
                                       ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                       ::umount2("/proc", MNT_DETACH) != 0 || ::access("/proc/self", F_OK) == 0))
                            ::_exit(2);
                        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(3);
                        std::string text;
                        const bool ok = orm::ReplaceFileContents(file, "new", 3, nullptr, nullptr, &text);
                        if (::write(said[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(4);
                        ::_exit(ok ? 0 : 1);
                    }
                    ::close(said[1]);
                    char buffer[512];
                    for (ssize_t n; (n = ::read(said[0], buffer, sizeof(buffer))) > 0;)
                        why.append(buffer, static_cast<size_t>(n));
                    ::close(said[0]);
                    int status = 0;
                    ::waitpid(child, &status, 0);
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << why;
                }
                struct stat st {};
                ASSERT_EQ(::stat(file.c_str(), &st), 0);
                EXPECT_EQ(ReadHostFile(file), "new");
                EXPECT_EQ(st.st_uid, user);
                EXPECT_EQ(st.st_gid, user);
                EXPECT_EQ(st.st_mode & 07777, c.after);
                if (c.shown) {
                    EXPECT_EQ(AclOf(file), c.shown);
                }
                // A user attribute is read only by a reader of the file.
                char value[16] = {};
                if (attributes) {
                    EXPECT_EQ(::getxattr(file.c_str(), "user.origin", value, sizeof(value)), c.mode & S_IRUSR ? 4 : -1);
                }
            }
        }
    }
}

// Without /proc, the attributes of the file a write replaces come from a
// descriptor of it opened for reading, which no rename in its folder
// redirects: a user who may rename there exchanges a file of theirs, whose
// ACL lets user 2002 read it, with the replaced one and back around each read
// of those attributes in turn (the fault hook holds packtool -x at each), and
// the new file never gets that ACL. Root writes, then a user its own file.
TEST(ReplaceFile, NamesExchangedWhileAttributesAreReadGiveNothingAway) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_TRUE(filetest::HaveTool("setfacl") && filetest::HaveTool("getfacl") && filetest::HaveTool("setpriv") &&
                filetest::HaveTool("unshare"))
        << "the Debian packages acl and util-linux are needed";
    if (!CanHideProc()) GTEST_SKIP() << "no mount namespace without /proc can be made here";
    const uid_t user = 12345, renamer = 2003;
    const programcopy::ProgramCopies copies(user, user, {"packtool"});
    filetest::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    WriteHostFile(dir / "probe", "");
    if (filetest::Shell("setfacl -m u:2001:r " + filetest::Quote(dir / "probe") + " 2>/dev/null") != 0)
        GTEST_SKIP() << "the file system of " << dir.path() << " keeps no ACLs";
    std::filesystem::create_directories(dir / "pack");
    ASSERT_EQ(BuildPack(dir / "pack", "new bytes"), 0);
    const std::string folder = dir / "shared", file = folder + "/a.txt", theirs = folder + "/theirs.txt";
    for (const bool asUser : {false, true}) {
        if (asUser && !copies.Made()) {
            std::printf("skipped (%s): a user's write\n", copies.Reason().c_str());
            continue;
        }
        const std::string writer =
            asUser ? programcopy::SetprivAs(user, user) + filetest::Quote(copies.Path("packtool"))
                   : filetest::Quote(kTool);
        const std::string command =
            "MARROW_FILE_FAULT=getxattr:1:STOP:all unshare -m sh -c " +
            filetest::Quote("umount -l /proc && exec " + writer + " -x " + filetest::Quote(dir / "pack/game") + " " +
                            filetest::Quote(folder) + " a.txt") +
            " >/dev/null";
        // First nothing is exchanged, which counts the reads; then the names
        // are exchanged before read n and back before the next one (or once
        // the writer has ended).
        int reads = 0;
        for (int exchangeAt = 0; exchangeAt <= reads; ++exchangeAt) {
            SCOPED_TRACE(std::string(asUser ? "a user's write" : "root's write") + ", exchanged before read " +
                         std::to_string(exchangeAt));
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
            WriteHostFile(file, "old bytes");
            ASSERT_EQ(::chown(file.c_str(), asUser ? user : 0, asUser ? user : 0), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
            ASSERT_EQ(filetest::Shell("setfacl -m u:2001:r " + filetest::Quote(file)), 0);
            WriteHostFile(theirs, "their bytes");
            ASSERT_EQ(::chown(theirs.c_str(), renamer, renamer), 0);
            ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
            ASSERT_EQ(filetest::Shell("setfacl -m u:2002:r " + filetest::Quote(theirs)), 0);
            bool exchanged = false;
            auto exchange = [&] {
                EXPECT_EQ(::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0)
                    << std::strerror(errno);
                exchanged = !exchanged;
            };
            HeldProcess held;
            int read = 0;
            for (bool stopped = held.Start(command); stopped; stopped = held.ContinueToNextStop()) {
                ++read;
                if (exchangeAt == 0) reads = read;
                if (read == exchangeAt || (exchanged && read == exchangeAt + 1)) exchange();
            }
            const int status = held.Continue();
            if (exchanged) exchange();
            if (exchangeAt == 0) {
                EXPECT_EQ(status, 0) << held.Said();
                EXPECT_GT(reads, 0) << held.Said();
                EXPECT_EQ(ReadHostFile(file), "new bytes");
                EXPECT_NE(AclOf(file).find("user:2001:r--"), std::string::npos) << AclOf(file);
            }
            for (const std::string& path : {file, theirs}) {
                if (ReadHostFile(path) == "new bytes") {
                    EXPECT_EQ(AclOf(path).find("user:2002"), std::string::npos)
                        << path << ":\n" << AclOf(path) << held.Said();
                }
            }
        }
    }
}

// A roll-back held just after its exchange (the fault hook's STOP) while the
// user renames a file of their own onto the pack's data file: that newer
// file stays at the pack's name, the line says which name holds what, and
// what it advises names only files the note recorded: following it leaves
// the user's file where it is.
TEST(ReplaceFile, ARenameAfterTheRollBacksExchangeStays) {
    filetest::TempDir dir;
    const std::string folder = dir / "out";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(BuildPack(folder, "version one"), 0);
    ASSERT_NE(BuildPack(folder, "version two", "rename:3:KILL"), 0);
    const std::string newData = ReadHostFile(folder + "/game.pkdwin");
    WriteHostFile(dir / "in.txt", "version three");
    WriteHostFile(dir / "mine", "the user's own file");
    HeldProcess writer;
    ASSERT_TRUE(writer.Start("MARROW_FILE_FAULT=rename:1:STOP:after " + filetest::Quote(kTool) + " " +
                             filetest::Quote(folder + "/game") + " a.txt=" + filetest::Quote(dir / "in.txt")))
        << writer.Said();
    ASSERT_EQ(::rename((dir / "mine").c_str(), (folder + "/game.pkdwin").c_str()), 0);
    EXPECT_NE(writer.Continue(), 0);
    const std::string said = writer.Said();
    EXPECT_EQ(ReadHostFile(folder + "/game.pkdwin"), "the user's own file");
    std::string kept;
    for (const auto& [name, bytes] : Snapshot(folder))
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".tmp.old") == 0 && name.find("pkdwin") != std::string::npos)
            kept = name;
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(ReadHostFile(folder + "/" + kept), newData);
    EXPECT_NE(said.find("game.pkdwin was replaced while the roll-back ran; it is left as it is: game.pkdwin holds the "
                        "file put there, and " + kept + " the new content of the interrupted change"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("to go back"), std::string::npos) << said;
    const size_t advice = said.find("to keep the files as they are now, delete ");
    ASSERT_NE(advice, std::string::npos) << said;
    // Done as advised, a later write into the folder leaves the user's file.
    const std::string named = said.substr(advice, said.find('\n', advice) - advice);
    for (const std::string& name : wholefile::Entries(folder))
        if (name != "game.pkdwin" && named.find(name) != std::string::npos) std::filesystem::remove(folder + "/" + name);
    std::filesystem::remove(folder + "/" + NoteIn(folder));
    EXPECT_TRUE(orm::ReplaceFileContents(folder + "/mine.sav", "saved", 5));
    EXPECT_EQ(ReadHostFile(folder + "/game.pkdwin"), "the user's own file");
}

// A roll-back killed right after the exchange that puts the old data file
// back (rename 1: the kept old file's name then holds the new one), or after
// it gave a file a name of its own to remove it (at each such step): the
// engine's next opening of the pack finishes the roll-back and says each file
// it removes, and what no note names any more goes at the next write into
// the folder. The folder ends as it was before the interrupted change.
TEST(ReplaceFile, ARollBackKilledPartWayIsFinished) {
    for (int renames = 1; renames <= 5; ++renames) {
        SCOPED_TRACE("killed after rename " + std::to_string(renames));
        filetest::TempDir dir;
        const std::string folder = dir / "out";
        std::filesystem::create_directories(folder);
        ASSERT_EQ(BuildPack(folder, "version one"), 0);
        const std::map<std::string, std::string> original = Snapshot(folder);
        ASSERT_NE(BuildPack(folder, "version two", "rename:3:KILL"), 0);
        ASSERT_NE(BuildPack(folder, "version three", "rename:" + std::to_string(renames) + ":KILL:after"), 0);
        int asides = 0;
        for (const std::string& name : wholefile::Entries(folder))
            if (name.size() > 6 && name.compare(name.size() - 6, 6, ".aside") == 0) ++asides;
        EXPECT_EQ(asides, renames == 1 ? 0 : 1);
        bool loaded = false;
        const std::string said = OpenPackInEngine(folder, &loaded);
        EXPECT_TRUE(loaded) << said;
        if (renames == 1) {
            EXPECT_EQ(LinesWith(said, ".tmp.old (game.pkdwin: its new content; an earlier roll-back, cut short, had "
                                      "already put the old content back and taken this out)"),
                      1)
                << said;
        }
        if (renames == 2) {
            EXPECT_NE(said.find("(game.pkdwin: its new content, set aside by an earlier roll-back that was cut short)"),
                      std::string::npos)
                << said;
        }
        EXPECT_TRUE(orm::ReplaceFileContents(folder + "/mine.sav", "saved", 5));
        std::map<std::string, std::string> expected = original;
        expected["mine.sav"] = "saved";
        EXPECT_EQ(Snapshot(folder), expected) << said;
        EXPECT_EQ(ExtractA(folder), "version one");
    }
}

// A name that holds a line break or another control byte is shown escaped
// in every line that quotes it, so it cannot put a line of its own into
// what a roll-back says.
TEST(ReplaceFile, ControlBytesOfNamesAreShownEscaped) {
    filetest::TempDir dir;
    const std::string forged = "x\nRoll-back of the interrupted change noted in FORGED: removed everything\x1b";
    const std::string first = dir / forged, second = dir / "y";
    WriteHostFile(first, "old x");
    WriteHostFile(second, "old y");
    const pid_t child = ::fork();
    if (child == 0) {
        orm::ReplacingFile_c a, b;
        orm::ReplacingFile_c* const pair[2] = {&a, &b};
        if (!a.Open(first) || !b.Open(second) || !a.Write("new x", 5) || !b.Write("new y", 5)) ::_exit(2);
        orm::SetFileFault(orm::kFaultRename, 3, orm::kFaultKill);  // after the note and x
        orm::CommitTogether(pair, 2);
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    capturedoutput::CaptureStderr();
    EXPECT_TRUE(orm::RecoverCommitTogether({first, second}));
    const std::string said = capturedoutput::GetCapturedStderr();
    EXPECT_EQ(ReadHostFile(first), "old x");
    EXPECT_EQ(ReadHostFile(second), "old y");
    EXPECT_NE(said.find("x\\x0ARoll-back of the interrupted change noted in FORGED: removed everything\\x1B"),
              std::string::npos)
        << said;
    EXPECT_EQ(LinesWith(said, "Roll-back of the interrupted change noted in " + dir.path()), LinesWith(said, "Roll-back"))
        << said;

    // The same name through packtool, the save worker and the disk file
    // system: each line that quotes it shows it escaped, and no line of what
    // they say begins with the forged text.
    const std::string name = "n\nFORGED line\x1b", shown = "n\\x0AFORGED line\\x1B";
    const std::string packs = dir / "packs", out = dir / "out", held = dir / "held";
    for (const std::string& folder : {packs, out, held}) std::filesystem::create_directories(folder);
    WriteHostFile(dir / "entry", "entry bytes");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    std::filesystem::create_symlink(dir / "fifo", held + "/" + name);
    ASSERT_EQ(::mkfifo((packs + "/" + name + ".pkdwin").c_str(), 0644), 0);
    auto ForgedLines = [](const std::string& text) {
        std::istringstream in(text);
        int lines = 0;
        for (std::string line; std::getline(in, line);) lines += line.rfind("FORGED", 0) == 0;
        return lines;
    };
    // packtool's arguments, already quoted: its status, and what it wrote on
    // both outputs.
    auto pack = [&](const std::string& arguments, std::string* text) {
        const int status = filetest::Shell(filetest::Quote(kTool) + " " + arguments + " >" +
                                           filetest::Quote(dir / "said") + " 2>&1");
        *text = ReadHostFile(dir / "said");
        return status;
    };
    const std::string base = filetest::Quote(packs + "/game"), quotedName = filetest::Quote(name);
    const struct {
        std::string arguments;
        int status;
        std::string line;
    } cases[] = {
        // The pack's entry is named with the name itself.
        {base + " " + filetest::Quote(name + "=" + (dir / "entry")), 0, ""},
        {"-l " + base + " " + quotedName, 0, " " + shown + "\n"},
        {"-x " + base + " " + filetest::Quote(out) + " " + quotedName, 0, " " + out + "/" + shown + "\n"},
        {"-x " + base + " " + filetest::Quote(held) + " " + quotedName, 1,
         "packtool: cannot write " + held + "/" + shown + ": " + (dir / "fifo") + " is a FIFO, not a regular file"},
        {filetest::Quote(packs + "/" + name) + " a.txt=" + filetest::Quote(dir / "entry"), 1,
         "packtool: cannot write " + packs + "/" + shown + ": " + packs + "/" + shown +
             ".pkdwin is a FIFO, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string text;
        EXPECT_EQ(pack(c.arguments, &text), c.status << 8) << text;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_EQ(ForgedLines(text), 0) << text;
    }
    EXPECT_EQ(ReadHostFile(out + "/" + name), "entry bytes");

    // The save worker's line for a save folder whose path holds the name,
    // and the disk file system's for a replacing stream at the name.
    struct Saves : orm::Win7SaveDataManager_c {
        using orm::Win7SaveDataManager_c::WriteSaveImage;
    } saves;
    const std::string home = dir / name;
    std::filesystem::create_directories(home + "/Saves");
    ASSERT_EQ(::mkfifo((home + "/Saves/slot").c_str(), 0644), 0);
    const char* const oldHome = std::getenv("XDG_DATA_HOME");
    const std::string keptHome = oldHome ? oldHome : "";
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    orm::SaveDataRequest_s request;
    ASSERT_TRUE(request.SetFileName("slot") && request.SetFolderName("Saves"));
    orm::SaveDataBuffer_c image(nullptr, 16);
    capturedoutput::CaptureStderr();
    EXPECT_NE(saves.WriteSaveImage(request, &image, nullptr), orm::kSaveDataOk);
    EXPECT_FALSE(framework::VirtualFile().OpenReplace(("/raw/" + held + "/" + name).c_str()));
    const std::string worker = capturedoutput::GetCapturedStderr();
    if (oldHome) ::setenv("XDG_DATA_HOME", keptHome.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    const std::string shownHome = dir.path() + "/" + shown;
    EXPECT_NE(worker.find("Save " + shownHome + "/Saves/slot could not be written: " + shownHome +
                          "/Saves/slot is a FIFO, not a regular file"),
              std::string::npos)
        << worker;
    EXPECT_NE(worker.find(held + "/" + shown + " cannot be written: " + (dir / "fifo") +
                          " is a FIFO, not a regular file"),
              std::string::npos)
        << worker;
    EXPECT_EQ(ForgedLines(worker), 0) << worker;

    // Names that scripts give, through the game (headless, from a folder whose
    // scripts/modules.gm is the case) and through gmrun: a font name without
    // its underscore, a script that does not open, the head of a compile
    // error, and the file and function names of the call-stack dump. The
    // scripts write a name's line break as \n and ESC as \27. The game runs as
    // a demo, which stops once no script thread is left.
    const std::string game = dir / "game", scripts = game + "/scripts";
    std::filesystem::create_directories(scripts);
    const std::string failing = "global t = { \"f\\nFORGED function\" = function() { local u = null; u.x = 1; } };\n"
                                "t[\"f\\nFORGED function\"]();\n";
    WriteHostFile(scripts + "/bad\x1b\nFORGED compile.gm", "local = ;\n");
    WriteHostFile(scripts + "/stack\nFORGED file.gm", failing);
    WriteHostFile(dir / "stack\nFORGED file.gm", failing);
    WriteHostFile(dir / "font.gm", "K.NewFontInfo(\"Fonts/no\\nFORGED font\");\n");
    const std::string gameLine = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=" +
                                 filetest::Quote(game) + " XDG_DATA_HOME=" + filetest::Quote(game) +
                                 " XDG_RUNTIME_DIR=" + filetest::Quote(game) + " timeout 120 " +
                                 filetest::Quote(std::string(TEST_BIN_DIR) + "/marrowbright") + " demo=1";
    const std::string gmrun = "timeout 120 " + filetest::Quote(std::string(TEST_BIN_DIR) + "/gmrun");
    const struct {
        std::string boot;     // the game's modules.gm; empty: gmrun's run
        std::string command;  // gmrun's arguments
        std::vector<std::string> lines;
    } runs[] = {
        {"K.NewFontInfo(\"Fonts/no\\nFORGED font\");\n", "",
         {"font name \"Fonts/no\\x0AFORGED font\" is not a file name, an underscore and a size"}},
        {"", "--game font.gm", {"font name \"Fonts/no\\x0AFORGED font\" is not a file name, an underscore and a size"}},
        {"system.Compile(\"/apphome/scripts/no\\nFORGED script.gm\", 0);\nK.Exit();\n", "",
         {"cannot open the script `/apphome/scripts/no\\x0AFORGED script.gm` (nor "
          "`/apphome/scripts/no\\x0AFORGED script.gmm`): no such file"}},
        {"system.Compile(\"/apphome/scripts/bad\\27\\nFORGED compile.gm\", 0);\nK.Exit();\n", "",
         {"/apphome/scripts/bad\\x1B\\x0AFORGED compile.gm: error (1)"}},
        {"system.Compile(\"/apphome/scripts/stack\\nFORGED file.gm\", 0);\nyield();\nyield();\nK.Exit();\n", "",
         {"** CALLSTACK [0] scripts/stack\\x0AFORGED file.gm(1):", "function f\\x0AFORGED function():"}},
        {"", filetest::Quote("stack\nFORGED file.gm"),
         {"** CALLSTACK [0] stack\\x0AFORGED file.gm(1):", "function f\\x0AFORGED function():"}},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.boot.empty() ? "gmrun " + r.command : "the game on " + r.boot);
        if (!r.boot.empty()) WriteHostFile(scripts + "/modules.gm", r.boot);
        const std::string command = r.boot.empty() ? "cd " + filetest::Quote(dir.path()) + " && " + gmrun + " " + r.command
                                                   : "cd " + filetest::Quote(game) + " && " + gameLine;
        filetest::Shell(command + " >" + filetest::Quote(dir / "ran") + " 2>&1");
        const std::string text = ReadHostFile(dir / "ran");
        for (const std::string& line : r.lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        EXPECT_EQ(ForgedLines(text), 0) << text;
    }
}

// An input of packtool that is no regular file (a FIFO, or a link to one,
// that would wait for a writer; a device) is refused from its open
// descriptor, in one line naming it and why: no pack is written and the old
// pack stays, whatever input came before it.
TEST(ReplaceFile, PackToolRefusesAnInputThatIsNoRegularFile) {
    filetest::TempDir dir;
    std::filesystem::create_directories(dir / "out");
    ASSERT_EQ(BuildPack(dir / "out", "the old pack"), 0);
    const std::map<std::string, std::string> before = Snapshot(dir / "out");
    const std::string fifo = dir / "pi\npe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, dir / "link");
    WriteHostFile(dir / "first.txt", "an input read before it");
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {fifo, "it is a FIFO, not a regular file"},
        {dir / "link", "it is a FIFO, not a regular file"},
        {"/dev/null", "it is a character device, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string said;
        // (A build that opens the FIFO as it is would wait for ever: the run
        // is ended after a minute.)
        const int status = RunPackTool(filetest::Quote(dir / "out/game") + " first.txt=" +
                                           filetest::Quote(dir / "first.txt") + " b.txt=" + filetest::Quote(c.path),
                                       &said, "", "timeout 60 ");
        EXPECT_EQ(status, 1 << 8) << said;
        EXPECT_EQ(said, "packtool: cannot read " + orm::ShownInLine(c.path) + ": " + c.why + "\n");
        EXPECT_EQ(Snapshot(dir / "out"), before);
    }
}

// An old pack in out/ (its files in before) and packtool started on stage/,
// which holds a.bin (3 MiB: more than packtool gathers before a write) and
// b.txt, held by the fault hook at its first write, while it reads a.bin.
void HoldPackToolAtItsFirstWrite(const filetest::TempDir& dir, std::map<std::string, std::string>& before,
                                 HeldProcess& tool) {
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directories(dir / "stage");
    ASSERT_EQ(BuildPack(dir / "out", "the old pack"), 0);
    before = Snapshot(dir / "out");
    WriteHostFile(dir / "stage/a.bin", std::string(3 << 20, 'a'));
    WriteHostFile(dir / "stage/b.txt", "b");
    ASSERT_TRUE(tool.Start("MARROW_FILE_FAULT=write:1:STOP " + filetest::Quote(kTool) + " " +
                           filetest::Quote(dir / "out/game") + " " + filetest::Quote(dir / "stage") +
                           " >/dev/null"))
        << tool.Said();
}

// A file of a folder input that becomes a FIFO (or a link to one) after the
// folder was listed, while an earlier input is read, is refused as above. The
// fault hook holds packtool at its first write, which comes while it reads
// the first file (larger than what it gathers before a write).
TEST(ReplaceFile, PackToolRefusesAFileTurnedIntoAFifoAfterTheListing) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to a FIFO" : "a FIFO");
        filetest::TempDir dir;
        std::map<std::string, std::string> before;
        HeldProcess tool;
        HoldPackToolAtItsFirstWrite(dir, before, tool);
        if (HasFatalFailure()) return;
        std::filesystem::remove(dir / "stage/b.txt");
        if (link) {
            ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
            std::filesystem::create_symlink("../fifo", dir / "stage/b.txt");
        } else {
            ASSERT_EQ(::mkfifo((dir / "stage/b.txt").c_str(), 0600), 0);
        }
        const int status = tool.Continue();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << tool.Said();
        EXPECT_EQ(tool.Said(), "MARROW_FILE_FAULT: stopped\npacktool: cannot read " + (dir / "stage/b.txt") +
                                   ": it is a FIFO, not a regular file\n");
        EXPECT_EQ(Snapshot(dir / "out"), before);
    }
}

// A process that holds a write lease on a file until it is told to give it
// up (an open by another program tells it): it then writes what it kept
// back into the file, as a holder of cached writes does, and gives the lease
// up. Each test waits for the holder's line, not for a time.
class LeaseHolder {
public:
    // Takes the lease; false with *error (0 when the holder ended without
    // saying why) when it cannot be had.
    bool Start(const std::string& path, const std::string& kept, int* error) {
        int ready[2];
        if (::pipe(ready) != 0) return false;
        sigset_t io;
        sigemptyset(&io);
        sigaddset(&io, SIGIO);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::sigprocmask(SIG_BLOCK, &io, nullptr);
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
                const char error = static_cast<char>(errno);
                (void)!::write(ready[1], &error, 1);
                ::_exit(1);
            }
            (void)!::write(ready[1], "", 1);
            // The kernel takes a lease back after its lease time (45 s
            // unless set otherwise): the wait is longer.
            const timespec limit{120, 0};
            siginfo_t info;
            if (::sigtimedwait(&io, &info, &limit) != SIGIO) ::_exit(2);
            const bool wrote = ::pwrite(fd, kept.data(), kept.size(), 0) == static_cast<ssize_t>(kept.size());
            ::_exit(wrote && ::fcntl(fd, F_SETLEASE, F_UNLCK) == 0 ? 0 : 3);
        }
        ::close(ready[1]);
        char said = 1;
        const ssize_t n = ::read(ready[0], &said, 1);
        ::close(ready[0]);
        if (n == 1 && said == 0) return true;
        *error = n == 1 ? static_cast<unsigned char>(said) : 0;
        return false;
    }
    // Its wait status once it has ended.
    int Wait() {
        int status = -1;
        if (m_pid > 0) ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }
    ~LeaseHolder() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
    }

private:
    pid_t m_pid = -1;
};

// A file that another program holds a lease on is read as a waiting open
// reads it: once the holder has given the lease up, with what the holder
// wrote before it did, and the pack is written (a build that refused it took
// the lease's "Resource temporarily unavailable" for a failed read).
TEST(ReplaceFile, PackToolReadsAFileOnceItsLeaseIsGivenUp) {
    filetest::TempDir dir;
    std::filesystem::create_directories(dir / "in");
    WriteHostFile(dir / "in/a.txt", "first");
    WriteHostFile(dir / "in/l.txt", "old text");
    LeaseHolder holder;
    int error = 0;
    if (!holder.Start(dir / "in/l.txt", "new text", &error)) {
        // (EINVAL: leases are turned off, or the file system has none.)
        if (error == EINVAL) GTEST_SKIP() << "no leases on " << dir.path();
        FAIL() << "no lease on the file: " << (error ? std::strerror(error) : "the holder ended");
    }
    std::string said;
    const int status = RunPackTool(filetest::Quote(dir / "game") + " " + filetest::Quote(dir / "in"), &said, "",
                                   "timeout 240 ");
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "");
    EXPECT_EQ(holder.Wait(), 0) << "the holder was not told to give the lease up";
    filetest::TempDir out;
    ASSERT_EQ(RunPackTool("-x " + filetest::Quote(dir / "game") + " " + filetest::Quote(out.path()) + " l.txt a.txt",
                          &said),
              0)
        << said;
    EXPECT_EQ(ReadHostFile(out / "l.txt"), "new text");
    EXPECT_EQ(ReadHostFile(out / "a.txt"), "first");
}

// A file that shrinks or grows while packtool reads it writes no pack: the
// line names it, the status is 1 and the old pack stays (a build that read to
// the end it found packed what it read, status 0, without a word). The fault
// hook holds packtool at its first write, which comes once it has read the
// first MiB of the file.
TEST(ReplaceFile, PackToolRefusesAFileThatChangesWhileItIsRead) {
    const struct {
        const char* what;
        uint64_t size;  // what the file is cut or grown to while packtool is held
    } cases[] = {{"cut short of what was read", 1 << 19},
                 {"cut short of its size", 2 << 20},
                 {"grown by a byte", (3 << 20) + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        filetest::TempDir dir;
        std::map<std::string, std::string> before;
        HeldProcess tool;
        HoldPackToolAtItsFirstWrite(dir, before, tool);
        if (HasFatalFailure()) return;
        std::filesystem::resize_file(dir / "stage/a.bin", c.size);
        const int status = tool.Continue();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << tool.Said();
        EXPECT_EQ(tool.Said(), "MARROW_FILE_FAULT: stopped\npacktool: cannot read " + (dir / "stage/a.bin") +
                                   ": it changed while it was read\n");
        EXPECT_TRUE(Snapshot(dir / "out") == before) << "the old pack was not kept";
    }
}

}  // namespace
