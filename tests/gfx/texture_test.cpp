// OpenGL textures: files drawn point-sampled and read back through the
// device, against ImageMagick's decoding or the pixels the DDS writer
// (tests/engine/dds/make_dds.py) says Direct3D samples; creation, locks,
// loads off the GL thread, adoption.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_shader.h"
#include "tests/engine/file_test_util.h"
#include "tests/gfx/gfx_test_util.h"

namespace {

using namespace orm;
using filetest::HaveTool;
using filetest::Quote;
using filetest::ReadHostFile;
using filetest::Shell;
using filetest::WriteHostFile;

// Directory of the crunch compressor's sample files: each name has a .dds file and, for some, a
// .crn twin; the tests copy them into the temp directory rather than loading them in place.
const std::string kCrunchDir = std::string(TEST_SOURCE_DIR) + "/tests/engine/data/crunch/";
// Python writer run with the temp directory: it writes a set of .dds files, each with a .rgba file
// of the expected 5x3 pixels; given a DXT5 file as a further argument it also writes DXT2, DXT3
// and DXT4 files from it.
const std::string kWriter = std::string(TEST_SOURCE_DIR) + "/tests/engine/dds/make_dds.py";

using Rgba = gfxtest::Image;  // red, green, blue, alpha, top row first

// Largest absolute difference over every channel byte. Pictures of different sizes give 999, above
// any tolerance used here, so an empty read-back from Draw always fails. For example, bytes 200
// against 197 give 3.
int Worst(const Rgba& a, const Rgba& b) {
    if (a.w != b.w || a.h != b.h || a.rgba.size() != b.rgba.size()) return 999;
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return worst;
}

// Maps the quad's corners, in -1..1, to texture coordinates with y flipped: p = (-1, 1) gives uv
// (0, 0), so the texture's top row lands on the target's top row, matching the top-row-first
// layout of Rgba.
const char* kVertexSource = R"(
struct V { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
V main(float3 p : POSITION) {
    V v;
    v.pos = float4(p, 1.0);
    v.uv = float2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    return v;
}
)";
// Samples slot 0 with the sampler bound there; with one texel a pixel and point sampling, each
// pixel copies exactly one texel.
const char* kPixelSource = R"(
Texture2D tex : register(t0);
SamplerState smp : register(s0);
float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target { return tex.Sample(smp, uv); }
)";

// Each test gets a compiled program, a full-screen quad and a temporary directory for the files it
// writes.
class GlTextureTest : public gfxtest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        // When the base fixture has skipped or failed there is no usable device, so nothing more
        // is built.
        if (IsSkipped() || HasFatalFailure()) return;
        program = device->GetShaderProgram(Compile(true, kVertexSource).Get(), Compile(false, kPixelSource).Get());
        quad = FullScreenQuad();
        // Draw needs both objects, so the test stops here if either is missing.
        ASSERT_TRUE(program && quad);
    }
    void TearDown() override {
        // The references are dropped before GlDeviceTest::TearDown runs, so they go while the base
        // fixture is still set up.
        program = nullptr;
        quad = nullptr;
        GlDeviceTest::TearDown();
    }

    // Draws level 0 of the texture over a target of its size, one texel a
    // pixel, point-sampled, and reads the target back.
    Rgba Draw(Texture_c* texture) {
        Rgba out;
        const u32 w = texture->width, h = texture->height;
        GfxContext_c* ctx = device->GetImmediateContext();
        // A failed frame returns an empty picture, which Worst scores 999.
        if (!ctx->BeginFrame()) return out;
        ColourSurfaceDesc_s cd{w, h, kPixelA8B8G8R8, kTextureUsageRenderTarget};
        GfxRef<ColourSurface_c> target = device->CreateColourSurface(cd);
        GfxRef<FrameBuffer_c> frameBuffer = device->CreateFrameBuffer(FrameBufferDesc_s(nullptr, target.Get()));
        ctx->SetFrameBuffer(frameBuffer.Get());
        ctx->SetViewport({0, static_cast<i32>(w), 0, static_cast<i32>(h), 0.0f, 1.0f});
        // Mid-grey clear, so a pixel the quad misses shows 128 in every channel rather than texel
        // data.
        const float clear[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        ctx->GetDeviceContext()->Clear(clear, 1.0f, 0, kClearColour);
        RasterStateDesc_s raster;
        // No culling, so the quad's winding cannot hide it.
        raster.cullMode = 0;
        GfxRef<RasterState_c> rs = device->CreateRasterState(raster);
        DepthStencilStateDesc_s depth;
        // The frame buffer has no depth surface, so depth testing and writing are both turned off.
        depth.depthTest = 0;
        depth.depthWrite = 0;
        GfxRef<DepthStencilState_c> ds = device->CreateDepthStencilState(depth);
        BlendStateDesc_s blend;
        // With blending off, the texel's alpha reaches the target unchanged and can be compared.
        blend.targets[0].blendEnable = 0;
        GfxRef<BlendState_c> bs = device->CreateBlendState(blend);
        // The sampler is built for this texture and bound to slot 0, the t0/s0 slot the pixel
        // shader reads.
        GfxRef<SamplerState_c> sampler = device->CreateSamplerState(TextureBinding_s(texture, 1, 0));
        ctx->SetRasterState(rs.Get());
        ctx->SetDepthStencilState(ds.Get());
        ctx->SetBlendState(bs.Get());
        ctx->SetShaderProgram(program.Get());
        ctx->SetVertexArray(quad.Get());
        ctx->SetPixelTexture(0, sampler.Get());
        ctx->CommitConstantBuffers();
        // Six vertices: the quad's two triangles.
        ctx->GetDeviceContext()->Draw(kPrimTriangleList, 0, 6);

        GfxBufferDesc_s pd;
        pd.Init(kBufferPixel, 4, 0, nullptr);
        GfxRef<GfxBuffer_c> copy = device->CreateBuffer(pd);
        ctx->SetCopyTarget(copy.Get());
        ctx->GetDeviceContext()->CopyColourRegion(0, 0, static_cast<i32>(w), static_cast<i32>(h), 22, 0);
        // A failed lock leaves out empty; otherwise out takes exactly w*h*4 bytes, with the
        // product taken in size_t.
        if (const u8* p = static_cast<const u8*>(copy->Lock(kLockRead, 0, 0))) {
            out.w = static_cast<int>(w);
            out.h = static_cast<int>(h);
            out.rgba.assign(p, p + size_t(w) * h * 4);
            copy->Unlock();
        }
        // Every binding is undone before EndFrame, so the next Draw in the same test starts from a
        // clean context.
        ctx->SetCopyTarget(nullptr);
        ctx->SetPixelTexture(0, nullptr);
        ctx->SetVertexArray(nullptr);
        ctx->SetRasterState(nullptr);
        ctx->SetDepthStencilState(nullptr);
        ctx->SetBlendState(nullptr);
        ctx->SetFrameBuffer(nullptr);
        ctx->EndFrame();
        return out;
    }

    // A failed load returns a null reference, which the tests check with EXPECT_FALSE.
    GfxRef<Texture_c> Load(const std::string& path) {
        GfxRef<Texture_c> t = device->CreateTexture();
        return t->LoadFromFile(path.c_str()) ? t : nullptr;
    }
    // The texture loaded from the file, drawn, against ImageMagick's decoding
    // of `reference` (the file itself by default).
    void ExpectLikeImageMagick(const std::string& file, int tolerance, const std::string& reference = "") {
        SCOPED_TRACE(file);
        const std::string png = file + ".ref.png";
        // -depth 8 PNG32 forces 8-bit RGBA output, the same layout as Draw's read-back.
        ASSERT_EQ(Shell("convert " + Quote(reference.empty() ? file : reference) + " -depth 8 PNG32:" + Quote(png)), 0);
        Rgba expected;
        ASSERT_TRUE(gfxtest::Load(png, &expected));
        GfxRef<Texture_c> texture = Load(file);
        ASSERT_TRUE(texture);
        const Rgba actual = Draw(texture.Get());
        const int worst = Worst(actual, expected);
        EXPECT_LE(worst, tolerance);
        // On a mismatch the raw drawn bytes are written beside the file for inspection.
        if (worst > tolerance)
            WriteHostFile(file + ".actual.rgba", std::string(actual.rgba.begin(), actual.rgba.end()));
    }

    GfxRef<ShaderProgram_c> program;
    GfxRef<VertexArray_c> quad;
    filetest::TempDir temp;
};

TEST_F(GlTextureTest, DdsLayoutsSampleAsDirect3D) {
    // Writes every layout with its expected .rgba pixels into the temp directory.
    ASSERT_EQ(Shell("python3 " + Quote(kWriter) + " " + Quote(temp.path())), 0);
    const char* sampled[] = {"l8",       "a8",       "r5g6b5",   "x1r5g5b5", "a1r5g5b5", "a4r4g4b4", "x4r4g4b4",
                             "r8g8b8",   "a8r8g8b8", "x8r8g8b8", "a8b8g8r8", "x8b8g8r8", "mips"};
    for (const char* name : sampled) {
        SCOPED_TRACE(name);
        GfxRef<Texture_c> texture = Load(temp / (std::string(name) + ".dds"));
        ASSERT_TRUE(texture);
        const std::string expected = ReadHostFile(temp / (std::string(name) + ".rgba"));
        const Rgba actual = Draw(texture.Get());
        Rgba want{5, 3, std::vector<u8>(expected.begin(), expected.end())};
        // A tolerance of 1 allows for rounding when 4-, 5- and 6-bit channels are widened to 8
        // bits.
        EXPECT_LE(Worst(actual, want), 1);
    }
    // These layouts must be refused by the loader.
    for (const char* name : {"p8", "cube", "volume", "dx10", "lumalpha", "blank_nul"})
        EXPECT_FALSE(Load(temp / (std::string(name) + ".dds"))) << name;
}

TEST_F(GlTextureTest, BlockAndImageMagickFilesSampleAsDecoded) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    const std::string source = temp / "source.png";
    // 37x23 is not a multiple of 4, so the block formats end in partly filled blocks. The gradient
    // becomes the alpha, so alpha varies down the picture.
    ASSERT_EQ(Shell("convert -seed 3 -size 37x23 plasma:fractal \\( -size 37x23 gradient:white-black \\) "
                    "-alpha off -compose CopyOpacity -composite " + Quote(source)),
              0);
    struct Case {
        const char* name;
        const char* options;
        int tolerance;
    };
    // Block-compressed files allow 4 per channel. The uncompressed files must match ImageMagick
    // exactly.
    const Case cases[] = {
        {"dxt1.dds", "-define dds:compression=dxt1", 4},
        {"dxt5.dds", "-define dds:compression=dxt5", 4},
        {"argb.dds", "-define dds:compression=none", 0},
        {"rgb.dds", "-alpha off -define dds:compression=none", 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Shell("convert " + Quote(source) + " " + c.options + " " + Quote(temp / c.name)), 0);
        ExpectLikeImageMagick(temp / c.name, c.tolerance);
    }
    // DXT2, DXT3 and DXT4 from the writer, made from ImageMagick's DXT5 file:
    // DXT2 and DXT4 blocks sample as DXT3 and DXT5 blocks.
    ASSERT_EQ(Shell("python3 " + Quote(kWriter) + " " + Quote(temp.path()) + " " + Quote(temp / "dxt5.dds")), 0);
    // DXT3 is compared with ImageMagick's decoding of the file itself.
    ExpectLikeImageMagick(temp / "dxt3.dds", 4);
    // DXT2 and DXT4 are compared with ImageMagick's decoding of their DXT3 and DXT5 counterparts.
    ExpectLikeImageMagick(temp / "dxt2.dds", 4, temp / "dxt3.dds");
    ExpectLikeImageMagick(temp / "dxt4.dds", 4, temp / "dxt5.dds");
    // The crunch compressor's DDS files (without their crunch twins beside them).
    for (const char* name : {"odd6_dxt1", "plasma256_dxt1_mips", "alpha64_dxt5", "alpha64_dxt5_xgbr"}) {
        const std::string copy = temp / (std::string(name) + ".dds");
        WriteHostFile(copy, ReadHostFile(kCrunchDir + name + ".dds"));
        ExpectLikeImageMagick(copy, 4);
    }
    for (const char* name : {"plasma256_dxt5a", "plasma256_dxn"}) {
        const std::string copy = temp / (std::string(name) + ".dds");
        WriteHostFile(copy, ReadHostFile(kCrunchDir + name + ".dds"));
        // The two-channel formats are refused.
        EXPECT_FALSE(Load(copy)) << name;  // ATI1 and ATI2
    }
}

TEST_F(GlTextureTest, CrunchFilesComeFirst) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    // A DDS file of another picture beside the crunch file: the crunch file is used.
    ASSERT_EQ(Shell("python3 " + Quote(kWriter) + " " + Quote(temp.path())), 0);
    // Each DDS written beside the crunch file holds the writer's a8r8g8b8 picture. A match with
    // the crunch sample's own DDS decoding therefore shows the .crn file was read.
    for (const char* name : {"grad64_dxt1", "plasma256_dxt1_mips", "alpha64_dxt5"}) {
        const std::string stem = temp / name;
        WriteHostFile(stem + ".crn", ReadHostFile(kCrunchDir + name + ".crn"));
        WriteHostFile(stem + ".dds", ReadHostFile(temp / "a8r8g8b8.dds"));
        ExpectLikeImageMagick(stem + ".dds", 4, kCrunchDir + name + ".dds");
    }
    // A two-channel crunch file fails, and its DDS twin is not tried.
    WriteHostFile(temp / "dxn.crn", ReadHostFile(kCrunchDir + "plasma256_dxn.crn"));
    WriteHostFile(temp / "dxn.dds", ReadHostFile(temp / "a8r8g8b8.dds"));
    // Loading by the .dds name fails because the .crn beside it fails.
    EXPECT_FALSE(Load(temp / "dxn.dds"));
    // The same DDS content loads under a name that has no crunch twin.
    EXPECT_TRUE(Load(temp / "a8r8g8b8.dds"));
}

TEST_F(GlTextureTest, CreationRules) {
    GfxRef<Texture_c> t = device->CreateTexture();
    // Zero levels asks for the full chain: 300 wide gives 300, 150, 75, 37, 18, 9, 4, 2, 1, so 9
    // levels.
    ASSERT_TRUE(t->Create(300, 200, 0, kPixelA8B8G8R8, 1, 0));
    EXPECT_EQ(t->GetLevelCount(), 9u);
    GLint levels = 0;
    // GL's immutable storage must agree with the engine's count.
    glGetTextureParameteriv(static_cast<GlTexture_c*>(t.Get())->Realize(), GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    EXPECT_EQ(levels, 9);
    // A 4x4 texture has only 3 levels (4, 2, 1), so asking for 4 fails.
    EXPECT_FALSE(t->Create(4, 4, 4, kPixelA8B8G8R8, 1, 0));
    // A width of 16385 is refused.
    EXPECT_FALSE(t->Create(16385, 4, 1, kPixelA8B8G8R8, 1, 0));
    // P8 cannot be created.
    EXPECT_FALSE(t->Create(4, 4, 1, kPixelP8, 1, 0));

    // Code 37 binds as depth.
    GfxRef<Texture_c> depth = device->CreateTexture();
    // The dynamic flag does not stop D24S8 from getting a depth-stencil internal format.
    ASSERT_TRUE(depth->Create(16, 16, 1, kPixelD24S8, 1, kTextureUsageDynamic));
    EXPECT_EQ(static_cast<GlTexture_c*>(depth.Get())->GetInternalFormat(), static_cast<GLenum>(GL_DEPTH24_STENCIL8));
    // Render target and dynamic together make a render target.
    GfxRef<Texture_c> colour = device->CreateTexture();
    ASSERT_TRUE(colour->Create(16, 16, 1, kPixelA8B8G8R8, 1, kTextureUsageRenderTarget | kTextureUsageDynamic));
    GfxRef<DepthStencilSurface_c> ds = device->CreateDepthStencilSurfaceFor(depth.Get());
    GfxRef<ColourSurface_c> cs = device->CreateColourSurfaceFrom(colour.Get());
    ASSERT_TRUE(ds && cs);
    GfxRef<FrameBuffer_c> fb = device->CreateFrameBuffer(FrameBufferDesc_s(ds.Get(), cs.Get()));
    const GLuint name = static_cast<GlFrameBuffer_c*>(fb.Get())->Realize();
    EXPECT_EQ(glCheckNamedFramebufferStatus(name, GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GfxContext_c* ctx = device->GetImmediateContext();
    ctx->SetFrameBuffer(fb.Get());
    ctx->SetViewport({0, 16, 0, 16, 0.0f, 1.0f});
    const float green[4] = {0, 1, 0, 1};
    // Colour is cleared to green and depth to 0.25.
    ctx->GetDeviceContext()->Clear(green, 0.25f, 0, kClearColour | kClearDepth);
    ctx->SetFrameBuffer(nullptr);
    std::vector<u8> pixels(16 * 16 * 4);
    ASSERT_TRUE(colour->ReadLevel(0, pixels.data()));
    // Texel 100 must be green with no red.
    EXPECT_EQ(pixels[4 * 100 + 1], 255);
    EXPECT_EQ(pixels[4 * 100 + 0], 0);
    std::vector<u32> depthTexels(16 * 16);
    ASSERT_TRUE(depth->ReadLevel(0, depthTexels.data()));
    // The 24-bit depth sits in the top bits of each texel. Shifting right by 8 and dividing by
    // 2^24-1 should give back 0.25.
    EXPECT_NEAR((depthTexels[37] >> 8) / 16777215.0, 0.25, 1e-6);
}

TEST_F(GlTextureTest, LocksUpdatesAndReads) {
    GfxRef<Texture_c> t = device->CreateTexture();
    // 4x2 at 4 bytes a texel gives a row pitch of 16 and a slice pitch of 32.
    ASSERT_TRUE(t->Create(4, 2, 2, kPixelA8R8G8B8, 1, kTextureUsageDynamic));
    // Level 0 written through a lock (blue, green, red, alpha bytes), level 1 updated.
    TextureLock_s lock;
    ASSERT_TRUE(t->Lock(&lock, 0, kTextureLockWrite));
    EXPECT_EQ(lock.rowPitch, 16u);
    EXPECT_EQ(lock.slicePitch, 32u);
    // While level 0 is locked, no other level can be locked.
    EXPECT_FALSE(t->Lock(&lock, 1, kTextureLockWrite)) << "one level at a time";
    u8* p = static_cast<u8*>(lock.data);
    for (u32 i = 0; i < 8; ++i) {
        p[4 * i + 0] = static_cast<u8>(i * 30);  // blue
        p[4 * i + 1] = 7;
        p[4 * i + 2] = static_cast<u8>(255 - i);  // red
        p[4 * i + 3] = static_cast<u8>(100 + i);
    }
    t->Unlock(0);
    const u8 small[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Level 1 is 2x1, so 8 bytes.
    EXPECT_TRUE(t->UpdateLevel(1, small));
    u8 back[8] = {};
    ASSERT_TRUE(t->ReadLevel(1, back));
    EXPECT_EQ(std::memcmp(back, small, 8), 0);
    // A level that does not exist reads nothing.
    u8 untouched[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Only levels 0 and 1 exist. Reading level 2 fails and leaves the buffer as it was.
    EXPECT_FALSE(t->ReadLevel(2, untouched));
    EXPECT_EQ(untouched[0], 9);
    // Drawn, level 0 samples as red, green, blue, alpha.
    const Rgba drawn = Draw(t.Get());
    ASSERT_EQ(drawn.rgba.size(), 32u);
    for (u32 i = 0; i < 8; ++i) {
        // Memory order is blue, green, red, alpha, but the read-back is red, green, blue, alpha.
        // So red is 255 - i and blue is i * 30.
        EXPECT_EQ(drawn.rgba[4 * i + 0], 255 - i);
        EXPECT_EQ(drawn.rgba[4 * i + 1], 7);
        EXPECT_EQ(drawn.rgba[4 * i + 2], i * 30);
        EXPECT_EQ(drawn.rgba[4 * i + 3], 100 + i);
    }
}

TEST_F(GlTextureTest, LoadedOffTheGlThreadWaitsOnTheCpu) {
    ASSERT_EQ(Shell("python3 " + Quote(kWriter) + " " + Quote(temp.path())), 0);
    GfxRef<Texture_c> texture;
    // Starts at 1, so a 0 afterwards shows Realize ran and gave no GL name on the loader thread.
    GLuint onLoader = 1;
    std::thread loader([&] {
        texture = device->LoadTexture((temp / "a4r4g4b4.dds").c_str());
        if (texture) onLoader = static_cast<GlTexture_c*>(texture.Get())->Realize();
    });
    // The join comes before texture and onLoader are read, so the loader thread's writes are
    // visible here.
    loader.join();
    ASSERT_TRUE(texture);
    EXPECT_EQ(onLoader, 0u);  // no GL off the rendering thread
    // The resource system hands the same texture to the next request.
    EXPECT_EQ(device->LoadTexture((temp / "a4r4g4b4.dds").c_str()).Get(), texture.Get());
    const std::string expected = ReadHostFile(temp / "a4r4g4b4.rgba");
    Rgba want{5, 3, std::vector<u8>(expected.begin(), expected.end())};
    // Drawn on the test thread, the texture must still show the writer's pixels.
    EXPECT_LE(Worst(Draw(texture.Get()), want), 1);
}

TEST_F(GlTextureTest, Adopt) {
    GLuint native = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &native);
    // Three levels of 8x4 RGBA8 storage for the adopter to inspect.
    glTextureStorage2D(native, 3, GL_RGBA8, 8, 4);
    GlTexture_c adopter;
    EXPECT_TRUE(adopter.Adopt(native, false));
    EXPECT_EQ(adopter.format, static_cast<u32>(kPixelA8R8G8B8));  // as a B8G8R8A8 swap-chain buffer
    EXPECT_EQ(adopter.width, 8u);
    EXPECT_EQ(adopter.height, 4u);
    EXPECT_EQ(adopter.GetLevelCount(), 3u);
    // A texture name of 0 is refused.
    EXPECT_FALSE(adopter.Adopt(0, false));
}

}  // namespace
