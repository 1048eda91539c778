// Texture loading by the file-name rules on the null device, from files
// ImageMagick writes: what the texture holds (bytes blue, green, red, alpha,
// top row first).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/gfx/texture.h"
#include "lib/varrow_misc/texture_bind.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

class TextureLoadTest : public tyxtest::NullDeviceFixture {
protected:
    void SetUp() override {
        NullDeviceFixture::SetUp();
        if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
        char t[] = "/tmp/texture_load_XXXXXX";
        dir = mkdtemp(t);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        if (!previous.empty()) std::filesystem::current_path(previous);
        if (!dir.empty()) std::filesystem::remove_all(dir);
        NullDeviceFixture::TearDown();
    }
    static void Convert(const std::string& args) { ASSERT_EQ(std::system(("convert " + args).c_str()), 0) << args; }
    static std::vector<u8> Texels(tyx::Texture2DObject* t) {
        std::vector<u8> out(size_t(t->GetWidth()) * t->GetHeight() * 4);
        EXPECT_TRUE(t->GetTexture() && t->GetTexture()->ReadLevel(0, out.data()));
        return out;
    }
    std::string dir;
    std::filesystem::path previous;
};

TEST_F(TextureLoadTest, PicturesAreStoredInTheTexturesByteOrderTopRowFirst) {
    // Red above blue, in a TGA with the top-left origin and one with the
    // bottom-left origin (rows bottom first).
    Convert("-size 2x2 xc:red -fill blue -draw 'rectangle 0,1 1,1' -depth 8 -orient TopLeft a.tga");
    Convert("-size 2x2 xc:blue -fill red -draw 'rectangle 0,1 1,1' -depth 8 b.tga");
    std::filesystem::create_directories("data-win32");
    std::filesystem::rename("a.tga", "data-win32/a.tga");
    std::filesystem::rename("b.tga", "data-win32/b.tga");
    for (const char* name : {"a.tga", "b.tga"}) {
        tyx::TextureHandle t = tyx::LoadTexture2D(nullptr, name, false, 0.0f, false);
        ASSERT_TRUE(t) << name;
        ASSERT_EQ(t->GetWidth(), 2);
        const std::vector<u8> texels = Texels(t.Get());
        EXPECT_EQ(texels[2], 255) << name;  // row 0: red
        EXPECT_EQ(texels[0], 0) << name;
        EXPECT_EQ(texels[8], 255) << name;  // row 1: blue
        EXPECT_EQ(texels[10], 0) << name;
        EXPECT_EQ(texels[3], 255) << name;
    }
}

TEST_F(TextureLoadTest, SuffixRules) {
    std::filesystem::create_directories("data-win32");
    // Only "_alpha.jpg": white texels with the picture's alpha.
    Convert("-size 4x4 xc:gray50 data-win32/shade_alpha.jpg");
    tyx::TextureHandle t = tyx::LoadTexture2D(nullptr, "shade", false, 0.0f, false);
    ASSERT_TRUE(t);
    std::vector<u8> texels = Texels(t.Get());
    EXPECT_EQ(texels[0], 255);
    EXPECT_EQ(texels[2], 255);
    EXPECT_NEAR(texels[3], 128, 2);
    // With "_color.jpg" of another size the colour fills what both cover.
    Convert("-size 2x2 xc:blue data-win32/shade_color.jpg");
    t = tyx::LoadTexture2D(nullptr, "shade", false, 0.0f, false);
    ASSERT_TRUE(t);
    texels = Texels(t.Get());
    EXPECT_GE(texels[0], 250);  // blue at (0, 0)
    EXPECT_LE(texels[2], 5);
    EXPECT_EQ(texels[3 * 4 + 2], 255);  // (3, 0): white
    // ".DDS" is no extension: the base name's files are tried, and none exists.
    EXPECT_FALSE(tyx::LoadTexture2D(nullptr, "x.DDS", false, 0.0f, false));
    // A four-character path has no extension either.
    EXPECT_FALSE(tyx::LoadTexture2D(nullptr, ".dds", false, 0.0f, false));
    // The mask with no channel above 0 decodes nothing.
    const f32 none[4] = {0, 0, 0, 0};
    EXPECT_FALSE(tyx::LoadMaskedTexture2D(nullptr, "shade", false, 0.0f, false, none));
}

}  // namespace
