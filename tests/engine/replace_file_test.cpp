// Whole files written whole or not at all: the replace-by-rename write path,
// its fault hook, the disk file system's replacing streams and the writers
// that sit on them here (the store stand-in's records and files, packs).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

// Notes of a change that are not certainly the engine's own, found beside a
// pack: opening the pack, and a save into the folder, leave the folder
// exactly as it was, with a line on standard error naming the note.
TEST(ReplaceFile, NotesNotCertainlyTheEnginesAreNotFollowed) {
    const std::string dead = std::to_string(DeadProcessId());
    const std::string note = ".game.pkdwin.~commit";
    // A note as an earlier build wrote it: its writer's process id, then each
    // file's target, temporary and kept old file.
    const std::string oldNote = "marrow-commit 1/" + dead + "/2/game.pkdwin/.game.pkdwin.~" + dead +
                                "-1.tmp//victim.txt/.victim.txt.~" + dead + "-2.tmp/";
    const std::string oldNoteKeptVictim = oldNote + ".victim.txt.~" + dead + "-2.tmp.old";
    const std::string keptVictim = ".victim.txt.~" + dead + "-2.tmp.old";
    // A writer of the pack killed before its index's rename leaves a real note.
    auto killedWriter = [](const std::string& f) { EXPECT_NE(BuildPack(f, "version two", "rename:3:KILL"), 0); };
    const struct {
        const char* what;
        bool asRoot;
        std::function<void(const std::string&)> plant;
    } cases[] = {
        {"an earlier build's note naming a file it never wrote", false,
         [&](const std::string& f) { WriteHostFile(f + "/" + note, oldNote); }},
        {"an earlier build's note naming a planted kept old file", false,
         [&](const std::string& f) {
             WriteHostFile(f + "/" + note, oldNoteKeptVictim);
             WriteHostFile(f + "/" + keptVictim, "planted");
         }},
        {"an earlier build's note naming a link as the kept old file", false,
         [&](const std::string& f) {
             WriteHostFile(f + "/" + note, oldNoteKeptVictim);
             std::filesystem::create_symlink("other.sav", f + "/" + keptVictim);
         }},
        {"another user's note", true,
         [&](const std::string& f) {
             WriteHostFile(f + "/" + note, oldNote);
             ASSERT_EQ(::chown((f + "/" + note).c_str(), 12345, 12345), 0);
         }},
        {"another user's note of this build naming this user's files as its new ones", true,
         [&](const std::string& f) {
             const std::string t1 = DeadWritersTemporary(f + "/game.pkdwin");
             const std::string t2 = DeadWritersTemporary(f + "/victim.txt");
             std::filesystem::remove(f + "/" + t1);
             std::filesystem::remove(f + "/" + t2);
             WriteHostFile(f + "/" + note, "marrow-commit 2/2/game.pkdwin/" + t1 + "/" +
                                               IdentityText(f + "/game.pkdwin") + "/-/victim.txt/" + t2 + "/" +
                                               IdentityText(f + "/victim.txt") + "/-");
             ASSERT_EQ(::chown((f + "/" + note).c_str(), 12345, 12345), 0);
         }},
        {"a killed writer's note, its pair since written over by hand", false,
         [&](const std::string& f) {
             killedWriter(f);
             WriteHostFile(f + "/game.pkdwin", "the user's own data file, longer than any pack here");
             WriteHostFile(f + "/game.pkiwin", "the user's own index file");
         }},
        {"a killed writer's note with a second name", false,
         [&](const std::string& f) {
             killedWriter(f);
             std::filesystem::create_hard_link(f + "/" + note, f + "/note-copy");
         }},
        {"a note that is a symbolic link", false,
         [&](const std::string& f) { std::filesystem::create_symlink("victim.txt", f + "/" + note); }},
    };
    for (const auto& c : cases) {
        for (const bool save : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (save ? ", then a save" : ", then a pack open"));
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
            c.plant(folder);
            std::map<std::string, std::string> expected = Snapshot(folder);
            std::string log;
            if (save) {
                testing::internal::CaptureStderr();
                EXPECT_TRUE(orm::ReplaceFileContents(folder + "/mine.sav", "saved", 5));
                log = testing::internal::GetCapturedStderr();
                expected["mine.sav"] = "saved";
            } else {
                filetest::Shell(filetest::Quote(kTool) + " -l " + filetest::Quote(folder + "/game") + " >/dev/null 2>" +
                                filetest::Quote(dir / "log"));
                log = ReadHostFile(dir / "log");
            }
            EXPECT_EQ(Snapshot(folder), expected);
            EXPECT_NE(log.find(folder + "/" + note + " is not followed: "), std::string::npos) << log;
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
        int err[2];
        ASSERT_EQ(::pipe(err), 0);
        const pid_t writer = ::fork();
        if (writer == 0) {
            ::setpgid(0, 0);
            ::dup2(err[1], 2);
            ::close(err[0]);
            ::close(err[1]);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            ::_exit(127);
        }
        ::setpgid(writer, writer);
        ::close(err[1]);
        FILE* errors = ::fdopen(err[0], "r");
        std::string said;
        char line[512];
        while (said.find("MARROW_FILE_FAULT: stopped") == std::string::npos && std::fgets(line, sizeof(line), errors))
            said += line;
        ASSERT_NE(said.find("MARROW_FILE_FAULT: stopped"), std::string::npos) << said;

        // Held: the data file is new, the index old, the note there.
        const std::map<std::string, std::string> held = Snapshot(folder);
        filetest::Shell(filetest::Quote(kTool) + " -l " + filetest::Quote(folder + "/game") + " >/dev/null 2>&1");
        ASSERT_TRUE(orm::ReplaceFileContents(folder + "/other.bin", "x", 1));
        std::map<std::string, std::string> now = Snapshot(folder);
        now.erase("other.bin");
        EXPECT_EQ(now, held);

        ::kill(-writer, SIGCONT);
        while (std::fgets(line, sizeof(line), errors)) said += line;
        std::fclose(errors);
        int status = 0;
        ::waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        EXPECT_NE(ReadHostFile(dir / "writer.out").find("1 entries"), std::string::npos);
        EXPECT_EQ(wholefile::Entries(folder), (std::set<std::string>{"game.pkdwin", "game.pkiwin", "other.bin"}));
        ASSERT_EQ(filetest::Shell(filetest::Quote(kTool) + " -x " + filetest::Quote(folder + "/game") + " " +
                                  filetest::Quote(dir / "x") + " a.txt >/dev/null 2>&1"),
                  0);
        EXPECT_EQ(ReadHostFile(dir / "x/a.txt"), "version two");
    }
}

}  // namespace
