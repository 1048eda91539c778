#include <gtest/gtest.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/file/mount_manager.h"
#include "lib/varrow_io/file.h"
#include "lib/varrow_misc/file_buffer.h"
#include "tests/common/captured_output.h"
#include "tests/common/scratch.h"

extern char** environ;

namespace {

// A folder of this process's own: the suites of several builds may run at
// once. It goes when the process ends.
std::string TempPath(const std::string& name) {
    static const std::string dir = testscratch::MakeFolder("vio_") + "/";
    return dir + name;
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

int RunTool(std::vector<const char*> argv) {
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Bytes that compress but are not trivial, large enough for several inflate steps.
std::string SampleBytes(size_t n) {
    std::string s(n, '\0');
    u32 x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>((x >> 16) % 7 + (i % 13 == 0 ? 200 : 'a'));
    }
    return s;
}

std::string ReadAll(varrow_io::File& f) {
    std::string out(static_cast<size_t>(f.GetSize()), '\0');
    out.resize(f.Read(out.data(), 1, out.size()));
    return out;
}

// The game's whole-file loading: the gzip hook is installed, as the
// application installs it at start-up.
class GzipHookEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SetFileLoadFunctor(ReadGzipFileHook); }
};
const auto* const kGzipHook = ::testing::AddGlobalTestEnvironment(new GzipHookEnvironment);

}  // namespace

TEST(VarrowFile, FileAndItsGzipTwinReadTheSame) {
    const std::string bytes = SampleBytes(300000);
    const std::string twin = TempPath("vio_twin.bin");
    const std::string plain = TempPath("vio_plain.bin");
    WriteHostFile(twin, bytes);
    WriteHostFile(plain, bytes);
    std::remove((twin + ".gz").c_str());
    ASSERT_EQ(RunTool({"gzip", "-k", "-f", twin.c_str()}), 0);

    varrow_io::File zipped;
    ASSERT_TRUE(zipped.Open(("/raw/" + twin).c_str(), "rb"));
    EXPECT_EQ(zipped.GetBackEnd(), varrow_io::File::kMemory);
    EXPECT_EQ(zipped.GetSize(), static_cast<i64>(bytes.size()));

    varrow_io::File direct;
    ASSERT_TRUE(direct.Open(("/raw/" + plain).c_str(), "rb"));
    EXPECT_EQ(direct.GetBackEnd(), varrow_io::File::kVirtualFile);

    EXPECT_TRUE(ReadAll(zipped) == bytes);
    EXPECT_TRUE(ReadAll(direct) == bytes);

    // "/hdd/" never looks for the twin.
    varrow_io::File hdd;
    ASSERT_TRUE(hdd.Open(("/hdd//raw/" + twin).c_str(), "rb"));
    EXPECT_EQ(hdd.GetBackEnd(), varrow_io::File::kVirtualFile);
    EXPECT_TRUE(ReadAll(hdd) == bytes);
}

TEST(VarrowFile, DamagedTwinFallsBackToThePlainFileOrFails) {
    // A twin that does not inflate is not data: the plain file is loaded instead.
    const std::string base = TempPath("vio_damaged.bin");
    WriteHostFile(base, "plain text");
    WriteHostFile(base + ".gz", std::string("\x1f\x8b\x08\x00garbage-not-deflate", 24));
    varrow_io::File f;
    ASSERT_TRUE(f.Open(("/raw/" + base).c_str(), "rb"));
    EXPECT_EQ(f.GetBackEnd(), varrow_io::File::kMemory);
    EXPECT_EQ(ReadAll(f), "plain text");
    ASSERT_TRUE(f.Open(("/pkg//raw/" + base).c_str(), "rb"));
    EXPECT_EQ(ReadAll(f), "plain text");

    // A cut-short twin without a plain file fails, on every device prefix.
    const std::string cut = TempPath("vio_cut.bin");
    WriteHostFile(cut, SampleBytes(5000));
    std::remove((cut + ".gz").c_str());
    ASSERT_EQ(RunTool({"gzip", "-f", cut.c_str()}), 0);
    FILE* gz = std::fopen((cut + ".gz").c_str(), "r+b");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(ftruncate(fileno(gz), 100), 0);
    std::fclose(gz);
    EXPECT_FALSE(f.Open(("/raw/" + cut).c_str(), "rb"));
    EXPECT_FALSE(f.Open(("/pkg//raw/" + cut).c_str(), "rb"));
}

TEST(VarrowFile, WritingIgnoresTheTwin) {
    const std::string base = TempPath("vio_write.bin");
    WriteHostFile(base, "old");
    WriteHostFile(base + ".gz", "not used");
    varrow_io::File f;
    ASSERT_TRUE(f.Open(("/raw/" + base).c_str(), "wb"));
    EXPECT_EQ(f.GetBackEnd(), varrow_io::File::kVirtualFile);
    EXPECT_EQ(f.Write("new!", 1, 4), 4u);
    f.Close();
    varrow_io::File r;
    ASSERT_TRUE(r.Open(("/hdd//raw/" + base).c_str(), "rb"));
    EXPECT_EQ(ReadAll(r), "new!");
}

TEST(VarrowFile, MemoryHandle) {
    varrow_io::File f;
    EXPECT_FALSE(f.OpenMemory(nullptr, 4));
    ASSERT_TRUE(f.OpenMemory("0123456789", 10));
    EXPECT_EQ(f.GetBackEnd(), varrow_io::File::kMemory);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 4, 3), 2u);  // 10 bytes: two whole elements, all bytes consumed
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_EQ(f.Read(buf, 1, 1), 0u);
    EXPECT_EQ(f.Read(buf, 0, 1), 0u);

    EXPECT_TRUE(f.Seek(0, varrow_io::File::kFromStart));  // seeking to 0 succeeds
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_TRUE(f.Seek(-3, varrow_io::File::kFromEnd));
    EXPECT_EQ(f.Tell(), 7);
    // Positions outside the copy, however large, are refused and change nothing.
    for (i64 off : {i64{11}, i64{-1}, i64{0x100000000}, i64{-0x100000000}, INT64_MAX, INT64_MIN}) {
        EXPECT_FALSE(f.Seek(off, varrow_io::File::kFromStart)) << off;
        EXPECT_EQ(f.Tell(), 7);
    }
    for (i64 off : {i64{4}, i64{-8}, i64{0x100000000} - 7, INT64_MAX, INT64_MIN}) {
        EXPECT_FALSE(f.Seek(off, varrow_io::File::kFromCurrent)) << off;
        EXPECT_EQ(f.Tell(), 7);
    }
    for (i64 off : {i64{1}, i64{-11}, i64{0x100000000} - 10, INT64_MAX, INT64_MIN}) {
        EXPECT_FALSE(f.Seek(off, varrow_io::File::kFromEnd)) << off;
        EXPECT_EQ(f.Tell(), 7);
    }
    EXPECT_EQ(f.Write("XYZW", 1, 4), 3u);  // the copy never grows
    EXPECT_TRUE(f.Seek(0, varrow_io::File::kFromStart));
    EXPECT_EQ(f.Read(buf, 1, 16), 10u);
    EXPECT_EQ(std::string(buf, 10), "0123456XYZ");
    EXPECT_EQ(f.Read(buf, 8, UINT64_MAX), 0u);
    EXPECT_TRUE(f.Seek(2, varrow_io::File::kFromStart));
    EXPECT_EQ(f.Read(buf, 4, UINT64_MAX), 2u);  // a huge count is bounded by what is left

    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_EQ(f.GetSize(), 0);
}

TEST(VarrowFile, ExistsByDevice) {
    const std::string base = TempPath("vio_exists.bin");
    WriteHostFile(base, "x");
    const std::string gzOnly = TempPath("vio_gzonly.bin");
    std::remove(gzOnly.c_str());
    WriteHostFile(gzOnly + ".gz", "x");
    EXPECT_TRUE(varrow_io::File::Exists(("/raw/" + base).c_str()));
    EXPECT_TRUE(varrow_io::File::Exists(("/raw/" + gzOnly).c_str()));
    EXPECT_TRUE(varrow_io::File::Exists(("/pkg//raw/" + gzOnly).c_str()));
    EXPECT_TRUE(varrow_io::File::Exists(("/hdd//raw/" + base).c_str()));   // the host test
    EXPECT_FALSE(varrow_io::File::Exists(("/hdd//raw/" + gzOnly).c_str()));  // no twin lookup
    EXPECT_FALSE(varrow_io::File::Exists(("/raw/" + base + ".none").c_str()));
    EXPECT_FALSE(varrow_io::File::Exists(("/pkg//raw/" + base + ".none").c_str()));
}

TEST(VarrowFile, MountedMemoryFilesAndTheirTwins) {
    orm::MountManager_c* mounts = orm::GetMountManager();
    const std::string bytes = SampleBytes(1000);
    orm::Stream_c* w = mounts->OpenWrite("memory:vio_mem.bin", false, 0);
    ASSERT_NE(w, nullptr);
    w->Write(bytes.data(), static_cast<u32>(bytes.size()));
    delete w;
    varrow_io::File f;
    ASSERT_TRUE(f.Open("/raw/memory:vio_mem.bin", "rb"));
    EXPECT_EQ(f.GetBackEnd(), varrow_io::File::kVirtualFile);
    EXPECT_TRUE(ReadAll(f) == bytes);
}

TEST(VarrowFile, PlatformFolderRelativeToTheWorkingDirectory) {
    const std::string dir = TempPath("vio_cwd");
    RunTool({"mkdir", "-p", (dir + "/data-win32/Shaders").c_str()});
    WriteHostFile(dir + "/data-win32/Shaders/x.txt", "shader");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    varrow_io::File f;
    const bool opened = f.Open("Shaders/x.txt", "rb");
    const std::string text = opened ? ReadAll(f) : "";
    const bool viaPlat = varrow_io::File::Exists("/dataplat/Shaders/x.txt");
    f.Close();
    ASSERT_EQ(chdir(old), 0);
    EXPECT_TRUE(opened);
    EXPECT_EQ(text, "shader");
    EXPECT_TRUE(viaPlat);
}

// A twin its reader cannot take, with no plain file beside it, fails the open
// with one line naming the twin and why (errno says it too), not as a file
// that is missing; with the plain file beside it, the plain file is read.
TEST(VarrowFile, TwinsPastTheirReadersLimitAreNamedNotMissing) {
    constexpr u64 kMost = 64u << 10;  // the reader's most: "a table" of 64 KiB
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;  // gzip-compressed into name.gz (the damaged one is written as it is)
        bool compress;
        int error;          // errno after the failed open; 0: it opens
        std::string line;   // after "file `TWIN` is not read: "
    };
    const Case cases[] = {
        {"inflating one byte past the most", "past.txt", std::string(kMost + 1, 'a'), true, EFBIG,
         "it inflates past the 64 KiB a table may be"},
        {"inflating to the most exactly", "exact.txt", std::string(kMost, 'a'), true, 0, ""},
        {"compressed larger than the most", "dense.txt", SampleBytes(8 * kMost), true, EFBIG, ""},
        {"damaged", "damaged.txt", std::string("\x1f\x8b\x08\x00garbage-not-deflate", 24), false, EIO,
         "its gzip data is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TempPath(c.name);
        std::remove((path + ".gz").c_str());
        WriteHostFile(c.compress ? path : path + ".gz", c.bytes);
        if (c.compress) {
            ASSERT_EQ(RunTool({"gzip", "-f", "-1", path.c_str()}), 0);
        }
        const std::string twinSize = std::to_string(std::filesystem::file_size(path + ".gz"));
        varrow_io::File f;
        errno = 0;
        capturedoutput::CaptureStderr();
        const bool opened = f.Open(("/raw/" + path).c_str(), "rb", kMost, "a table");
        const int error = errno;
        const std::string said = capturedoutput::GetCapturedStderr();
        if (c.error == 0) {
            ASSERT_TRUE(opened);
            EXPECT_EQ(ReadAll(f), c.bytes);
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_EQ(error, c.error);
        const std::string line = c.line.empty() ? "it is " + twinSize + " bytes, more than the 64 KiB a table may be"
                                                : c.line;
        EXPECT_NE(said.find("file `/raw/" + path + ".gz` is not read: " + line + "\n"), std::string::npos) << said;
        EXPECT_EQ(said.find("\n"), said.size() - 1) << said;  // one line
        // The plain file beside it is read in its place, and nothing is said.
        WriteHostFile(path, "plain");
        capturedoutput::CaptureStderr();
        ASSERT_TRUE(f.Open(("/raw/" + path).c_str(), "rb", kMost, "a table"));
        EXPECT_EQ(capturedoutput::GetCapturedStderr(), "");
        EXPECT_EQ(ReadAll(f), "plain");
        std::remove(path.c_str());
    }
}
