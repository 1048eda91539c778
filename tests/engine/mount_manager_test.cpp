// The mount manager: prefixes, aliases, search order, write routing and the
// whole-file helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/core/engine.h"
#include "engine/file/disk_file_system.h"
#include "engine/file/memory_file_system.h"
#include "engine/file/mount_manager.h"
#include "file_test_util.h"

using namespace orm;
using filetest::TempDir;

namespace {

using StreamPtr = std::unique_ptr<Stream_c>;

// ASSERT macros return from this void helper on failure, so a failed open skips the write instead
// of dereferencing a null stream.
void PutFile(FileSystem_c& fs, const char* path, const std::string& bytes) {
    StreamPtr s(fs.OpenWrite(path, false, 0));
    ASSERT_TRUE(s && s->IsWritable()) << path;
    ASSERT_EQ(s->Write(bytes.data(), static_cast<u32>(bytes.size())), bytes.size());
}

std::string GetFile(FileSystem_c& fs, const char* path) {
    StreamPtr s(fs.OpenRead(path, kShareRead, 0));
    if (!s) return "<none>";
    // The buffer is sized from the stream's Size() and filled by a single Read.
    std::string out(static_cast<size_t>(s->Size()), '\0');
    s->Read(out.data(), static_cast<u32>(out.size()));
    return out;
}

// The reference taken here belongs to the caller, who releases it at the end of the test. Each
// Mount call is handed a separate AddRef, because the manager keeps the reference it receives, as
// the counts in the alias test show.
RamFileSystem_c* NewRam() { return static_cast<RamFileSystem_c*>((new RamFileSystem_c())->AddRef()); }

// A memory file system that logs the directories it creates.
class LoggingRamFs : public RamFileSystem_c {
public:
    // Records each path exactly as the manager passes it, before delegating, so tests can check
    // both the order and the spelling of directory creation.
    bool CreateDir(const char* path) override {
        log.push_back(path);
        return RamFileSystem_c::CreateDir(path);
    }
    std::vector<std::string> log;
};

TEST(MountManager, PrefixNormalisation) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"/", ""}, {"", ""}, {"host:", "host:"}, {"memory:", "memory:"}, {"/save", "save/"},
                 {"data\\x", "data/x/"}, {"\\a\\", "a/"}, {"save/", "save/"}};
    // Separators are unified to '/', leading separators are dropped and one trailing slash is
    // added, so "/save" becomes "save/". An empty prefix or one ending in a colon is kept as it
    // is.
    for (const auto& c : cases) EXPECT_EQ(MountManager_c::NormalisePrefix(c.in), c.out) << c.in;
}

TEST(MountManager, StartUpMountsTable) {
    // The engine, made before main, created the mounts and registers the manager.
    MountManager_c* mm = GetMountManager();
    ASSERT_NE(mm, nullptr);
    ASSERT_NE(GetEngine(), nullptr);
    const auto& systems = GetEngine()->GetSystems();
    EXPECT_NE(std::find(systems.begin(), systems.end(), static_cast<EngineSystem_c*>(mm)), systems.end());
    // Prefixes come back newest first. host: is an alias of the disk's empty prefix, so both reach
    // the same file system.
    EXPECT_EQ(mm->GetMountPrefixes(), (std::vector<std::string>{"memory:", "host:", ""}));
    EXPECT_EQ(mm->GetWritablePrefixes(), (std::vector<std::string>{"memory:", "host:", ""}));
    EXPECT_EQ(mm->FindFileSystem("host:"), mm->FindFileSystem("/"));
    EXPECT_NE(mm->FindFileSystem("memory:"), mm->FindFileSystem("/"));

    // memory:x goes to memory, x to the disk (the working directory).
    TempDir dir;
    PutFile(*mm, "memory:x", "mem");
    EXPECT_EQ(GetFile(*mm->FindFileSystem("memory:"), "x"), "mem");
    const std::string onDisk = dir / "x";
    PutFile(*mm, onDisk.c_str(), "disk");
    EXPECT_EQ(filetest::ReadHostFile(onDisk), "disk");
    EXPECT_EQ(GetFile(*mm, ("host:" + onDisk).c_str()), "disk");
    // A move between two different file systems fails and leaves the source in place.
    EXPECT_FALSE(mm->Move("memory:x", ("host:" + dir / "y").c_str()));
    EXPECT_TRUE(mm->Exists("memory:x"));
    // Every path begins with the disk's empty prefix; memory:y is still not on the disk.
    EXPECT_FALSE(mm->Move(onDisk.c_str(), "memory:y"));
    EXPECT_EQ(filetest::ReadHostFile(onDisk), "disk");
    EXPECT_FALSE(mm->Exists("memory:y"));
    // A move within one file system succeeds.
    EXPECT_TRUE(mm->Move("memory:x", "memory:z"));
    EXPECT_TRUE(mm->Exists("memory:z"));
    EXPECT_TRUE(mm->Delete("memory:z"));
}

TEST(MountManager, NewestMountWinsReadsLongestPrefixWinsWrites) {
    MountManager_c mm;
    RamFileSystem_c* older = NewRam();
    RamFileSystem_c* newer = NewRam();
    RamFileSystem_c* save = NewRam();
    PutFile(*older, "a.txt", "older");
    PutFile(*older, "only-old.txt", "o");
    PutFile(*newer, "a.txt", "newer");
    mm.Mount("/", older->AddRef(), false);
    mm.Mount("/", newer->AddRef(), false);
    mm.Mount("/save", save->AddRef(), false);
    // Reads try the mounts newest first, so the later mount at / shadows older's a.txt, while a
    // file that only the older mount has is still found.
    EXPECT_EQ(GetFile(mm, "a.txt"), "newer");
    EXPECT_EQ(GetFile(mm, "only-old.txt"), "o");
    EXPECT_EQ(mm.FileSize("only-old.txt"), 1u);

    // save/ is longer than the empty prefix; both "" mounts keep mounting order.
    EXPECT_EQ(mm.GetWritablePrefixes(), (std::vector<std::string>{"save/", "", ""}));
    // Writes go to the writable mount with the longest matching prefix, and that prefix is
    // stripped, so save holds slot1 rather than save/slot1.
    PutFile(mm, "save/slot1", "S");
    EXPECT_TRUE(save->Exists("slot1"));
    EXPECT_FALSE(older->Exists("save/slot1") || newer->Exists("save/slot1"));
    PutFile(mm, "w.txt", "W");
    EXPECT_TRUE(older->Exists("w.txt"));  // the first mount at "" takes writes
    EXPECT_FALSE(newer->Exists("w.txt"));

    // A read-only mount serves reads but never writes.
    RamFileSystem_c* ro = NewRam();
    PutFile(*ro, "r", "ro");
    // The third argument marks the mount read-only, which keeps it out of the writable list.
    mm.Mount("ro:", ro->AddRef(), true);
    EXPECT_EQ(GetFile(mm, "ro:r"), "ro");
    PutFile(mm, "ro:r", "elsewhere");  // the empty prefix takes it
    EXPECT_EQ(GetFile(*ro, "r"), "ro");
    // The empty prefix strips nothing, so the file lands in older under the full name ro:r.
    EXPECT_EQ(GetFile(*older, "ro:r"), "elsewhere");

    older->Release();
    newer->Release();
    save->Release();
    ro->Release();
}

TEST(MountManager, UnmountDropsAliasesAndAliasesFollowTheTarget) {
    MountManager_c mm;
    RamFileSystem_c* disk = NewRam();
    RamFileSystem_c* other = NewRam();
    mm.Mount("/", disk->AddRef(), false);
    mm.MountAlias("host:", "/", false);
    mm.MountAlias("nothing:", "not-mounted", false);  // does nothing
    mm.Mount("other:", other->AddRef(), false);
    // host: is listed but nothing: is not, so an alias only attaches when its target prefix
    // already has a file system.
    EXPECT_EQ(mm.GetMountPrefixes(), (std::vector<std::string>{"other:", "host:", ""}));
    EXPECT_EQ(disk->GetRefCount(), 5);  // ours + two mounts + two writable entries
    mm.MountAlias("ro:", "other:", true);
    EXPECT_EQ(mm.GetMountPrefixes(), (std::vector<std::string>{"ro:", "other:", "host:", ""}));
    // The read-only alias appears among the mounts but not among the writable prefixes.
    EXPECT_EQ(mm.GetWritablePrefixes(), (std::vector<std::string>{"other:", "host:", ""}));

    // Unmounting / also removes the host: alias, since both hold the same file system, and gives
    // back all four of the manager's references (5 down to 1).
    mm.Unmount("/");
    EXPECT_EQ(mm.GetMountPrefixes(), (std::vector<std::string>{"ro:", "other:"}));
    EXPECT_EQ(disk->GetRefCount(), 1);
    // Unmounting an alias removes its file system under every prefix.
    mm.Unmount("ro:");
    EXPECT_TRUE(mm.GetMountPrefixes().empty());
    EXPECT_TRUE(mm.GetWritablePrefixes().empty());
    EXPECT_EQ(other->GetRefCount(), 1);

    // A path no mount accepts.
    String_c resolved = "x";
    // With nothing mounted, every call reports failure: a null stream, false, a zero size and an
    // empty resolved path.
    EXPECT_EQ(mm.OpenRead("a", kShareRead, 0), nullptr);
    EXPECT_FALSE(mm.Exists("a"));
    EXPECT_EQ(mm.FileSize("a"), 0u);
    EXPECT_TRUE(mm.ResolvePath(resolved, "a", false).IsEmpty());
    EXPECT_EQ(mm.OpenWrite("a", false, 0), nullptr);
    disk->Release();
    other->Release();
}

TEST(MountManager, ReadSideWalksPastMountsWithoutTheFile) {
    MountManager_c mm;
    RamFileSystem_c* lower = NewRam();
    RamFileSystem_c* upper = NewRam();
    PutFile(*lower, "f", "lower");
    ASSERT_TRUE(upper->CreateDir("d"));
    mm.Mount("/", lower->AddRef(), false);
    mm.Mount("/", upper->AddRef(), false);
    EXPECT_TRUE(mm.Exists("f"));
    EXPECT_TRUE(mm.DirExists("d"));
    // The empty path, the root, counts as an existing directory.
    EXPECT_TRUE(mm.DirExists(""));
    String_c out;
    // With the last argument true, ResolvePath returns the path only when some mount has the file,
    // and an empty string otherwise. With false, it returns the path whether or not the file
    // exists.
    EXPECT_EQ(mm.ResolvePath(out, "f", true), "f");
    EXPECT_EQ(mm.ResolvePath(out, "missing", true), "");
    EXPECT_EQ(mm.ResolvePath(out, "missing", false), "missing");
    u64 c = 7, a = 7, w = 7;
    EXPECT_FALSE(mm.FileTimes("missing", &c, &a, &w));
    EXPECT_EQ(c, 7u);  // untouched when no mount has the file
    lower->Release();
    upper->Release();
}

TEST(MountManager, ReadWholeFile) {
    MountManager_c mm;
    RamFileSystem_c* fs = NewRam();
    mm.Mount("/", fs->AddRef(), false);
    PutFile(*fs, "ten", "0123456789");
    { StreamPtr empty(fs->OpenWrite("empty", false, 0)); }

    u8* buffer = nullptr;
    // An empty file reads as zero bytes with no buffer allocated, the same result as a missing
    // file.
    EXPECT_EQ(mm.ReadWholeFile("empty", &buffer, true), 0u);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(mm.ReadWholeFile("missing", &buffer, true), 0u);
    EXPECT_EQ(buffer, nullptr);

    EXPECT_EQ(mm.ReadWholeFile("ten", &buffer, true), 10u);
    ASSERT_NE(buffer, nullptr);
    // The engine-allocated buffer holds one extra byte for a terminator, so the data works as a C
    // string; it must be freed with EngineFree.
    EXPECT_GE(EngineBlockSize(buffer), 11u);
    EXPECT_EQ(buffer[10], 0);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "0123456789");
    EngineFree(buffer);

    // A caller buffer gets the file only when it is big enough, and never a terminator.
    std::vector<u8> own(16, 0xEE);
    u8* p = own.data();
    // With a caller buffer, the fourth argument is its capacity; 9 is one byte short of the
    // 10-byte file, so nothing is copied.
    EXPECT_EQ(mm.ReadWholeFile("ten", &p, true, 9), 0u);
    EXPECT_EQ(own[0], 0xEE);
    EXPECT_EQ(mm.ReadWholeFile("ten", &p, true), 0u);  // no capacity given
    EXPECT_EQ(own[0], 0xEE);
    EXPECT_EQ(mm.ReadWholeFile("ten", &p, true, 10), 10u);
    EXPECT_EQ(std::memcmp(own.data(), "0123456789", 10), 0);
    EXPECT_EQ(own[10], 0xEE);

    ByteBuffer_s bb;
    EXPECT_TRUE(mm.ReadWholeFileToBuffer("ten", bb));
    EXPECT_EQ(bb.size, 10u);
    EXPECT_EQ(std::memcmp(bb.data, "0123456789", 10), 0);
    // An empty file makes the buffer read fail.
    EXPECT_FALSE(mm.ReadWholeFileToBuffer("empty", bb));

    // The reader's most, and a test of the first bytes: a file over the one or
    // refused by the other is not read further, and the check says which.
    WholeFileCheck_s check;
    buffer = nullptr;
    // With no caller buffer, the fourth argument caps the file size. A 10-byte file over a cap of
    // 9 sets tooLarge, records the real size and allocates nothing.
    EXPECT_EQ(mm.ReadWholeFile("ten", &buffer, false, 9, &check), 0u);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_TRUE(check.tooLarge);
    EXPECT_EQ(check.size, 10u);
    check = WholeFileCheck_s();
    check.headBytes = 2;
    // The callback receives the first headBytes bytes before the rest of the file is read.
    check.headAccepted = [](const u8* head, u32 count) { return count == 2 && head[0] == '0' && head[1] == '1'; };
    EXPECT_TRUE(mm.ReadWholeFileToBuffer("ten", bb, 10, &check));
    EXPECT_EQ(std::memcmp(bb.data, "0123456789", 10), 0);
    check.headAccepted = [](const u8*, u32) { return false; };
    // A refusing callback fails the read and sets headRefused while leaving tooLarge false, so the
    // two reasons stay distinguishable.
    EXPECT_FALSE(mm.ReadWholeFileToBuffer("ten", bb, 10, &check));
    EXPECT_TRUE(check.headRefused);
    EXPECT_FALSE(check.tooLarge);
    fs->Release();
}

TEST(MountManager, CreateDirectoryTreeMakesEachLevelInOrder) {
    MountManager_c mm;
    auto* fs = new LoggingRamFs();
    // One reference is kept by the test and a second is handed to Mount.
    fs->AddRef();
    mm.Mount("/", fs->AddRef(), false);
    EXPECT_TRUE(mm.CreateDirectoryTree("a/b/c"));
    // Each level is created in turn: parents are given with a trailing slash and the last level
    // exactly as written.
    EXPECT_EQ(fs->log, (std::vector<std::string>{"a/", "a/b/", "a/b/c"}));
    EXPECT_TRUE(mm.DirExists("a/b/c"));
    fs->log.clear();
    EXPECT_TRUE(mm.CreateDirectoryTree("a\\b\\d\\"));
    // Levels that already exist are not created again, and the final level is passed exactly as
    // given, with backslashes and the trailing separator included.
    EXPECT_EQ(fs->log, (std::vector<std::string>{"a\\b\\d\\"}));
    fs->Release();

    // The same on disk, through an absolute path.
    TempDir dir;
    MountManager_c disk;
    disk.Mount("/", (new WinFileSystem_c())->AddRef(), false);
    EXPECT_TRUE(disk.CreateDirectoryTree((dir / "x/y/z").c_str()));
    EXPECT_TRUE(disk.DirExists((dir / "x/y/z").c_str()));
}

}  // namespace

namespace {

// Several threads write, read, move and delete their own files through one
// mount manager while sharing one in-memory file system and one disk mount.
TEST(MountManager, ConcurrentUseFromSeveralThreads) {
    TempDir dir;
    MountManager_c mm;
    mm.Mount("/", (new WinFileSystem_c())->AddRef(), false);
    // NewRam's reference goes straight to the manager here, so the test holds none to release.
    mm.Mount("mem:", NewRam(), false);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // Each thread uses its own file names, so results do not depend on scheduling. Failures
        // are counted in an atomic and checked only after every thread has joined.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string body = "thread " + std::to_string(t) + " round " + std::to_string(i);
                // Each round goes once through the memory mount and once through the disk mount in
                // the temporary directory.
                for (const std::string& path : {"mem:f" + std::to_string(t), dir / ("f" + std::to_string(t))}) {
                    {
                        // The inner scope closes the write stream before the same file is read
                        // back, moved and deleted.
                        StreamPtr w(mm.OpenWrite(path.c_str(), false, 0));
                        if (!w || w->Write(body.data(), static_cast<u32>(body.size())) != body.size()) ++failures;
                    }
                    if (GetFile(mm, path.c_str()) != body) ++failures;
                    const std::string moved = path + "m";
                    // Moving to a new name and then deleting it leaves the path free for the next
                    // round's write.
                    if (!mm.Move(path.c_str(), moved.c_str()) || !mm.Delete(moved.c_str())) ++failures;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
