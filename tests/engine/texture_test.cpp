// Pixel formats, texture data sizes and the generic texture transfers on the
// null device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gfx/null/null_device.h"
#include "engine/gfx/pixel_format.h"

namespace {

using namespace orm;

// Packs four characters into a 32-bit code with the first character in the lowest byte.
constexpr u32 FourCC(const char* s) { return u32(u8(s[0])) | u32(u8(s[1])) << 8 | u32(u8(s[2])) << 16 | u32(u8(s[3])) << 24; }

TEST(PixelFormats, D3DCodesAndBits) {
    struct Case {
        u32 d3d, code, bits;
    };
    // Each row maps an input code to a pixel format code and that format's bits per pixel; codes
    // with no mapping give 0 and 0 bits.
    const Case cases[] = {
        {FourCC("DXT1"), 1, 4}, {FourCC("DXT2"), 2, 8}, {FourCC("DXT5"), 5, 8}, {28, 6, 8},   {50, 7, 8},
        {41, 8, 8},             {60, 13, 16},           {23, 15, 16},            {30, 19, 16}, {20, 20, 24},
        {21, 21, 32},           {32, 22, 32},           {22, 23, 32},            {33, 24, 32}, {111, 29, 16},
        {113, 31, 64},          {116, 35, 128},         {FourCC("ATI1"), 0, 0},  {99, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelFormatFromD3DFormat(c.d3d), c.code) << c.d3d;
        EXPECT_EQ(GetPixelFormatBits(c.code), c.bits) << c.code;
    }
    // Codes with no producer, the float depth formats and unknown codes.
    EXPECT_EQ(GetPixelFormatBits(9), 8u);
    EXPECT_EQ(GetPixelFormatBits(37), 32u);
    EXPECT_EQ(GetPixelFormatBits(39), 0u);
    EXPECT_EQ(GetPixelFormatBits(40), 0u);
    EXPECT_EQ(GetPixelFormatBits(12), 0u);
    EXPECT_EQ(GetPixelFormatBits(41), 0u);
}

TEST(PixelFormats, TextureDataSizes) {
    struct Case {
        u32 w, h, levels, format, kind;
        u64 size;
    };
    // Each level halves the edges down to 1, and block formats round each level up to whole 4x4
    // blocks. For 256x256 DXT1 the nine levels give 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 +
    // 8 = 43704 bytes.
    const Case cases[] = {
        {2, 2, 1, kPixelDxt1, kTexture2D, 8},             // one 4x4 block at least
        {1, 1, 3, kPixelA8R8G8B8, kTexture2D, 12},        // edges stop at 1
        {16, 16, 5, kPixelDxt5, kTextureCube, 2208},      // 6 x (256 + 64 + 16 + 16 + 16)
        {16, 16, 0, kPixelDxt5, kTexture2D, 256},         // 0 levels count as one
        {16, 16, 5, kPixelDxt5, kTextureVolume, 0},
        {6, 6, 1, kPixelDxt1, kTexture2D, 32},            // whole blocks: 2 x 2 of 8 bytes
        {256, 256, 9, kPixelDxt1, kTexture2D, 43704},
        {256, 128, 9, kPixelDxt1, kTexture2D, 21864},
        {6, 6, 3, kPixelR8G8B8, kTexture2D, 108 + 27 + 3},
        {16384, 16384, 1, kPixelA32B32G32R32F, kTexture2D, 4ull << 30},  // past 32 bits
        {70000, 4, 1, kPixelA8R8G8B8, kTexture2D, 0},      // edges above 16384 are refused
        {16, 16, 16, kPixelA8R8G8B8, kTexture2D, 0},       // more levels than 16384 has
        {16, 16, 1, 10, kTexture2D, 0},                    // no bits
        {0, 16, 1, kPixelA8, kTexture2D, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetTextureDataSize(c.w, c.h, c.levels, c.format, c.kind), c.size)
            << c.w << "x" << c.h << " levels " << c.levels << " format " << c.format << " kind " << c.kind;
    // The chain follows the longer edge: 300, 150, 75, 37, 18, 9, 4, 2, 1 is nine levels.
    EXPECT_EQ(GetFullChainLevels(300, 200), 9u);
    EXPECT_EQ(GetFullChainLevels(1, 1), 1u);
}

// Each test gets a fresh null device, deleted after the test.
class NullTextureTest : public ::testing::Test {
protected:
    void SetUp() override { device = NullGfxDevice_c::Create(); }
    void TearDown() override { delete device; }
    NullGfxDevice_c* device = nullptr;
};

TEST_F(NullTextureTest, CreateLockAndTransfers) {
    GfxRef<Texture_c> t = device->CreateTexture();
    EXPECT_EQ(t->GetLevelCount(), 0u);
    EXPECT_EQ(t->GetImageCount(), 0u);
    // Zero levels asks for the full chain: 6x5, then 3x2, then 1x1, three levels.
    ASSERT_TRUE(t->Create(6, 5, 0, kPixelA8R8G8B8, 1, 0));
    EXPECT_EQ(t->GetLevelCount(), 3u);
    EXPECT_EQ(t->GetImageCount(), 1u);
    TextureLock_s lock;
    ASSERT_TRUE(t->Lock(&lock, 1, kTextureLockWrite));
    // Level 1 is 3x2 at 4 bytes per pixel: 12 bytes a row, 24 for the slice.
    EXPECT_EQ(lock.rowPitch, 12u);
    EXPECT_EQ(lock.slicePitch, 24u);
    EXPECT_FALSE(t->Lock(&lock, 1, kTextureLockWrite)) << "a level is locked once";
    t->Unlock(1);

    std::vector<u8> pixels(24), back(24, 0xEE);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<u8>(i * 7);
    // A level of slicePitch bytes written and read back must reproduce the pattern exactly.
    EXPECT_TRUE(t->UpdateLevel(1, pixels.data()));
    EXPECT_TRUE(t->ReadLevel(1, back.data()));
    EXPECT_EQ(back, pixels);
    // A read of a level that cannot be locked copies nothing.
    std::vector<u8> untouched(64, 0xEE);
    // Levels run from 0 to 2 here.
    EXPECT_FALSE(t->ReadLevel(3, untouched.data()));
    EXPECT_EQ(untouched, std::vector<u8>(64, 0xEE));

    // Block formats lock by rows of blocks.
    ASSERT_TRUE(t->Create(6, 6, 1, kPixelDxt1, 1, 0));
    ASSERT_TRUE(t->Lock(&lock, 0, kTextureLockRead));
    // A 6x6 DXT1 level is 2x2 blocks of 8 bytes: 16 per block row and 32 in all.
    EXPECT_EQ(lock.rowPitch, 16u);
    EXPECT_EQ(lock.slicePitch, 32u);
    t->Unlock(0);

    // A 4x4 chain has only three levels: 4, 2 and 1.
    EXPECT_FALSE(t->Create(4, 4, 4, kPixelA8, 1, 0)) << "more levels than the chain";
    EXPECT_FALSE(t->Create(16385, 4, 1, kPixelA8, 1, 0));
}

TEST_F(NullTextureTest, RenderTargetsHaveOneLevel) {
    GfxRef<Texture_c> t = device->CreateTexture();
    // A render target has one level even at 64x32, where a full chain would have seven.
    ASSERT_TRUE(t->CreateRenderTarget(64, 32, kPixelA8B8G8R8, 1, 0));
    EXPECT_EQ(t->GetLevelCount(), 1u);
    EXPECT_EQ(t->width, 64u);
    EXPECT_EQ(t->format, kPixelA8B8G8R8);
}

}  // namespace
