/*
 * Decodes icon and cursor bytes with orm::DecodeIconFile and checks the decoded RGBA pixels, which
 * run top row first, along with the size and the hotspot. The fixture makes a scratch folder per
 * test, where ImageMagick's convert writes real icon files that are read back whole before
 * decoding. A third test builds a cursor byte by byte, so the format rules are checked without an
 * outside tool. Truncated, oversized and out-of-range inputs must be refused.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/framework/app_services.h"
#include "engine/window/icon_image.h"
#include "tests/common/scratch.h"

namespace {

// The extra parentheses keep this from parsing as a function declaration; a file that cannot be
// opened gives an empty vector.
std::vector<u8> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class IconFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testscratch::MakeFolder("icon_test_");
        ASSERT_NE(dir, "");
    }
    // Runs ImageMagick's convert with these arguments.
    void Convert(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"convert"};
        argv.insert(argv.end(), args.begin(), args.end());
        int code = -1;
        ASSERT_TRUE(framework::RunProcess(argv, true, &code));
        ASSERT_EQ(code, 0);
    }
    std::string dir;
};

void ExpectPixel(const orm::IconImage_s& img, int x, int y, u8 r, u8 g, u8 b, u8 a) {
    // Four bytes per pixel, top row first: in a 4-wide image, pixel (3, 1) starts at byte (1*4 +
    // 3)*4 = 28.
    const u8* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
    EXPECT_EQ(p[0], r) << x << "," << y;
    EXPECT_EQ(p[1], g) << x << "," << y;
    EXPECT_EQ(p[2], b) << x << "," << y;
    EXPECT_EQ(p[3], a) << x << "," << y;
}

TEST_F(IconFiles, ImageMagickIconDecodesTopRowFirstWithAlpha) {
    const std::string ico = dir + "/quad.ico";
    // Each xc tile is 2x2. +append joins two tiles side by side and -append stacks the two rows,
    // giving 4x4: red top-left, half-transparent blue top-right, green below.
    Convert({"-size", "2x2", "(", "xc:#ff0000", "xc:#0000ff80", "+append", ")", "(", "xc:#00ff00", "xc:#00ff00",
             "+append", ")", "-append", ico});
    const std::vector<u8> bytes = ReadFile(ico);
    orm::IconImage_s img;
    ASSERT_TRUE(orm::DecodeIconFile(bytes.data(), bytes.size(), &img));
    EXPECT_EQ(img.width, 4);
    EXPECT_EQ(img.height, 4);
    ExpectPixel(img, 0, 0, 255, 0, 0, 255);
    ExpectPixel(img, 3, 1, 0, 0, 255, 0x80);
    ExpectPixel(img, 1, 3, 0, 255, 0, 255);

    // Every truncation of the file is refused or decoded, never read past.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<u8> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        orm::IconImage_s ignored;
        if (orm::DecodeIconFile(cut.data(), cut.size(), &ignored)) {
            EXPECT_EQ(ignored.width, 4);
        }
    }
}

TEST_F(IconFiles, LargestBitmapWinsAndPngImagesArePassedOver) {
    const std::string ico = dir + "/multi.ico";
    Convert({"-size", "64x64", "xc:#336699", "-define", "icon:auto-resize=256,32,16", ico});
    const std::vector<u8> bytes = ReadFile(ico);
    orm::IconImage_s img;
    size_t pngImages = 0;
    // Matches the first three bytes of the PNG signature; the i + 4 bound keeps every read in
    // range.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) pngImages += bytes[i] == 0x89 && bytes[i + 1] == 'P' && bytes[i + 2] == 'N';
    EXPECT_EQ(pngImages, 1u) << "the 256-pixel image is stored as PNG";
    ASSERT_TRUE(orm::DecodeIconFile(bytes.data(), bytes.size(), &img));
    // Of the 256, 32 and 16 pixel images only the 256 one is PNG, so 32 is the largest bitmap
    // left.
    EXPECT_EQ(img.width, 32);
    ExpectPixel(img, 31, 31, 0x33, 0x66, 0x99, 255);
}

// A cursor file made by hand: two 1-bit images, hotspot (3, 1).
TEST(IconBytes, OneBitCursorWithMaskAndHotspot) {
    // Entry: width 8, height 2, two colours, hotspot (3, 1), byte size patched below, data at
    // offset 22, which is the 6-byte directory plus the 16-byte entry.
    std::vector<u8> f = {0, 0, 2, 0, 1, 0,                                       // directory: cursor, 1 image
                         8, 2, 2, 0, 3, 0, 1, 0, 0, 0, 0, 0, 22, 0, 0, 0};       // entry
    const u8 header[40] = {40, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0};    // 8 x (2*2), 1 bit
    f.insert(f.end(), header, header + 40);
    const u8 palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    f.insert(f.end(), palette, palette + 8);
    // A 1-bit row of 8 pixels fills one byte, padded to four. 0xF0 makes the bottom row's left
    // half white and 0x0F the top row's right half.
    const u8 colour[8] = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};  // bottom row, then top row
    f.insert(f.end(), colour, colour + 8);
    const u8 mask[8] = {0, 0, 0, 0, 0x80, 0, 0, 0};  // top-left pixel transparent
    f.insert(f.end(), mask, mask + 8);
    // The image is 40 + 8 + 8 + 8 = 64 bytes, which fits in the low byte of the entry's size field
    // at offset 14.
    const u32 bytes = static_cast<u32>(f.size() - 22);
    f[14] = static_cast<u8>(bytes);
    orm::IconImage_s img;
    ASSERT_TRUE(orm::DecodeIconFile(f.data(), f.size(), &img));
    EXPECT_EQ(img.width, 8);
    EXPECT_EQ(img.height, 2);
    EXPECT_EQ(img.hotspotX, 3);
    EXPECT_EQ(img.hotspotY, 1);
    ExpectPixel(img, 0, 0, 0, 0, 0, 0);
    ExpectPixel(img, 4, 0, 255, 255, 255, 255);
    ExpectPixel(img, 0, 1, 255, 255, 255, 255);
    ExpectPixel(img, 7, 1, 0, 0, 0, 255);

    // A width beyond any icon, or an entry pointing past the end, is refused.
    std::vector<u8> wide = f;
    wide[22 + 5] = 0x40;  // width 0x4008
    EXPECT_FALSE(orm::DecodeIconFile(wide.data(), wide.size(), &img));
    std::vector<u8> far = f;
    far[18] = 0xFF, far[19] = 0xFF;
    EXPECT_FALSE(orm::DecodeIconFile(far.data(), far.size(), &img));
}

}  // namespace
