/*
 * Exercises the texture object layer on the null device: the table from internal format and type
 * to device pixel format, storage allocation and level uploads, how sampler parameters drop the
 * cached sampler state, a failed file load, and mipmap building checked against a box filter
 * computed outside the engine. The fixture supplies `wrap` and the call `Log()`. The format test
 * is a plain TEST because `DevicePixelFormat` is called without a device.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "engine/gfx/gfx_resource.h"
#include "engine/gfx/texture.h"
#include "lib/tyx/texture_object.h"
#include "tests/common/scratch.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

using namespace tyx;
using TextureObjectTest = tyxtest::NullDeviceFixture;

TEST(TextureObjects, DevicePixelFormats) {
    struct Case {
        u32 internal, type, device;
    };
    // Both an unknown internal format (0xFFFFFFFF) and the pair (4, 3) land on 21, the same result
    // as (1, 3).
    const Case cases[] = {{1, 0, 35}, {1, 1, 31}, {1, 3, 21}, {2, 0, 34}, {2, 1, 30}, {2, 3, 13},
                          {5, 3, 9},  {6, 0, 9},  {37, 3, 37}, {0xFFFFFFFF, 0, 21}, {4, 3, 21}};
    for (const Case& c : cases) EXPECT_EQ(TextureObject::DevicePixelFormat(c.internal, c.type), c.device) << c.internal;
}

TEST_F(TextureObjectTest, StorageLevelsAndUploads) {
    Texture2DObject t;
    const std::vector<u8> level0(256 * 256 * 4, 9), level1(128 * 128 * 4, 7);
    EXPECT_EQ(t.GetTarget(), 771u);
    // Before `TexImage2D` there is no storage, so an upload is refused and the internal format
    // stays 0.
    EXPECT_FALSE(t.TexSubImage2D(0, 256, 256, 1, 3, level0.data()));
    EXPECT_EQ(t.GetInternalFormat(), 0u);

    ASSERT_TRUE(t.TexImage2D(256, 256, 1, 1, 3, 0, 0x200));
    orm::Texture_c* texture = t.GetTexture();
    ASSERT_NE(texture, nullptr);
    // A 256-wide texture gets the full chain: 256, 128, ..., 1 is log2(256) + 1 = 9 levels.
    EXPECT_EQ(texture->GetLevelCount(), 9u);
    EXPECT_EQ(texture->format, 21u);
    EXPECT_EQ(t.GetDepth(), 1);
    EXPECT_EQ(t.GetSurfaceDesc().flags, 1u);
    EXPECT_EQ(t.GetSurfaceDesc().surface, texture);
    // Nothing written yet: nothing beyond level 0 is sampled.
    EXPECT_EQ(t.GetSampling().maxLod, 0.0f);

    ASSERT_TRUE(t.TexSubImage2D(1, 128, 128, 1, 3, level1.data()));
    std::vector<u8> back(128 * 128 * 4, 0);
    ASSERT_TRUE(texture->ReadLevel(1, back.data()));
    EXPECT_EQ(back, level1);
    std::vector<u8> back0(level0.size(), 1);
    ASSERT_TRUE(texture->ReadLevel(0, back0.data()));
    EXPECT_EQ(back0[0], 0);  // level 0 untouched
    // Levels written counts unbroken levels from 0 up. Level 1 alone counts 0; once level 0 is
    // written the count is 2, and maxLod becomes 2 - 1 = 1.
    EXPECT_EQ(t.GetLevelsWritten(), 0u);  // level 1 without level 0 is not sampled
    ASSERT_TRUE(t.TexSubImage2D(0, 256, 256, 1, 3, level0.data()));
    EXPECT_EQ(t.GetLevelsWritten(), 2u);
    EXPECT_EQ(t.GetSampling().maxLod, 1.0f);
    // A level of another size is refused, not read past its end.
    EXPECT_FALSE(t.TexSubImage2D(2, 128, 128, 1, 3, level1.data()));
    // A 9-level chain has levels 0 to 8 only.
    EXPECT_FALSE(t.TexSubImage2D(9, 1, 1, 1, 3, level1.data()));

    // Render targets and depth surfaces.
    Texture2DObject target, depth;
    ASSERT_TRUE(target.TexImage2D(64, 32, 1, 1, 3, 1, kAllocRenderTarget | kAllocReadBack));
    ASSERT_NE(target.GetColourSurface(), nullptr);
    // For a render target the texture is the colour surface's own, and the surface description
    // points at the surface rather than the texture.
    EXPECT_EQ(target.GetTexture(), target.GetColourSurface()->GetTexture());
    EXPECT_EQ(target.GetSurfaceDesc().surface, target.GetColourSurface());
    ASSERT_TRUE(depth.TexImage2D(64, 32, 37, 37, 3, 1, kAllocDepthStencil));
    ASSERT_NE(depth.GetDepthSurface(), nullptr);
    EXPECT_EQ(depth.GetDepthSurface()->format, 37u);
    // A zero width allocates nothing.
    EXPECT_FALSE(Texture2DObject().TexImage2D(0, 32, 1, 1, 3, 1, 0));
}

TEST_F(TextureObjectTest, ParametersDropTheSamplerState) {
    BeginFrame();
    Texture2DObject t;
    ASSERT_TRUE(t.TexImage2D(4, 4, 1, 1, 3, 1, 0));
    EXPECT_EQ(t.GetSampling().addressU, 1u);
    EXPECT_EQ(t.GetSampling().minFilter, 2u);
    EXPECT_EQ(t.GetSampling().mipFilter, 1u);
    t.Bind(2);
    ASSERT_NE(t.GetCachedSampler(), nullptr);
    // Setting the same filter twice before binding still yields exactly one new sampler state on
    // the next `Bind`, seen as the resource id counter moving by one.
    t.SetParameter(TextureObject::kMinFilter, 1);
    t.SetParameter(TextureObject::kMinFilter, 1);
    const u32 next = orm::GfxResource_c::PeekNextId();
    t.Bind(2);
    EXPECT_EQ(orm::GfxResource_c::PeekNextId(), next + 1);  // one new sampler state
    EXPECT_EQ(Log().back(), "SetPixelTexture 2 " + std::to_string(t.GetCachedSampler()->GetId()));
    // Each of these float parameters drops the cached sampler. Binding again rebuilds it before
    // the next parameter is checked.
    for (u32 code : {6u, 8u, 9u}) {
        t.SetParameterFloat(code, 3.0f);
        EXPECT_EQ(t.GetCachedSampler(), nullptr);
        t.Bind(2);
    }
    EXPECT_EQ(t.GetSampling().mipLodBias, 0.0f);
    t.SetParameterFloat(10, 0.5f);
    EXPECT_EQ(t.GetSampling().mipLodBias, 0.5f);
    const f32 border[4] = {1, 0, 0.5f, 1};
    t.SetParameterVector(11, border);
    EXPECT_EQ(t.GetSampling().borderColour[2], 0.5f);
    TextureObject::Unbind(2);
    EXPECT_EQ(Log().back(), "SetPixelTexture 2 0");
}

TEST_F(TextureObjectTest, AMissingFileLoadsNothing) {
    Texture2DObject t;
    ASSERT_TRUE(t.TexImage2D(8, 4, 1, 1, 3, 1, 0));
    // The failed load releases the texture allocated above but leaves the width and height as they
    // were.
    EXPECT_FALSE(t.LoadFromFile("no/such/texture.dds", 1, 1, 3));
    EXPECT_EQ(t.GetWidth(), 8);
    EXPECT_EQ(t.GetHeight(), 4);
    EXPECT_EQ(t.GetTexture(), nullptr);
    // With no texture left, an upload of matching size is refused.
    EXPECT_FALSE(t.TexSubImage2D(0, 8, 4, 1, 3, "0123456789abcdef0123456789abcdef"));
}

// Level 1 built by BuildMipmaps against a 2x2 box filter that Python computes
// from the same level 0.
TEST_F(TextureObjectTest, BuildMipmapsFillsTheChainWithBoxFilteredLevels) {
    const int n = 256;
    std::vector<u8> level0(size_t(n) * n * 4);
    u32 state = 12345;
    // A linear congruential sequence gives repeatable noise, taking each byte from the top eight
    // bits of the state.
    for (u8& b : level0) b = static_cast<u8>((state = state * 1103515245u + 12345u) >> 24);
    const std::string dir = testscratch::MakeFolder("mip_");
    const std::string in = dir + "/mip_level0.raw", out = dir + "/mip_level1.raw";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(level0.data()), level0.size());
    // Needs python3 on the path. The script reads the 256x256x4 level and writes the 128x128x4
    // filtered level.
    const std::string cmd = "python3 " + std::string(TEST_SOURCE_DIR) + "/tests/tyx/box_filter.py " + in + " " + out +
                            " 256 256 4";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<u8> expected(size_t(n / 2) * (n / 2) * 4);
    std::ifstream(out, std::ios::binary).read(reinterpret_cast<char*>(expected.data()), expected.size());

    Texture2DObject t;
    ASSERT_TRUE(t.BuildMipmaps(wrap, 1, n, n, 1, 3, level0.data(), 0));
    orm::Texture_c* texture = t.GetTexture();
    ASSERT_EQ(texture->GetLevelCount(), 9u);
    EXPECT_EQ(t.GetLevelsWritten(), 9u);
    std::vector<u8> level1(expected.size());
    ASSERT_TRUE(texture->ReadLevel(1, level1.data()));
    int worst = 0;
    for (size_t i = 0; i < level1.size(); ++i) worst = std::max(worst, std::abs(int(level1[i]) - int(expected[i])));
    // Two steps of slack allow for rounding differences between the two filters.
    EXPECT_LE(worst, 2);
    u8 last[4];
    ASSERT_TRUE(texture->ReadLevel(8, last));
    // Level 8 is 1x1, the average over the whole noise image, so each channel sits near the middle
    // of 0 to 255.
    EXPECT_NEAR(last[0], 128, 24);  // the mean of noise
}

}  // namespace
