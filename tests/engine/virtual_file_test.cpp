/*
 * Unit tests for the engine's virtual file layer. They cover how virtual prefixes map to host and
 * platform folders, the stack that turns that mapping on and off, and the stripping of device
 * prefixes. They also cover reads, writes and seeks through VirtualFile on disk and on the
 * in-memory mount, and UTF-16 to UTF-8 conversion in Utf8Buffer. Host files are written and read
 * back with plain stdio, so every VirtualFile result is checked against the bytes really on disk.
 * MappingSwitch requires the mapping stack to hold only its bottom entry when it starts.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/file/file_system.h"
#include "engine/file/mount_manager.h"
#include "engine/file/virtual_file.h"
#include "engine/file/virtual_path.h"
#include "tests/engine/file_test_util.h"

namespace {

// A folder of this process's own: the suites of several builds may run at once.
std::string TempPath(const std::string& name) {
    // A static local, so the folder is made on the first call and shared by every later call in
    // the process.
    static const filetest::TempDir dir;
    return dir / name;
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE inside a void helper returns from the helper only, so a failed open skips the
    // write but the calling test goes on.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string ReadHostFile(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    // The marker keeps an absent file apart from an empty one, which WriteAppendAndUpdateModes
    // relies on after truncating with "w".
    if (!f) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

}  // namespace

// A path without a known prefix gets the platform folder put in front, even the empty path.
// "/apphomex/a" is not taken as "/apphome" plus "x", because the prefix must end at a separator.
TEST(VirtualPath, MapPathTable) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/apphome/scripts/modules.gm", "scripts/modules.gm"},
        {"/dataplat/a.png", "data-win32/a.png"},
        {"a.png", "data-win32/a.png"},
        {"Shaders/x", "data-win32/Shaders/x"},
        {"data-common/a.png", "data-common/a.png"},
        {"x/data-win32/a.png", "x/data-win32/a.png"},
        {"/datacom/fonts/f.fnt", "data-common/fonts/f.fnt"},
        {"/cache/shaders.bin", ".syscache/shaders.bin"},
        {"/raw/C:/x.txt", "C:/x.txt"},
        {"/hdd0/save/x.sav", "save/x.sav"},
        {"/raw/memory:blob", "memory:blob"},
        {"levels/custom_planets/p1.png.gz", "levels/custom_planets/p1.png"},
        {"/dataplat/custom_planets/abc", "/dataplat/custom_planets/"},  // that rule comes first
        {"\\apphome\\scripts\\x.gm", "scripts\\x.gm"},                   // either separator
        {"/apphomex/a", "data-win32//apphomex/a"},
        {"", "data-win32/"},
    };
    // Streaming c.in names the failing row, since all rows share one EXPECT.
    for (const auto& c : cases) EXPECT_EQ(framework::MapPath(c.in), c.out) << c.in;
    EXPECT_EQ(framework::MapPathString("/apphome/a"), "a");
    // A null path gives an empty result, unlike "" which gets the platform folder.
    EXPECT_EQ(framework::MapPath(nullptr), "");
    EXPECT_STREQ(framework::GetCommonDataPrefix(), "/datacom/");
    EXPECT_STREQ(framework::GetPlatformDataPrefix(), "/dataplat/");
}

TEST(VirtualPath, MappingSwitch) {
    ASSERT_EQ(framework::GetPathMappingDepth(), 1);
    framework::PushPathMapping(false);
    EXPECT_EQ(framework::MapPath("/apphome/a"), "/apphome/a");
    EXPECT_EQ(framework::MapPath("a.png"), "a.png");
    framework::PushPathMapping(true);
    EXPECT_EQ(framework::MapPath("a.png"), "data-win32/a.png");
    framework::PopPathMapping();
    EXPECT_EQ(framework::MapPath("a.png"), "a.png");
    framework::PopPathMapping();
    EXPECT_EQ(framework::MapPath("a.png"), "data-win32/a.png");
    // Popping with only the bottom entry left is ignored, so the depth never falls below 1.
    framework::PopPathMapping();  // the bottom entry stays
    EXPECT_EQ(framework::GetPathMappingDepth(), 1);
    EXPECT_TRUE(framework::IsPathMappingOn());

    // Starting at depth 1, push i fills entry i + 2, so pushes 0 to 30 reach the cap of 32. Pushes
    // 31 to 39 each overwrite entry 32, the last with i = 39, which is odd and gives false.
    for (int i = 0; i < 40; ++i) framework::PushPathMapping(i % 2 == 0);
    EXPECT_EQ(framework::GetPathMappingDepth(), 32);
    EXPECT_FALSE(framework::IsPathMappingOn());  // the 40th push (false) replaced the top
    framework::PopPathMapping();
    EXPECT_FALSE(framework::IsPathMappingOn());  // entry 31 came from push 30 (false)
    // 40 pops is more than the 31 entries above the bottom; the extra pops stop at the bottom
    // entry.
    for (int i = 0; i < 40; ++i) framework::PopPathMapping();
    EXPECT_EQ(framework::GetPathMappingDepth(), 1);
    EXPECT_TRUE(framework::IsPathMappingOn());
}

// A prefix matches only as a whole folder name, so "/hdd0/" and "/pkgx/" are left unchanged and
// kind becomes kDeviceNone.
TEST(VirtualPath, DevicePrefixes) {
    // Starting at -1 proves each call writes kind, including the no-match case.
    int kind = -1;
    EXPECT_STREQ(framework::StripDevicePrefixKind("/pkg/a/b", &kind), "a/b");
    EXPECT_EQ(kind, framework::kDevicePkg);
    EXPECT_STREQ(framework::StripDevicePrefixKind("/hdd/a", &kind), "a");
    EXPECT_EQ(kind, framework::kDeviceHdd);
    EXPECT_STREQ(framework::StripDevicePrefixKind("/hdd0/a", &kind), "/hdd0/a");
    EXPECT_EQ(kind, framework::kDeviceNone);
    EXPECT_STREQ(framework::StripDevicePrefix("/pkgx/a"), "/pkgx/a");
}

// The same 30 bytes go to a host file and to memory:, so the loop runs identical checks against
// both mounts.
TEST(VirtualFile, ReadsDiskAndMemoryMounts) {
    const std::string host = TempPath("vf_read.bin");
    WriteHostFile(host, "0123456789abcdefghijklmnopqrst");  // 30 bytes
    orm::Stream_c* w = orm::GetMountManager()->OpenWrite("memory:vf_read.bin", false, 0);
    ASSERT_NE(w, nullptr);
    w->Write("0123456789abcdefghijklmnopqrst", 30);
    delete w;

    // "/raw/" hands the rest of the path on unmapped, so the host path and the memory: name reach
    // the mount manager as they stand.
    for (const std::string& path : {"/raw/" + host, std::string("/raw/memory:vf_read.bin")}) {
        framework::VirtualFile f;
        ASSERT_TRUE(f.Open(path.c_str(), "rb")) << path;
        EXPECT_EQ(f.GetSize(), 30) << path;
        char buf[16] = {};
        // Read takes an element size and a count and returns whole elements, like fread; here 4 ×
        // 2 = 8 bytes.
        EXPECT_EQ(f.Read(buf, 4, 2), 2u);
        EXPECT_EQ(std::string(buf, 8), "01234567");
        // 3 elements of 4 bytes at 10 bytes before the end: 2 whole ones; the
        // 2 bytes left are consumed but not counted.
        ASSERT_TRUE(f.Seek(20, framework::VirtualFile::kFromStart)) << path;
        EXPECT_EQ(f.Read(buf, 4, 3), 2u) << path;
        EXPECT_EQ(f.Tell(), 30) << path;
        EXPECT_EQ(f.Read(buf, 1, 1), 0u);
        // Seeks outside the file are refused and leave the position.
        EXPECT_FALSE(f.Seek(31, framework::VirtualFile::kFromStart));
        EXPECT_FALSE(f.Seek(-1, framework::VirtualFile::kFromStart));
        // From position 30, adding INT64_MAX would overflow, and the seek must be refused rather
        // than wrap around.
        EXPECT_FALSE(f.Seek(INT64_MAX, framework::VirtualFile::kFromCurrent));
        // 7 is none of the origin constants.
        EXPECT_FALSE(f.Seek(0, 7));
        EXPECT_EQ(f.Tell(), 30);
        // 30 + (-30) = 0, the first byte.
        EXPECT_TRUE(f.Seek(-30, framework::VirtualFile::kFromEnd));
        EXPECT_EQ(f.Tell(), 0);
        EXPECT_TRUE(f.Seek(5, framework::VirtualFile::kFromCurrent));
        EXPECT_EQ(f.Read(buf, 1, 3), 3u);
        EXPECT_EQ(std::string(buf, 3), "567");
        EXPECT_TRUE(f.Close());
        EXPECT_FALSE(f.IsOpen());
        // A closed file reports -1 from Tell and reads nothing.
        EXPECT_EQ(f.Tell(), -1);
        EXPECT_EQ(f.Read(buf, 1, 1), 0u);
    }
    EXPECT_TRUE(framework::VirtualFile::Exists(("/raw/" + host).c_str()));
    EXPECT_FALSE(framework::VirtualFile::Exists(("/raw/" + host + ".none").c_str()));
}

// Each block's VirtualFile closes when the block ends, before the host file is read back.
TEST(VirtualFile, WriteAppendAndUpdateModes) {
    const std::string host = TempPath("vf_modes.txt");
    const std::string path = "/raw/" + host;
    // Removing the file first means "wb+" starts from nothing left over by an earlier run.
    std::remove(host.c_str());
    {
        framework::VirtualFile f;
        ASSERT_TRUE(f.Open(path.c_str(), "wb+"));
        // 3 elements of 2 bytes write 6 bytes.
        EXPECT_EQ(f.Write("abcdef", 2, 3), 3u);  // whole elements, like fwrite
        EXPECT_EQ(f.GetSize(), 0);               // a write handle has no source
    }
    EXPECT_EQ(ReadHostFile(host), "abcdef");
    {
        framework::VirtualFile f;
        ASSERT_TRUE(f.Open(path.c_str(), "a"));
        EXPECT_EQ(f.Write("gh", 1, 2), 2u);
    }
    EXPECT_EQ(ReadHostFile(host), "abcdefgh");
    {
        framework::VirtualFile f;
        ASSERT_TRUE(f.Open(path.c_str(), "r+b"));
        EXPECT_EQ(f.Tell(), 0);
        char c[3] = {};
        EXPECT_EQ(f.Read(c, 1, 2), 2u);
        EXPECT_EQ(std::string(c, 2), "ab");
        // The write starts where the read stopped, at offset 2, so "cd" becomes "XY" and the rest
        // is kept.
        EXPECT_EQ(f.Write("XY", 1, 2), 2u);
    }
    EXPECT_EQ(ReadHostFile(host), "abXYefgh");
    {
        framework::VirtualFile f;
        EXPECT_FALSE(f.Open((path + ".missing").c_str(), "r+"));  // update needs the file
        EXPECT_EQ(ReadHostFile(host + ".missing"), "<missing>");
        // The rejected modes are an unknown letter, an empty mode, "rw" and a valid mode followed
        // by an extra letter.
        for (const char* mode : {"x", "", "rw", "r+q"}) EXPECT_FALSE(f.Open(path.c_str(), mode)) << mode;
        EXPECT_FALSE(f.Open(path.c_str(), nullptr));
    }
    EXPECT_EQ(ReadHostFile(host), "abXYefgh");  // refused modes changed nothing
    {
        framework::VirtualFile f;
        // Opening with "w" truncates the file even when nothing is written.
        ASSERT_TRUE(f.Open(path.c_str(), "w"));
    }
    EXPECT_EQ(ReadHostFile(host), "");
}

TEST(Utf8Buffer, InlineAndHeap) {
    framework::Utf8Buffer b;
    const char16_t shortText[] = u"h\u00e9llo \u20ac";
    // shortText + 8 covers the seven characters and the terminating zero; in UTF-8 é takes 2 bytes
    // and € takes 3, giving 10 bytes, and the text stays inline.
    b.AssignWide(shortText, shortText + 8);
    EXPECT_TRUE(b.IsInline());
    EXPECT_STREQ(b.CStr(), "h\xc3\xa9llo \xe2\x82\xac");

    std::u16string wide(200, u'\u20ac');  // 400 bytes: a heap block of 601
    b.AssignWide(wide.c_str(), wide.c_str() + 200);
    EXPECT_FALSE(b.IsInline());
    // 200 × 3 UTF-8 bytes = 600, plus a terminating zero gives 601.
    EXPECT_EQ(b.GetCapacity(), 601u);
    EXPECT_EQ(std::string(b.CStr()).size(), 600u);

    // Text longer than the room reserved for it becomes empty, never overruns.
    b.AssignWide(wide.c_str(), wide.c_str() + 10);
    EXPECT_STREQ(b.CStr(), "");
    b.Clear();
    // Clear returns the buffer to inline storage after a heap block.
    EXPECT_TRUE(b.IsInline());
}
