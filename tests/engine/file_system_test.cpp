// File systems: behaviour shared by the disk and the in-memory back end runs as
// one table against both; what only one of them does follows.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/file/disk_file_system.h"
#include "engine/file/memory_file_system.h"
#include "engine/file/mount_manager.h"
#include "file_test_util.h"
#include "tests/common/captured_output.h"
#include "tests/common/named_pipe.h"

using namespace orm;
using filetest::TempDir;

namespace {

using StreamPtr = std::unique_ptr<Stream_c>;

// Selects the back end a SharedFs test runs against; each TEST_P below runs once per value.
enum class Backend { Disk, Memory };

// Each test gets its own file system, and the fixture holds one reference to it from SetUp to
// TearDown. The disk back end works inside a fresh scratch directory, so every relative name is
// prefixed with that directory. The memory back end leaves root_ empty, so names reach it exactly
// as written.
class SharedFs : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Disk) {
            fs_ = new WinFileSystem_c();
            root_ = dir_.path() + "/";
        } else {
            fs_ = new RamFileSystem_c();
        }
        fs_->AddRef();
    }
    void TearDown() override { fs_->Release(); }

    // Turns a test-relative name into the name the back end sees. For example, "a.bin" becomes
    // "<scratch>/a.bin" on the disk and stays "a.bin" in memory.
    std::string P(const std::string& rel) const { return root_ + rel; }

    // Writes a file and closes it.
    void Put(const std::string& rel, const std::string& bytes) {
        // Passing false asks for a fresh, truncated file, as CreateTruncatesAppendKeeps shows. The
        // stream closes when s leaves scope. A failed ASSERT here ends only this helper, not the
        // calling test.
        StreamPtr s(fs_->OpenWrite(P(rel).c_str(), false, 0));
        ASSERT_TRUE(s && s->IsWritable()) << rel;
        ASSERT_EQ(s->Write(bytes.data(), static_cast<u32>(bytes.size())), bytes.size());
    }
    std::string Get(const std::string& rel) {
        // Failure to open yields the "<missing>" text rather than an error, so a comparison with
        // the expected contents fails with a readable value. Otherwise the whole Size() is read in
        // a single call.
        StreamPtr s(fs_->OpenRead(P(rel).c_str(), kShareRead, 0));
        if (!s || !s->IsReadable()) return "<missing>";
        std::string out(static_cast<size_t>(s->Size()), '\0');
        EXPECT_EQ(s->Read(out.data(), static_cast<u32>(out.size())), out.size());
        return out;
    }
    bool Readable(const std::string& rel) {
        StreamPtr s(fs_->OpenRead(P(rel).c_str(), kShareRead, 0));
        return s && s->IsReadable();
    }

    // The scratch directory is made for both back ends, though only the disk one puts anything in
    // it.
    TempDir dir_;
    std::string root_;
    FileSystem_c* fs_ = nullptr;
};

TEST_P(SharedFs, WriteReadAndPositions) {
    Put("a.bin", "0123456789ABCDEFGHIJ");
    EXPECT_EQ(Get("a.bin"), "0123456789ABCDEFGHIJ");
    EXPECT_EQ(fs_->FileSize(P("a.bin").c_str()), 20u);

    StreamPtr s(fs_->OpenRead(P("a.bin").c_str(), kShareRead, 0));
    ASSERT_TRUE(s && s->IsReadable());
    EXPECT_FALSE(s->IsWritable());
    char buf[128] = {};
    // Positioned reads leave the position alone.
    EXPECT_EQ(s->ReadAt(buf, 3, 5), 3u);
    EXPECT_EQ(std::string(buf, 3), "567");
    EXPECT_EQ(s->Tell(), 0);
    // A read past the end returns what is there and stops at the size.
    s->Seek(10, Stream_c::kSeekEnd);
    // Whatever the earlier seek past the end did, 10 back from the end of the 20 bytes lands at
    // 10. A read of 100 then returns only the 10 bytes left and moves Tell to 20, and a further
    // read returns 0.
    s->Seek(-10, Stream_c::kSeekEnd);
    EXPECT_EQ(s->Tell(), 10);
    EXPECT_EQ(s->Read(buf, 100), 10u);
    EXPECT_EQ(std::string(buf, 10), "ABCDEFGHIJ");
    EXPECT_EQ(s->Tell(), 20);
    EXPECT_EQ(s->Read(buf, 100), 0u);
    // A seek to a negative position fails and leaves the position.
    s->Seek(-25, Stream_c::kSeekCurrent);
    EXPECT_EQ(s->Tell(), 20);
    // An absolute seek to -1 fails the same way. A positioned read at a negative offset returns
    // nothing.
    s->Seek(-1, Stream_c::kSeekStart);
    EXPECT_EQ(s->Tell(), 20);
    EXPECT_EQ(s->ReadAt(buf, 4, -2), 0u);
}

TEST_P(SharedFs, CreateTruncatesAppendKeeps) {
    Put("f.txt", "0123456789");
    {
        // Passing true opens for appending: the old 10 bytes stay and the position starts at the
        // end.
        StreamPtr s(fs_->OpenWrite(P("f.txt").c_str(), true, 0));
        ASSERT_TRUE(s && s->IsWritable());
        EXPECT_EQ(s->Tell(), 10);
        EXPECT_EQ(s->Write("xy", 2), 2u);
        // WriteAt overwrites byte 0 without moving the position. The stream therefore ends at 10 +
        // 2 = 12 and holds "Q123456789xy".
        EXPECT_EQ(s->WriteAt("Q", 1, 0), 1u);
        EXPECT_EQ(s->Tell(), 12);
    }
    EXPECT_EQ(Get("f.txt"), "Q123456789xy");
    {
        // Opening with false again truncates the same file to zero bytes.
        StreamPtr s(fs_->OpenWrite(P("f.txt").c_str(), false, 0));
        ASSERT_TRUE(s && s->IsWritable());
        EXPECT_EQ(s->Tell(), 0);
        EXPECT_EQ(s->Size(), 0);
    }
    EXPECT_EQ(fs_->FileSize(P("f.txt").c_str()), 0u);
}

TEST_P(SharedFs, ExistsDeleteAndMissing) {
    EXPECT_FALSE(fs_->Exists(P("none").c_str()));
    EXPECT_FALSE(Readable("none"));
    EXPECT_EQ(fs_->FileSize(P("none").c_str()), 0u);
    EXPECT_FALSE(fs_->Delete(P("none").c_str()));
    Put("x", "1");
    EXPECT_TRUE(fs_->Exists(P("x").c_str()));
    EXPECT_TRUE(fs_->Delete(P("x").c_str()));
    EXPECT_FALSE(fs_->Exists(P("x").c_str()));
    // The outputs start non-zero so that the check below proves a failed FileTimes writes zero
    // into all three.
    u64 c = 1, a = 1, w = 1;
    EXPECT_FALSE(fs_->FileTimes(P("none").c_str(), &c, &a, &w));
    EXPECT_EQ(c + a + w, 0u);
}

TEST_P(SharedFs, Directories) {
    // A file cannot be created in a directory that does not exist.
    {
        StreamPtr s(fs_->OpenWrite(P("dir/x").c_str(), false, 0));
        EXPECT_FALSE(s && s->IsWritable());
    }
    EXPECT_FALSE(fs_->DirExists(P("dir").c_str()));
    EXPECT_FALSE(fs_->CreateDir(P("dir/sub").c_str()));  // parent missing
    EXPECT_TRUE(fs_->CreateDir(P("dir").c_str()));
    EXPECT_TRUE(fs_->DirExists(P("dir").c_str()));
    // A trailing separator still names the directory.
    EXPECT_TRUE(fs_->DirExists(P("dir/").c_str()));
    EXPECT_TRUE(fs_->CreateDir(P("dir/sub").c_str()));
    Put("dir/x", "data");
    EXPECT_EQ(Get("dir/x"), "data");
    EXPECT_EQ(Get("dir\\x"), "data");  // either separator
    EXPECT_FALSE(fs_->RemoveDir(P("dir").c_str()));  // not empty
    // Removal order matters: the subdirectory and the file go first, and only then does RemoveDir
    // on dir succeed.
    EXPECT_TRUE(fs_->RemoveDir(P("dir/sub").c_str()));
    EXPECT_TRUE(fs_->Delete(P("dir/x").c_str()));
    EXPECT_TRUE(fs_->RemoveDir(P("dir").c_str()));
    EXPECT_FALSE(fs_->DirExists(P("dir").c_str()));
    // Removing a directory that is already gone fails.
    EXPECT_FALSE(fs_->RemoveDir(P("dir").c_str()));
}

TEST_P(SharedFs, NamesDifferingOnlyInCaseMeetTheSameFile) {
    ASSERT_TRUE(fs_->CreateDir(P("Save").c_str()));
    Put("Save/A.bin", "payload");
    EXPECT_EQ(Get("save/a.BIN"), "payload");
    EXPECT_TRUE(fs_->Exists(P("SAVE/a.bin").c_str()));
    EXPECT_TRUE(fs_->DirExists(P("sAvE").c_str()));
    // Writing through another spelling replaces the same file.
    Put("save/a.bin", "new");
    EXPECT_EQ(Get("Save/A.bin"), "new");
    // ASCII letters only: é and É are other letters.
    Put("Save/\xC3\xA9t\xC3\xA9.bin", "summer");
    EXPECT_EQ(Get("SAVE/\xC3\xA9t\xC3\xA9.BIN"), "summer");
    EXPECT_FALSE(fs_->Exists(P("save/\xC3\x89T\xC3\x89.bin").c_str()));
}

// "." and ".." name a folder and its parent: no file or folder is made under
// either name, on the disk and in memory alike, and the folder stays as it was.
TEST_P(SharedFs, DotNamesMakeNoFileOrFolder) {
    ASSERT_TRUE(fs_->CreateDir(P("dir").c_str()));
    Put("dir/x", "x");
    // The list covers both separators and a trailing separator after ".". For each name, neither
    // opening for writing nor moving a file onto it may create anything.
    for (const char* name : {".", "..", "dir/.", "dir/..", "dir\\..", "dir/./"}) {
        StreamPtr s(fs_->OpenWrite(P(name).c_str(), false, 0));
        EXPECT_FALSE(s && s->IsWritable()) << name;
        s.reset();
        EXPECT_FALSE(fs_->Move(P("dir/x").c_str(), P(name).c_str())) << name;
        // The disk answers that a folder of that name is there.
        if (GetParam() == Backend::Memory) {
            // These calls pass name without P(); for the memory back end P() returns the name
            // unchanged anyway.
            EXPECT_FALSE(fs_->CreateDir(name)) << name;
            EXPECT_FALSE(fs_->Exists(name) || fs_->DirExists(name)) << name;
        }
    }
    EXPECT_EQ(Get("dir/x"), "x");
    EXPECT_TRUE(fs_->Delete(P("dir/x").c_str()));
    EXPECT_TRUE(fs_->RemoveDir(P("dir").c_str()));  // nothing else was made in it
}

// The name generator gives the two runs the suffixes Disk and Memory, so a failure report shows
// which back end failed.
INSTANTIATE_TEST_SUITE_P(Backends, SharedFs, ::testing::Values(Backend::Disk, Backend::Memory),
                         [](const auto& info) { return info.param == Backend::Disk ? "Disk" : "Memory"; });

// ------------------------------------------------------------------ disk only

TEST(DiskFs, TimesFromTouchAreHundredNanosecondsSince1601) {
    TempDir dir;
    const std::string file = dir / "dated.txt";
    // touch -d sets the access and modification times to the given instant. That instant is
    // 1577934245 s after 1970, plus 11644473600 s from 1601 to 1970, which is 13222407845 s. Times
    // 10^7 hundred-nanosecond units per second, this gives the 132224078450000000 expected below.
    ASSERT_EQ(filetest::Shell("touch -d '2020-01-02 03:04:05 UTC' " + filetest::Quote(file)), 0);
    WinFileSystem_c fs;
    u64 c = 0, a = 0, w = 0;
    ASSERT_TRUE(fs.FileTimes(file.c_str(), &c, &a, &w));
    EXPECT_EQ(w, 132224078450000000ull);
    EXPECT_EQ(a, 132224078450000000ull);
    // Only non-zero is required of the first value, since touch does not set it to the given date.
    EXPECT_NE(c, 0u);
    StreamPtr s(fs.OpenRead(file.c_str(), kShareRead, 0));
    ASSERT_TRUE(s && s->IsReadable());
    u64 c2 = 0, a2 = 0, w2 = 0;
    // The open stream reports the same write time as the path-based query.
    ASSERT_TRUE(s->GetTimes(&c2, &a2, &w2));
    EXPECT_EQ(w2, 132224078450000000ull);
}

TEST(DiskFs, EmptyDirectoryListsDotEntriesThenEnds) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "empty").c_str(), 0777), 0);
    WinFileSystem_c fs;
    std::unique_ptr<DirEnum_c> e(fs.OpenDir((dir / "empty").c_str()));
    ASSERT_TRUE(e);
    std::multiset<std::string> names;
    DirEntry_s entry;
    // Next keeps returning entries until it returns false; every entry of an empty directory must
    // be flagged as a directory.
    while (e->Next(&entry)) {
        names.insert(entry.name);
        EXPECT_EQ(entry.isDirectory, 1);
    }
    EXPECT_EQ(names, (std::multiset<std::string>{".", ".."}));
    // Once the end is reached, further calls keep returning false.
    EXPECT_FALSE(e->Next(&entry));
    // A missing directory gives an enumerator without entries.
    std::unique_ptr<DirEnum_c> missing(fs.OpenDir((dir / "missing").c_str()));
    // OpenDir gives an enumerator even for a missing directory; the emptiness shows only through
    // Next.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->Next(&entry));
}

TEST(DiskFs, ListingReportsFilesAndDirectories) {
    TempDir dir;
    ASSERT_EQ(filetest::Shell("mkdir " + filetest::Quote(dir / "Sub") + " && echo hi > " + filetest::Quote(dir / "File.txt")), 0);
    WinFileSystem_c fs;
    std::unique_ptr<DirEnum_c> e(fs.OpenDir(dir.path().c_str()));
    std::set<std::pair<std::string, int>> seen;
    DirEntry_s entry;
    while (e->Next(&entry)) seen.insert({entry.name, entry.isDirectory});
    EXPECT_TRUE(seen.count({"Sub", 1}));
    EXPECT_TRUE(seen.count({"File.txt", 0}));
    // Four entries: ".", "..", Sub and File.txt. The count also shows that no other entries are
    // reported.
    EXPECT_EQ(seen.size(), 4u);
}

TEST(DiskFs, LongDirectoryPathsAreNeverCut) {
    TempDir dir;
    // A directory whose path is longer than 259 bytes lists in full ...
    std::string deep = dir.path();
    while (deep.size() < 300) deep += "/" + std::string(40, 'd');
    ASSERT_EQ(filetest::Shell("mkdir -p " + filetest::Quote(deep) + " && touch " + filetest::Quote(deep + "/leaf")), 0);
    WinFileSystem_c fs;
    std::unique_ptr<DirEnum_c> e(fs.OpenDir(deep.c_str()));
    ASSERT_TRUE(e);
    std::set<std::string> names;
    DirEntry_s entry;
    while (e->Next(&entry)) names.insert(entry.name);
    EXPECT_TRUE(names.count("leaf"));
    // ... and a missing directory whose first 259 bytes name an existing one does
    // not list that one.
    std::string prefix = dir.path() + "/";
    // The prefix is padded to exactly 258 bytes. The first 259 bytes of longer are then that
    // existing directory plus "/", and the rest names something that does not exist.
    prefix += std::string(258 - prefix.size(), 'p');
    ASSERT_EQ(prefix.size(), 258u);
    ASSERT_EQ(mkdir(prefix.c_str(), 0777), 0);
    const std::string longer = prefix + "/and-more-that-does-not-exist";
    std::unique_ptr<DirEnum_c> cut(fs.OpenDir(longer.c_str()));
    // Either no enumerator or one without entries is accepted, as long as the existing prefix
    // directory is not listed.
    EXPECT_FALSE(cut && cut->Next(&entry));
    EXPECT_FALSE(fs.DirExists(longer.c_str()));
}

TEST(DiskFs, MixedCaseNameFromAnotherProgramOpensThroughOtherCase) {
    TempDir dir;
    ASSERT_EQ(filetest::Shell("mkdir -p " + filetest::Quote(dir / "Data/TexTures") + " && printf 'mixed' > " +
                              filetest::Quote(dir / "Data/TexTures/Stone.DDS")),
              0);
    MountManager_c mm;
    // The disk file system is mounted at "/". The value AddRef returns is what Mount receives, so
    // the manager gets its own reference.
    mm.Mount("/", (new WinFileSystem_c())->AddRef(), false);
    const std::string path = dir.path() + "/data/textures/stone.dds";
    u8* buffer = nullptr;
    // The host holds Data/TexTures/Stone.DDS, but the all-lowercase path finds it and 5 bytes come
    // back. EXPECT_STREQ below needs a zero byte after them, which this call with true is expected
    // to supply. The later call with false is compared with memcmp over 5 bytes instead.
    EXPECT_EQ(mm.ReadWholeFile(path.c_str(), &buffer, true), 5u);
    ASSERT_TRUE(buffer);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "mixed");
    // The buffer comes from the engine's allocator and goes back through EngineFree.
    EngineFree(buffer);
    // Backslashes and yet another mix of case reach the same file.
    EXPECT_TRUE(mm.Exists((dir.path() + "\\DATA\\textures\\STONE.dds").c_str()));
    // The exact name wins when both spellings exist.
    filetest::WriteHostFile(dir / "Data/TexTures/stone.dds", "exact");
    buffer = nullptr;
    // Asking with the exact spelling of the new lowercase file reads "exact", not the mixed-case
    // original.
    EXPECT_EQ(mm.ReadWholeFile((dir.path() + "/Data/TexTures/stone.dds").c_str(), &buffer, false), 5u);
    EXPECT_EQ(std::memcmp(buffer, "exact", 5), 0);
    EngineFree(buffer);
}

TEST(DiskFs, NonAsciiPathReachesTheHostUnchanged) {
    TempDir dir;
    const std::string name = "Gr\xC3\xBC\xC3\x9F" "e-\xE6\x97\xA5\xE6\x9C\xAC.txt";
    WinFileSystem_c fs;
    {
        // The name's bytes are passed through as they are. ReadHostFile then opens the same bytes
        // through the standard library, and finds the file only if nothing was re-encoded on the
        // way.
        StreamPtr s(fs.OpenWrite((dir / name).c_str(), false, 0));
        ASSERT_TRUE(s && s->IsWritable());
        s->Write("u", 1);
    }
    EXPECT_EQ(filetest::ReadHostFile(dir / name), "u");
}

TEST(DiskFs, MoveNeverReplacesAndDirectoriesAreNotFiles) {
    TempDir dir;
    filetest::WriteHostFile(dir / "a", "A");
    filetest::WriteHostFile(dir / "b", "B");
    WinFileSystem_c fs;
    // The destination exists, so the move fails and b keeps its contents.
    EXPECT_FALSE(fs.Move((dir / "a").c_str(), (dir / "b").c_str()));
    EXPECT_EQ(filetest::ReadHostFile(dir / "b"), "B");
    // A free destination name succeeds, and the source name disappears.
    EXPECT_TRUE(fs.Move((dir / "a").c_str(), (dir / "c").c_str()));
    EXPECT_EQ(filetest::ReadHostFile(dir / "c"), "A");
    EXPECT_FALSE(fs.Exists((dir / "a").c_str()));
    // Creating an existing directory succeeds; a directory does not open as a file.
    EXPECT_TRUE(fs.CreateDir(dir.path().c_str()));
    StreamPtr s(fs.OpenRead(dir.path().c_str(), kShareRead, 0));
    EXPECT_FALSE(s && s->IsReadable());
    // Delete refuses a directory.
    EXPECT_FALSE(fs.Delete(dir.path().c_str()));
}

// What stands in a file's place and is not one opens neither for reading nor
// for writing, at once (a pipe without a writer would block the open for
// ever), and the debug output names it; a device is not even opened.
TEST(DiskFs, OnlyRegularFilesOpen) {
    TempDir dir;
    ASSERT_TRUE(namedpipe::Make(dir / "pipe"));
    // A socket bound to a path leaves a socket file there for the cases below.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sockPath = dir / "socket";
    // The path must fit sun_path with its terminating zero, which the memcpy copies along.
    ASSERT_LT(sockPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, sockPath.c_str(), sockPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {
        {dir / "pipe", "a named pipe"},
        {sockPath, "a socket"},
        {"/dev/null", "a device"},
        {"/dev/zero", "a device"},
        {dir.path(), "a folder"},
    };
    WinFileSystem_c fs;
    for (const auto& c : cases) {
        // Mode 0 opens for reading, mode 1 for writing with false (truncate) and mode 2 for
        // writing with true (append).
        for (const int mode : {0, 1, 2}) {
            SCOPED_TRACE(c.path + " mode " + std::to_string(mode));
            bool opened = true;
            // Stdout is captured so the exact message for each refused open can be compared below.
            capturedoutput::CaptureStdout();
            // Each open goes through CallsWithoutBlocking, because opening a pipe that has no
            // writer would otherwise hang the test.
            EXPECT_TRUE(namedpipe::CallsWithoutBlocking(c.path, [&] {
                StreamPtr s(mode == 0 ? fs.OpenRead(c.path.c_str(), kShareRead, 0)
                                      : fs.OpenWrite(c.path.c_str(), mode == 2, kShareRead));
                opened = s && (s->IsReadable() || s->IsWritable());
            }));
            const std::string said = capturedoutput::GetCapturedStdout();
            EXPECT_FALSE(opened);
            // Every mode, including both write modes, must print the same single line, ending in a
            // newline, that names the path and its kind.
            EXPECT_EQ(said, c.path + " is " + c.kind + ", not a regular file: it is not opened\n");
        }
    }
    ::close(sock);
    // A regular file, and a new one, open as before.
    StreamPtr created(fs.OpenWrite((dir / "new").c_str(), false, kShareRead));
    ASSERT_TRUE(created && created->IsWritable());
    EXPECT_EQ(created->Write("abc", 3), 3u);
    created.reset();
    StreamPtr read(fs.OpenRead((dir / "new").c_str(), kShareRead, 0));
    ASSERT_TRUE(read && read->IsReadable());
    char buffer[4] = {};
    EXPECT_EQ(read->Read(buffer, 4), 3u);
    EXPECT_STREQ(buffer, "abc");
}

TEST(DiskFs, MemoryMappingReadsAndWritesTheFile) {
    TempDir dir;
    std::string content(10000, 'a');
    content[5000] = 'Z';
    filetest::WriteHostFile(dir / "m.bin", content);
    WinFileSystem_c fs;
    {
        // The file is opened with true, so its 10000 bytes are kept for the mapping.
        StreamPtr s(fs.OpenWrite((dir / "m.bin").c_str(), true, 0));
        ASSERT_TRUE(s && s->IsWritable());
        // The mapping asks with 1 here, where the read-only stream below passes 0.
        std::unique_ptr<MemoryMappable_c> map(s->CreateMapping(1, 0));
        ASSERT_TRUE(map);
        // The view starts at byte 4999, so view[1] is byte 5000, the 'Z'. Passing false asks for a
        // writable view, which the read-only mapping below refuses.
        char* view = static_cast<char*>(map->MapView(4999, 10, false));
        ASSERT_TRUE(view);
        EXPECT_EQ(view[1], 'Z');
        view[0] = 'Y';
        EXPECT_TRUE(map->UnmapView(view));
        // A view can be unmapped only once.
        EXPECT_FALSE(map->UnmapView(view));
        // 9000 + 2000 = 11000 runs past the 10000-byte file, so no view is given.
        EXPECT_EQ(map->MapView(9000, 2000, true), nullptr);  // past the mapping
    }
    // The 'Y' written through the view is in the host file after unmapping and closing.
    EXPECT_EQ(filetest::ReadHostFile(dir / "m.bin")[4999], 'Y');
    // A read-only stream cannot give a writable mapping but can be viewed.
    StreamPtr r(fs.OpenRead((dir / "m.bin").c_str(), kShareRead, 0));
    std::unique_ptr<MemoryMappable_c> ro(r->CreateMapping(0, 0));
    ASSERT_TRUE(ro);
    EXPECT_EQ(ro->MapView(0, 0, false), nullptr);
    // Size 0 with true gives a read-only view in which byte 5000 can be read.
    const char* v = static_cast<const char*>(ro->MapView(0, 0, true));
    ASSERT_TRUE(v);
    EXPECT_EQ(v[5000], 'Z');
}

// ---------------------------------------------------------------- memory only

TEST(MemoryFs, SharingRuleOneWriterOrManyReaders) {
    RamFileSystem_c fs;
    StreamPtr w(fs.OpenWrite("f", false, 0));
    ASSERT_TRUE(w);
    // While a writer is open, no other writer or reader can open the file, and it can be neither
    // deleted nor moved.
    EXPECT_EQ(fs.OpenWrite("f", true, 0), nullptr);
    EXPECT_EQ(fs.OpenRead("f", kShareRead, 0), nullptr);
    EXPECT_FALSE(fs.Delete("f"));
    EXPECT_FALSE(fs.Move("f", "g"));
    w->Write("0123456789", 10);
    w.reset();
    StreamPtr r1(fs.OpenRead("f", kShareRead, 0));
    // "F" opens the same file as "f", and any number of readers can share it.
    StreamPtr r2(fs.OpenRead("F", kShareRead, 0));
    ASSERT_TRUE(r1 && r2);
    EXPECT_FALSE(r1->IsSeekable());
    // A reader being open also keeps writers out.
    EXPECT_EQ(fs.OpenWrite("f", true, 0), nullptr);
    // The in-memory stream's seek answers with a flag.
    EXPECT_EQ(r1->Seek(11, Stream_c::kSeekStart), 0);
    EXPECT_EQ(r1->Tell(), 0);
    EXPECT_EQ(r1->Seek(10, Stream_c::kSeekStart), 1);
    EXPECT_EQ(r1->Tell(), 10);
    u32 size = 0;
    // The reader exposes the file's bytes directly along with their count.
    const void* p = r2->GetReadPointer(&size);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);
    EXPECT_TRUE(r1->Close());
    // A second Close on the same stream returns false.
    EXPECT_FALSE(r1->Close());
}

TEST(MemoryFs, OffsetsOutsideTheFileSizeRangeAreRefused) {
    RamFileSystem_c fs;
    StreamPtr w(fs.OpenWrite("big", false, 0));
    ASSERT_TRUE(w);
    const struct {
        i64 offset;
        u32 count;
    } cases[] = {{-1, 4}, {-0x100000000ll, 4}, {0x7FFFFFFF, 1}, {0x7FFFFFF0, 0x20}, {0x80000000ll, 4}, {0x100000000ll, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(w->WriteAt("abcdefghijklmnopqrstuvwxyz0123456789", c.count, c.offset), 0u) << c.offset;
        EXPECT_EQ(w->Size(), 0) << c.offset;
    }
    EXPECT_EQ(w->Seek(-1, Stream_c::kSeekStart), 0);
    // A current-relative seek whose target would overflow 64 bits is refused too.
    EXPECT_EQ(w->Seek(0x7FFFFFFFFFFFFFFFll, Stream_c::kSeekCurrent), 0);
    // Writing beyond the end grows the file; the gap reads as zeros.
    EXPECT_EQ(w->WriteAt("x", 1, 40000), 1u);
    // One byte at offset 40000 makes the size 40001.
    EXPECT_EQ(w->Size(), 40001);
    w.reset();
    StreamPtr r(fs.OpenRead("big", kShareRead, 0));
    char buf[4] = {1, 1, 1, 1};
    // Asking for 4 bytes at 39998 returns 3 (39998 to 40000). The first is a zero from the gap,
    // and the third is the 'x'.
    EXPECT_EQ(r->ReadAt(buf, 4, 39998), 3u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[2], 'x');
    EXPECT_EQ(r->ReadAt(buf, 4, -3), 0u);
}

TEST(MemoryFs, MoveRenamesInsideItsDirectoryAndOntoItself) {
    RamFileSystem_c fs;
    ASSERT_TRUE(fs.CreateDir("a"));
    ASSERT_TRUE(fs.CreateDir("b"));
    auto put = [&](const char* path, const char* text) {
        StreamPtr w(fs.OpenWrite(path, false, 0));
        ASSERT_TRUE(w);
        w->Write(text, static_cast<u32>(std::strlen(text)));
    };
    put("a/x", "X");
    put("b/y", "keep");
    // Only the name part of the destination is used: the file becomes a/y in its own directory,
    // and b/y is left alone.
    EXPECT_TRUE(fs.Move("a/x", "b/y"));
    EXPECT_TRUE(fs.Exists("a/y"));
    EXPECT_FALSE(fs.Exists("a/x"));
    EXPECT_TRUE(fs.Exists("b/y"));  // the file that was not replaced stays
    // Moving a file onto its own name keeps it whole.
    EXPECT_TRUE(fs.Move("a/y", "A/Y"));
    StreamPtr r(fs.OpenRead("a/y", kShareRead, 0));
    ASSERT_TRUE(r);
    char c = 0;
    EXPECT_EQ(r->Read(&c, 1), 1u);
    EXPECT_EQ(c, 'X');
    r.reset();
    // Replacing a file that is open fails and changes nothing.
    put("a/z", "Z");
    StreamPtr open(fs.OpenRead("a/z", kShareRead, 0));
    // The move fails while a reader holds a/z open, and succeeds once that reader is gone.
    EXPECT_FALSE(fs.Move("a/y", "a/z"));
    EXPECT_TRUE(fs.Exists("a/y"));
    open.reset();
    EXPECT_TRUE(fs.Move("a/y", "a/z"));
    EXPECT_FALSE(fs.Exists("a/y"));
    // A destination with an empty name part fails, and so does a missing source.
    EXPECT_FALSE(fs.Move("a/z", "a/"));
    EXPECT_FALSE(fs.Move("missing", "q"));
}

TEST(MemoryFs, RootAndListing) {
    RamFileSystem_c fs;
    // The empty name is the root: it exists, cannot be created or removed, and gives no enumerator
    // here.
    EXPECT_TRUE(fs.DirExists(""));
    EXPECT_FALSE(fs.RemoveDir(""));
    EXPECT_FALSE(fs.CreateDir(""));
    EXPECT_EQ(fs.OpenDir(""), nullptr);
    // The outputs start at 5; a memory file has no times, so FileTimes fails and zeroes all three.
    u64 c = 5, a = 5, w = 5;
    StreamPtr s(fs.OpenWrite("t", false, 0));
    s.reset();
    EXPECT_FALSE(fs.FileTimes("t", &c, &a, &w));
    EXPECT_EQ(c + a + w, 0u);
    // The empty name cannot be opened as a file.
    EXPECT_EQ(fs.OpenWrite("", false, 0), nullptr);
}

// A memory file system that reports its destruction.
class TrackedRamFs : public RamFileSystem_c {
public:
    // The flag belongs to the test and must outlive the file system.
    explicit TrackedRamFs(bool* destroyed) : destroyed_(destroyed) {}
    ~TrackedRamFs() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

TEST(MemoryFs, UnmountWithOpenStreamsDefersDeletion) {
    MountManager_c mm;
    bool destroyed = false;
    // The manager is handed the only counted reference to the file system.
    mm.Mount("tmp:", (new TrackedRamFs(&destroyed))->AddRef(), false);
    {
        StreamPtr w(mm.OpenWrite("tmp:f", false, 0));
        ASSERT_TRUE(w);
        w->Write("abc", 3);
    }
    StreamPtr r(mm.OpenRead("tmp:f", kShareRead, 0));
    ASSERT_TRUE(r);
    // While the reader is open, unmounting removes the name from the manager but does not destroy
    // the file system. The reader still reads its data, and destruction follows only when the
    // reader is released.
    mm.Unmount("tmp:");
    EXPECT_FALSE(destroyed);
    EXPECT_FALSE(mm.Exists("tmp:f"));
    char buf[3];
    EXPECT_EQ(r->Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "abc");
    r.reset();
    EXPECT_TRUE(destroyed);
}

}  // namespace
