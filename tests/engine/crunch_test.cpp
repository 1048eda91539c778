// Our crunch decoder against the public compressor's own decodings, its
// checks of bad files and arguments, the memory hooks, and crunch textures
// loaded through the generic texture load on the null device.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/gfx/crunch/crunch_decoder.h"
#include "engine/gfx/crunch_texture.h"
#include "engine/gfx/null/null_device.h"
#include "file_test_util.h"

namespace {

using namespace orm;

const std::string kDir = std::string(TEST_SOURCE_DIR) + "/tests/engine/data/crunch/";

std::vector<u8> ReadBytes(const std::string& path) {
    const std::string s = filetest::ReadHostFile(path);
    return std::vector<u8>(s.begin(), s.end());
}

struct Fixture {
    const char* stem;
    u32 width, height, levels, format;
};
const Fixture kFixtures[] = {
    {"grad64_dxt1", 64, 64, 1, crunch::kFormatDxt1},
    {"odd6_dxt1", 6, 6, 1, crunch::kFormatDxt1},
    {"plasma256_dxt1_mips", 256, 128, 9, crunch::kFormatDxt1},
    {"alpha64_dxt5", 64, 64, 1, crunch::kFormatDxt5},
    {"alpha64_dxt5_xgbr", 64, 64, 1, crunch::kFormatDxt5xGBR},
    {"plasma256_dxt5a", 256, 128, 1, crunch::kFormatDxt5A},
    {"plasma256_dxn", 256, 128, 1, crunch::kFormatDxnXY},
};

// The decoder's memory through counting hooks: every block handed out must
// come back by the end of each file.
std::atomic<int> g_liveBlocks{0};
void* CountingRealloc(void* p, size_t size, size_t* actual, bool movable, void* user) {
    void* r = CrunchRealloc(p, size, actual, movable, user);
    if (!p && r) ++g_liveBlocks;
    if (p && size == 0) --g_liveBlocks;
    return r;
}

class CrunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_liveBlocks = 0;
        crunch::SetMemoryHooks(CountingRealloc, CrunchBlockSize, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(g_liveBlocks.load(), 0);
        InstallCrunchMemoryHooks();
    }
};

// Decodes every level and face as a caller would, each level into a buffer
// sized from its level information, rows `padding` bytes wider than the
// blocks (the padding must stay untouched). The levels' blocks are appended
// tightly to *out. False with the decoder's message on any failure.
bool DecodeAll(const std::vector<u8>& crn, u32 padding, std::vector<u8>* out, std::string* error) {
    const u32 size = static_cast<u32>(crn.size());
    crunch::TextureInfo_s info;
    if (!crunch::GetTextureInfo(crn.data(), size, &info)) {
        *error = crunch::GetLastError();
        return false;
    }
    crunch::Context_s* context = crunch::UnpackBegin(crn.data(), size);
    if (!context) {
        *error = crunch::GetLastError();
        return false;
    }
    bool ok = true;
    for (u32 level = 0; ok && level < info.levels; ++level) {
        crunch::LevelInfo_s li;
        ok = crunch::GetLevelInfo(crn.data(), size, level, &li);
        if (!ok) break;
        const u32 row = li.blocksX * li.bytesPerBlock;
        const u32 pitch = row + padding;
        const u32 faceSize = pitch * li.blocksY;
        std::vector<std::vector<u8>> faces(li.faces, std::vector<u8>(faceSize, 0xCD));
        void* pointers[6] = {};
        for (u32 f = 0; f < li.faces; ++f) pointers[f] = faces[f].data();
        ok = crunch::UnpackLevel(context, pointers, faceSize, pitch, level);
        for (u32 f = 0; ok && f < li.faces; ++f) {
            for (u32 y = 0; y < li.blocksY; ++y) {
                const u8* r = faces[f].data() + size_t(y) * pitch;
                out->insert(out->end(), r, r + row);
                for (u32 i = row; i < pitch; ++i)
                    if (r[i] != 0xCD) {
                        *error = "padding overwritten";
                        ok = false;
                    }
            }
        }
    }
    if (!ok && error->empty()) *error = crunch::GetLastError();
    crunch::UnpackEnd(context);
    return ok;
}

TEST_F(CrunchTest, EveryLevelEqualsTheCompressorsOwnDecoding) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.stem);
        const std::vector<u8> crn = ReadBytes(kDir + f.stem + ".crn");
        const std::vector<u8> dds = ReadBytes(kDir + f.stem + ".dds");
        ASSERT_GT(dds.size(), 128u);
        crunch::TextureInfo_s info;
        ASSERT_TRUE(crunch::GetTextureInfo(crn.data(), static_cast<u32>(crn.size()), &info)) << crunch::GetLastError();
        EXPECT_EQ(info.width, f.width);
        EXPECT_EQ(info.height, f.height);
        EXPECT_EQ(info.levels, f.levels);
        EXPECT_EQ(info.faces, 1u);
        EXPECT_EQ(info.format, f.format);
        EXPECT_EQ(info.bytesPerBlock, f.format == crunch::kFormatDxt1 || f.format == crunch::kFormatDxt5A ? 8u : 16u);
        for (u32 padding : {0u, 4u, 16u}) {
            std::vector<u8> blocks;
            std::string error;
            ASSERT_TRUE(DecodeAll(crn, padding, &blocks, &error)) << error;
            EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), dds.begin() + 128, dds.end()))
                << "padding " << padding;
        }
    }
}

TEST_F(CrunchTest, RefusesBadArguments) {
    const std::vector<u8> crn = ReadBytes(kDir + "odd6_dxt1.crn");  // 2x2 blocks of 8 bytes
    const u32 size = static_cast<u32>(crn.size());
    crunch::Context_s* context = crunch::UnpackBegin(crn.data(), size);
    ASSERT_NE(context, nullptr);
    u8 buffer[256];
    void* faces[1] = {buffer};
    struct Case {
        const char* what;
        void* const* faces;
        u32 dstSize, pitch, level;
    };
    const Case cases[] = {
        {"no faces", nullptr, 256, 16, 0},
        {"destination below 8 bytes", faces, 7, 0, 0},
        {"level 16", faces, 256, 16, 16},
        {"level past the file's", faces, 256, 16, 1},
        {"pitch not a multiple of 4", faces, 256, 18, 0},
        {"pitch below a row of blocks", faces, 256, 12, 0},
        {"destination below pitch x rows", faces, 31, 16, 0},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(crunch::UnpackLevel(context, c.faces, c.dstSize, c.pitch, c.level)) << c.what;
        EXPECT_STRNE(crunch::GetLastError(), "") << c.what;
    }
    EXPECT_TRUE(crunch::UnpackLevel(context, faces, 32, 16, 0));
    EXPECT_TRUE(crunch::UnpackEnd(context));
    crunch::TextureInfo_s wrongSize;
    wrongSize.structSize = 40;
    EXPECT_FALSE(crunch::GetTextureInfo(crn.data(), size, &wrongSize));
    crunch::LevelInfo_s level;
    EXPECT_FALSE(crunch::GetLevelInfo(crn.data(), size, 1, &level));
    EXPECT_EQ(crunch::UnpackBegin(crn.data(), 73), nullptr);
}

u16 Crc16(const u8* p, size_t n) {
    u32 crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= u32(p[i]) << 8;
        for (int b = 0; b < 8; ++b) crc = crc & 0x8000 ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return static_cast<u16>(~crc);
}

u32 GetBE(const std::vector<u8>& d, size_t at, int bytes) {
    u32 v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | d[at + i];
    return v;
}
void PutBE(std::vector<u8>& d, size_t at, int bytes, u32 v) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) d[at + i] = static_cast<u8>(v);
}

// Makes both checksums agree with the (mutated) bytes, as far as the header's
// sizes allow, so that the mutation reaches the decoder behind them.
void FixChecksums(std::vector<u8>& d) {
    if (d.size() < 74) return;
    const u32 headerSize = GetBE(d, 2, 2), dataSize = GetBE(d, 6, 4);
    if (headerSize >= 12 && headerSize <= d.size() && dataSize >= headerSize && dataSize <= d.size())
        PutBE(d, 10, 2, Crc16(d.data() + headerSize, dataSize - headerSize));
    if (headerSize >= 6 && headerSize <= d.size()) PutBE(d, 4, 2, Crc16(d.data() + 6, headerSize - 6));
}

TEST_F(CrunchTest, OurChecksumIsTheFilesChecksum) {
    for (const Fixture& f : kFixtures) {
        std::vector<u8> crn = ReadBytes(kDir + f.stem + ".crn");
        const std::vector<u8> original = crn;
        FixChecksums(crn);
        EXPECT_EQ(crn, original) << f.stem;
    }
}

// Header fields: offset and width in bytes.
struct Field {
    int at, bytes;
};
const Field kHeaderFields[] = {
    {2, 2},  {6, 4},  {12, 2}, {14, 2}, {16, 1}, {17, 1}, {18, 1},            // sizes, counts, format
    {33, 3}, {36, 3}, {39, 2}, {41, 3}, {44, 3}, {47, 2},                     // colour palettes
    {49, 3}, {52, 3}, {55, 2}, {57, 3}, {60, 3}, {63, 2}, {65, 2}, {67, 3},  // alpha palettes, tables
    {70, 4}, {74, 4},                                                          // level offsets
};

TEST_F(CrunchTest, MutatedFilesFailOrDecodeWithoutHarm) {
    std::mt19937 random(1234);
    int decoded = 0, refused = 0;
    auto attempt = [&](const std::vector<u8>& bytes) {
        std::vector<u8> blocks;
        std::string error;
        if (DecodeAll(bytes, 0, &blocks, &error)) {
            ++decoded;
        } else {
            ++refused;
            EXPECT_FALSE(error.empty());
        }
        ASSERT_EQ(g_liveBlocks.load(), 0);
    };
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.stem);
        const std::vector<u8> original = ReadBytes(kDir + f.stem + ".crn");
        const size_t n = original.size();
        // Cut at every length (at most 150 lengths a file), as it stands and
        // with the data size and checksums made to agree.
        for (size_t cut = 0; cut < n; cut += n / 150 + 1) {
            std::vector<u8> bytes(original.begin(), original.begin() + cut);
            attempt(bytes);
            if (cut >= 74) {
                PutBE(bytes, 6, 4, static_cast<u32>(cut));
                FixChecksums(bytes);
                attempt(bytes);
            }
        }
        // Flipped bytes: most with the checksums fixed, some without.
        for (int i = 0; i < 250; ++i) {
            std::vector<u8> bytes = original;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < flips; ++k) bytes[random() % n] ^= static_cast<u8>(1 + random() % 255);
            if (i % 10) FixChecksums(bytes);
            attempt(bytes);
        }
        // Counts, sizes and offsets overwritten with edge and random values.
        for (const Field& field : kHeaderFields) {
            const u32 max = field.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * field.bytes)) - 1;
            const u32 old = GetBE(original, field.at, field.bytes);
            const u32 values[] = {0, 1, 2, 6, 7, 16, 17, max, max - 1, old + 1, old - 1, static_cast<u32>(n),
                                  static_cast<u32>(n - 1), static_cast<u32>(random() & max)};
            for (u32 v : values) {
                std::vector<u8> bytes = original;
                PutBE(bytes, field.at, field.bytes, v & max);
                FixChecksums(bytes);
                attempt(bytes);
            }
        }
    }
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 1000);
}

TEST(CrunchMemoryHooks, ReallocAndSizeOnTheEngineAllocator) {
    size_t actual = 1;
    // A null block allocates, and the actual size is the requested one.
    void* block = CrunchRealloc(nullptr, 100, &actual, false, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(actual, 100u);
    std::memset(block, 0x5A, 100);
    // The size hook reports the allocator's usable size.
    EXPECT_EQ(CrunchBlockSize(block, nullptr), GetThreadAllocator()->BlockSize(block));
    EXPECT_GE(CrunchBlockSize(block, nullptr), 100u);
    // Resizing in place is refused and leaves the block as it was.
    EXPECT_EQ(CrunchRealloc(block, 5000, &actual, false, nullptr), nullptr);
    EXPECT_EQ(actual, 5000u);
    EXPECT_EQ(static_cast<u8*>(block)[99], 0x5A);
    // A movable resize keeps the contents.
    block = CrunchRealloc(block, 5000, nullptr, true, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<u8*>(block)[99], 0x5A);
    // Size 0 frees and gives null, movable or not.
    EXPECT_EQ(CrunchRealloc(block, 0, nullptr, false, nullptr), nullptr);
    EXPECT_EQ(CrunchRealloc(nullptr, 0, nullptr, true, nullptr), nullptr);
    EXPECT_EQ(CrunchBlockSize(nullptr, nullptr), 0u);
}

// ---- crunch textures through the generic load

class CrunchTextureTest : public ::testing::Test {
protected:
    void SetUp() override { device = NullGfxDevice_c::Create(); }
    void TearDown() override { delete device; }
    GfxRef<Texture_c> Load(const std::string& name) {
        GfxRef<Texture_c> texture = device->CreateTexture();
        return texture->LoadFromFile(name.c_str()) ? texture : nullptr;
    }
    NullGfxDevice_c* device = nullptr;
    filetest::TempDir temp;
};

TEST_F(CrunchTextureTest, LevelsHoldTheCompressorsBlocks) {
    for (const Fixture& f : kFixtures) {
        if (f.format == crunch::kFormatDxnXY) continue;
        SCOPED_TRACE(f.stem);
        // The ".dds" name is looked for as ".crn" first; no DDS reader runs here.
        GfxRef<Texture_c> texture = Load(kDir + f.stem + ".dds");
        ASSERT_TRUE(texture);
        const bool widened = f.format == crunch::kFormatDxt5A;
        EXPECT_EQ(texture->width, f.width);
        EXPECT_EQ(texture->height, f.height);
        EXPECT_EQ(texture->format, f.format == crunch::kFormatDxt1 ? 1u : 5u);
        EXPECT_EQ(texture->GetLevelCount(), f.levels);
        const std::vector<u8> dds = ReadBytes(kDir + f.stem + ".dds");
        size_t at = 128;
        for (u32 level = 0; level < f.levels; ++level) {
            TextureLock_s lock;
            ASSERT_TRUE(texture->Lock(&lock, level, kTextureLockRead));
            const u8* p = static_cast<const u8*>(lock.data);
            if (widened) {
                const u32 blocks = lock.slicePitch / 16;
                // DXT5A blocks become DXT5 blocks: the alpha block, then opaque white.
                static const u8 kWhite[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
                for (u32 b = 0; b < blocks; ++b, at += 8) {
                    ASSERT_EQ(std::memcmp(p + 16 * b, dds.data() + at, 8), 0) << "block " << b;
                    ASSERT_EQ(std::memcmp(p + 16 * b + 8, kWhite, 8), 0) << "block " << b;
                }
            } else {
                ASSERT_LE(at + lock.slicePitch, dds.size());
                EXPECT_EQ(std::memcmp(p, dds.data() + at, lock.slicePitch), 0) << "level " << level;
                at += lock.slicePitch;
            }
            texture->Unlock(level);
        }
        EXPECT_EQ(at, dds.size());
    }
}

TEST_F(CrunchTextureTest, NamesAndRefusals) {
    filetest::WriteHostFile(temp / "tex.crn", filetest::ReadHostFile(kDir + "grad64_dxt1.crn"));
    // A name without an extension gets ".crn" appended; any other extension is replaced.
    EXPECT_TRUE(Load(temp / "tex"));
    EXPECT_TRUE(Load(temp / "tex.png"));
    EXPECT_FALSE(Load(temp / "missing.dds"));

    // A two-channel file fails after it was read and leaves no storage.
    GfxRef<Texture_c> texture = device->CreateTexture();
    EXPECT_FALSE(texture->LoadFromFile((kDir + "plasma256_dxn.dds").c_str()));
    TextureLock_s lock;
    EXPECT_EQ(texture->GetLevelCount(), 0u);
    EXPECT_FALSE(texture->Lock(&lock, 0, kTextureLockRead));
    EXPECT_FALSE(device->LoadTexture((kDir + "plasma256_dxn.dds").c_str()));

    // DXT3 has an engine code but no level coding in crunch files: the load
    // fails after creating, and the storage goes again.
    std::vector<u8> dxt3 = ReadBytes(kDir + "alpha64_dxt5.crn");
    dxt3[18] = crunch::kFormatDxt3;
    FixChecksums(dxt3);
    filetest::WriteHostFile(temp / "dxt3.crn", std::string(dxt3.begin(), dxt3.end()));
    texture = device->CreateTexture();
    EXPECT_FALSE(texture->LoadFromFile((temp / "dxt3.dds").c_str()));
    EXPECT_EQ(texture->GetLevelCount(), 0u);
    EXPECT_FALSE(texture->Lock(&lock, 0, kTextureLockRead));

    // The device's load by name.
    EXPECT_TRUE(device->LoadTexture((kDir + "odd6_dxt1.dds").c_str()));
}

}  // namespace
