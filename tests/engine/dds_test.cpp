// The DDS reader against files from ImageMagick, a Python struct writer
// (dds/make_dds.py) and the crunch compressor, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/file/mount_manager.h"
#include "engine/gfx/dds_reader.h"
#include "engine/gfx/null/null_device.h"
#include "engine/gfx/pixel_format.h"
#include "file_test_util.h"

namespace {

using namespace orm;
using filetest::HaveTool;
using filetest::Quote;
using filetest::ReadHostFile;
using filetest::Shell;
using filetest::WriteHostFile;

// Files written by the crunch compressor are read straight from the source tree, unlike the
// generated files, which live in each test's temporary directory.
const std::string kCrunchDir = std::string(TEST_SOURCE_DIR) + "/tests/engine/data/crunch/";
// SetUp runs this script to write the generated files (l8.dds, mips.dds, cube.dds and the rest)
// into the temporary directory.
const std::string kWriter = std::string(TEST_SOURCE_DIR) + "/tests/engine/dds/make_dds.py";

class DdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The writer runs again for every test into a fresh temporary directory, so a test that
        // overwrites a file cannot affect another; a nonzero exit from the script stops the test
        // before its body runs.
        ASSERT_EQ(Shell("python3 " + Quote(kWriter) + " " + Quote(temp.path())), 0);
    }
    // Joins the name onto the temporary directory with its / operator.
    std::string Path(const std::string& name) const { return temp / name; }
    filetest::TempDir temp;
};

TEST_F(DdsTest, FormatsKindsAndRefusals) {
    // Rows whose loads is false leave format, kind and levels at zero; the loop checks only that
    // they leave no payload.
    struct Case {
        const char* name;
        bool loads;
        u32 format, kind, levels;
    };
    const Case cases[] = {
        {"l8.dds", true, kPixelL8, kTexture2D, 1},
        {"a8.dds", true, kPixelA8, kTexture2D, 1},
        {"r5g6b5.dds", true, kPixelR5G6B5, kTexture2D, 1},
        {"x1r5g5b5.dds", true, kPixelX1R5G5B5, kTexture2D, 1},
        {"a1r5g5b5.dds", true, kPixelA1R5G5B5, kTexture2D, 1},
        {"a4r4g4b4.dds", true, kPixelA4R4G4B4, kTexture2D, 1},
        {"x4r4g4b4.dds", true, kPixelX4R4G4B4, kTexture2D, 1},
        {"r8g8b8.dds", true, kPixelR8G8B8, kTexture2D, 1},
        {"a8r8g8b8.dds", true, kPixelA8R8G8B8, kTexture2D, 1},
        {"x8r8g8b8.dds", true, kPixelX8R8G8B8, kTexture2D, 1},
        {"a8b8g8r8.dds", true, kPixelA8B8G8R8, kTexture2D, 1},
        {"x8b8g8r8.dds", true, kPixelX8B8G8R8, kTexture2D, 1},
        {"mips.dds", true, kPixelA8R8G8B8, kTexture2D, 3},
        {"p8.dds", true, kPixelP8, kTexture2D, 1},      // read; the devices refuse palettes
        {"cube.dds", true, kPixelA8R8G8B8, kTextureCube, 1},
        {"volume.dds", false, 0, 0, 0},
        {"dx10.dds", false, 0, 0, 0},
        {"lumalpha.dds", false, 0, 0, 0},               // luminance with alpha pixels
        {"blank_nul.dds", false, 0, 0, 0},              // "DDS" and a NUL
        {"missing.dds", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DdsReader dds;
        // ASSERT so that a wrong load result skips the payload checks, which would read from a
        // null pointer.
        ASSERT_EQ(dds.Load(Path(c.name).c_str()), c.loads);
        if (!c.loads) {
            // A refused load leaves no payload, whether the file is missing or damaged.
            EXPECT_EQ(dds.GetPayload(), nullptr);
            continue;
        }
        EXPECT_EQ(dds.GetFormat(), c.format);
        EXPECT_EQ(dds.GetKind(), c.kind);
        EXPECT_EQ(dds.GetLevelCount(), c.levels);
        // The payload is the file after its 128-byte header.
        const std::string file = ReadHostFile(Path(c.name));
        // The cast to u64 keeps the sum from wrapping before it is compared with the size_t file
        // size.
        ASSERT_EQ(u64(dds.GetPayloadSize()) + 128, file.size());
        EXPECT_EQ(std::memcmp(dds.GetPayload(), file.data() + 128, dds.GetPayloadSize()), 0);
        u32 size = 0, pitch = 0;
        if (c.kind == kTextureCube) {
            // Six faces of 64 bytes each, all in the single payload.
            EXPECT_EQ(dds.GetPayloadSize(), 6u * 64);
            EXPECT_EQ(dds.GetLevel(0, &size, &pitch), nullptr);  // cube faces are not handed out
            continue;
        }
        ASSERT_EQ(dds.GetLevel(0, &size, &pitch), dds.GetPayload());
        // Every generated 2D file is 5x3, so the pitch is five texels: A8R8G8B8 at 32 bits gives
        // 20 bytes, R8G8B8 gives 15 and L8 gives 5, with sizes of 60, 45 and 15.
        EXPECT_EQ(pitch, 5 * GetPixelFormatBits(c.format) / 8);
        EXPECT_EQ(size, pitch * 3);
        // A level index equal to the level count is one past the last level, and GetLevel answers
        // it with null.
        EXPECT_EQ(dds.GetLevel(c.levels, &size, &pitch), nullptr);
    }
    // The chain 5x3, 2x1, 1x1 of 4-byte texels.
    DdsReader mips;
    ASSERT_TRUE(mips.Load(Path("mips.dds").c_str()));
    u32 size = 0, pitch = 0;
    // Level 1 follows the 60-byte top level; at 2x1 it is two 4-byte texels, so both its size and
    // its pitch are 8.
    EXPECT_EQ(mips.GetLevel(1, &size, &pitch), mips.GetPayload() + 60);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(pitch, 8u);
    // Level 2 starts at 60 + 8 = 68 and holds one 4-byte texel.
    EXPECT_EQ(mips.GetLevel(2, &size, &pitch), mips.GetPayload() + 68);
    EXPECT_EQ(size, 4u);
}

TEST_F(DdsTest, BlockLevelsAreWholeBlocks) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    // DXT1 uses 8 bytes per 4x4 block, and this chain has 9 levels. Their sizes are 32768, 8192,
    // 2048, 512, 128 and 32 bytes, then three levels that each round up to one 8-byte block. That
    // sums to 43704, and the last level starts at 43704 - 8 = 43696.
    ASSERT_EQ(Shell("convert -size 256x256 gradient:red-blue -define dds:compression=dxt1 -define dds:mipmaps=8 " +
                    Quote(Path("g.dds"))),
              0);
    DdsReader dds;
    ASSERT_TRUE(dds.Load(Path("g.dds").c_str()));
    EXPECT_EQ(dds.GetFormat(), kPixelDxt1);
    EXPECT_EQ(dds.GetPayloadSize(), 43704u);
    EXPECT_EQ(dds.GetLevelCount(), 9u);
    u32 size = 0, pitch = 0;
    // A 1x1 level still takes a whole block, so its size is 8 and its pitch is one row of one
    // block.
    EXPECT_EQ(dds.GetLevel(8, &size, &pitch), dds.GetPayload() + 43696);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(pitch, 8u);

    // The crunch compressor's own files: a 6x6 level is 2x2 blocks, a 256x128
    // chain ends in three one-block levels, a DXT5 row of 64 texels is 16 blocks.
    struct Case {
        const char* name;
        u32 level, size, pitch, offset;
    };
    // The plasma file is 256x128: its pitch of 512 is 64 blocks across and its 16384 bytes are 32
    // block rows. Levels 0 to 5 take 16384 + 4096 + 1024 + 256 + 64 + 16 = 21840 bytes. Levels 6,
    // 7 and 8 are one block each, so level 8 starts at 21856. A 64-texel DXT5 row is 16 blocks of
    // 16 bytes, which gives the pitch of 256.
    const Case cases[] = {
        {"odd6_dxt1.dds", 0, 32, 16, 0},
        {"plasma256_dxt1_mips.dds", 0, 16384, 512, 0},
        {"plasma256_dxt1_mips.dds", 6, 8, 8, 21840},
        {"plasma256_dxt1_mips.dds", 8, 8, 8, 21856},
        {"alpha64_dxt5.dds", 0, 4096, 256, 0},
    };
    for (const Case& c : cases) {
        DdsReader f;
        ASSERT_TRUE(f.Load((kCrunchDir + c.name).c_str())) << c.name;
        EXPECT_EQ(f.GetLevel(c.level, &size, &pitch), f.GetPayload() + c.offset) << c.name << " " << c.level;
        EXPECT_EQ(size, c.size) << c.name;
        EXPECT_EQ(pitch, c.pitch) << c.name;
    }
    // ATI1 and ATI2 are not read.
    DdsReader ati;
    EXPECT_FALSE(ati.Load((kCrunchDir + "plasma256_dxt5a.dds").c_str()));
    EXPECT_FALSE(ati.Load((kCrunchDir + "plasma256_dxn.dds").c_str()));
}

// Header words are counted after the 4-byte magic, so index 0 is at byte 4. memcpy copies the word
// in host byte order without an unaligned read; the caller must pass a file of at least 8 + 4 *
// index bytes.
u32 ReadWord(const std::string& file, u32 index) {
    u32 v;
    std::memcpy(&v, &file[4 + 4 * index], 4);
    return v;
}

// Takes the file by value and returns the changed copy, so one source string can feed many
// mutations.
std::string WithWord(std::string file, u32 index, u32 value) {
    std::memcpy(&file[4 + 4 * index], &value, 4);
    return file;
}

TEST_F(DdsTest, ShortFilesAndImpossibleSizes) {
    const std::string file = ReadHostFile(Path("a8r8g8b8.dds"));
    // A file that holds its top level but not its smaller levels loads with
    // them zero; one that cannot hold its top level is refused.
    const std::string mips = ReadHostFile(Path("mips.dds"));  // levels of 60, 8 and 4 bytes
    // The top level plus 3 bytes of level 1. The payload is still sized for the whole chain (60 +
    // 8 + 4 = 72), and the 9 bytes not in the file read as zero.
    WriteHostFile(Path("short.dds"), mips.substr(0, 128 + 60 + 3));
    DdsReader dds;
    ASSERT_TRUE(dds.Load(Path("short.dds").c_str()));
    ASSERT_EQ(dds.GetPayloadSize(), 72u);
    EXPECT_EQ(std::memcmp(dds.GetPayload(), mips.data() + 128, 63), 0);
    EXPECT_EQ(std::vector<u8>(dds.GetPayload() + 63, dds.GetPayload() + 72), std::vector<u8>(9, 0));
    u32 size = 0;
    // A null pitch pointer is accepted when only the size is wanted.
    const u8* last = dds.GetLevel(2, &size, nullptr);
    ASSERT_TRUE(last);
    EXPECT_EQ(std::vector<u8>(last, last + size), std::vector<u8>(4, 0));
    // One byte short of the 60-byte top level, so the load is refused; the same reader is reused
    // after its earlier successful load.
    WriteHostFile(Path("short.dds"), mips.substr(0, 128 + 59));
    EXPECT_FALSE(dds.Load(Path("short.dds").c_str()));
    // This 5x3 A8R8G8B8 file needs 60 bytes of pixels, and 7 are present.
    WriteHostFile(Path("short.dds"), file.substr(0, 128 + 7));
    EXPECT_FALSE(dds.Load(Path("short.dds").c_str()));

    struct Case {
        const char* what;
        u32 word, value;
    };
    // A 5x3 image has three levels (5x3, 2x1, 1x1), so a mip count of 4 asks for one level more
    // than the edges allow.
    const Case refused[] = {
        {"an edge above 16384", DdsReader::kWidth, 16385},
        {"a height of 0", DdsReader::kHeight, 0},
        {"more levels than 5x3 has", DdsReader::kMipCount, 4},
        {"a huge mip count", DdsReader::kMipCount, 0xFFFFFFFF},
    };
    for (const Case& c : refused) {
        WriteHostFile(Path("bad.dds"), WithWord(file, c.word, c.value));
        EXPECT_FALSE(dds.Load(Path("bad.dds").c_str())) << c.what;
    }
    // A header that claims 8192x8192 with every level but brings no pixels is
    // refused before the payload is sized.
    std::string huge = WithWord(WithWord(file, DdsReader::kWidth, 8192), DdsReader::kHeight, 8192);
    huge = WithWord(WithWord(huge, DdsReader::kMipCount, 14), DdsReader::kFlags,
                    ReadWord(file, DdsReader::kFlags) | DdsReader::kFlagMipCount);
    WriteHostFile(Path("huge.dds"), huge.substr(0, 128));
    EXPECT_FALSE(dds.Load(Path("huge.dds").c_str()));
    // The largest edge is fine when the file holds the level.
    std::string wide = WithWord(WithWord(file, DdsReader::kWidth, 16384), DdsReader::kHeight, 1).substr(0, 128);
    WriteHostFile(Path("wide.dds"), wide + std::string(16384 * 4 - 1, '\x7f'));
    EXPECT_FALSE(dds.Load(Path("wide.dds").c_str()));
    WriteHostFile(Path("wide.dds"), wide + std::string(16384 * 4, '\x7f'));
    ASSERT_TRUE(dds.Load(Path("wide.dds").c_str()));
    EXPECT_EQ(dds.GetPayloadSize(), 16384u * 4);
}

TEST_F(DdsTest, TheNullDeviceKeepsTheLevels) {
    // The texture reference is cleared before the device is deleted at the end of the test.
    NullGfxDevice_c* device = NullGfxDevice_c::Create();
    GfxRef<Texture_c> t = device->LoadTexture(Path("mips.dds").c_str());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetLevelCount(), 3u);
    const std::string file = ReadHostFile(Path("mips.dds"));
    // File offsets of the three mips.dds levels: after the 128-byte header, then +60, then +68.
    const u32 offsets[] = {128, 188, 196}, sizes[] = {60, 8, 4};
    for (u32 level = 0; level < 3; ++level) {
        TextureLock_s lock;
        ASSERT_TRUE(t->Lock(&lock, level, kTextureLockRead));
        // slicePitch carries the byte size of the locked level, so it must match the 60, 8 and 4
        // bytes of the file's levels.
        ASSERT_EQ(lock.slicePitch, sizes[level]);
        EXPECT_EQ(std::memcmp(lock.data, file.data() + offsets[level], sizes[level]), 0);
        t->Unlock(level);
    }
    // p8.dds is read by DdsReader, but the device refuses palette formats, and it refuses the cube
    // file too.
    EXPECT_FALSE(device->LoadTexture(Path("p8.dds").c_str()));
    EXPECT_FALSE(device->LoadTexture(Path("cube.dds").c_str()));
    t = nullptr;
    delete device;
}

TEST_F(DdsTest, DamagedFilesAreRefusedOrRead) {
    // A fixed seed makes the same mutations run on every test run.
    std::mt19937 random(5);
    int loaded = 0;
    const char* sources[] = {"a8r8g8b8.dds", "mips.dds", "cube.dds", "r8g8b8.dds"};
    MountManager_c* mounts = GetMountManager();
    for (const char* name : sources) {
        const std::string original = ReadHostFile(Path(name));
        auto attempt = [&](const std::string& bytes) {
            {
                // The writer lives in its own scope, so it is destroyed before Load opens the same
                // memory: name.
                std::unique_ptr<Stream_c> out(mounts->OpenWrite("memory:mutant.dds", false, 0));
                ASSERT_TRUE(out);
                out->Write(bytes.data(), static_cast<u32>(bytes.size()));
            }
            DdsReader dds;
            // Refused mutants pass without complaint; only the ones that load have their levels
            // checked.
            if (!dds.Load("memory:mutant.dds")) return;
            ++loaded;
            // Every level handed out lies in the payload.
            u32 sum = 0;
            // Sixteen indexes go past any level count these sources can claim; indexes with no
            // level return null and are skipped.
            for (u32 level = 0; level < 16; ++level) {
                u32 size = 0, pitch = 0;
                const u8* p = dds.GetLevel(level, &size, &pitch);
                if (!p) continue;
                ASSERT_GE(p, dds.GetPayload());
                // Together with the check above, this holds every level inside the payload; the
                // u64 cast stops offset + size from wrapping.
                ASSERT_LE(u64(p - dds.GetPayload()) + size, dds.GetPayloadSize());
                // Reading every 61st byte touches each level handed out, so a level range that
                // overran the payload would read past it.
                for (u32 i = 0; i < size; i += 61) sum += p[i];
            }
            (void)sum;
        };
        // Every prefix of the file, from empty up to the whole file, is tried.
        for (size_t cut = 0; cut <= original.size(); ++cut) attempt(original.substr(0, cut));
        for (int i = 0; i < 400; ++i) {
            std::string bytes = original;
            // Word indexes 0 to 30 cover bytes 4 to 127, that is, the whole header after the
            // magic.
            const u32 word = random() % 31;
            // The values are zero, one, three, all bits set, 0x10000 or a random word, so counts,
            // sizes and flags get both edge values and arbitrary ones.
            const u32 values[] = {0, 1, 3, 0xFFFFFFFF, 0x10000, static_cast<u32>(random())};
            u32 v = values[random() % 6];
            std::memcpy(&bytes[4 + 4 * word], &v, 4);
            attempt(bytes);
        }
    }
    // Enough mutants must load for the range checks above to have run.
    EXPECT_GT(loaded, 100);
}

}  // namespace
