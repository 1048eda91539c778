// Materials, the 2D batch and fonts on the null device: what reaches the batch
// and the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/render2d/font.h"
#include "engine/render2d/graphics_2d.h"
#include "engine/render2d/material.h"
#include "tests/tyx/null_device_fixture.h"
#include "tests/common/scratch.h"

namespace {

using orm::Font_c;
using orm::Graphics2DSystem_c;
using orm::Material_c;
using orm::QuadBatch_s;

class Render2DTest : public tyxtest::NullDeviceFixture {
protected:
    void SetUp() override {
        NullDeviceFixture::SetUp();
        // The 2D programs and the white texture the game ships.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(std::string(TEST_SOURCE_DIR) + "/game");
        resources = orm::CreateResourceInterface();
        g2d = orm::CreateGraphics2DSystem();
        fonts = orm::CreateFontSystem();
    }
    void TearDown() override {
        delete fonts;
        delete g2d;
        delete resources;
        NullDeviceFixture::TearDown();
        std::filesystem::current_path(previous);
    }
    std::filesystem::path previous;
    const QuadBatch_s& Batch() const { return g2d->GetBatch(); }
    orm::ResourceInterface_c* resources = nullptr;
    Graphics2DSystem_c* g2d = nullptr;
    orm::FontSystem_c* fonts = nullptr;
};

TEST_F(Render2DTest, MaterialsCacheTheirSamplerStatesUntilADescriptionChanges) {
    orm::ResourceRef<Material_c> material = orm::ResourceRef<Material_c>::Adopt(new Material_c());
    orm::GfxRef<orm::Texture_c> a = device->CreateTexture(), b = device->CreateTexture();
    material->SetTexture(0, a.Get());
    EXPECT_EQ(material->GetTextureMask(), 1u);
    // Held, so that a new state cannot take the old one's address.
    orm::GfxRef<orm::SamplerState_c> first = material->GetSamplerState(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(material->GetSamplerState(0), first.Get());
    material->SetTexture(0, a.Get());  // the same texture keeps the state
    EXPECT_EQ(material->GetSamplerState(0), first.Get());
    material->SetFilters(0, 1, 1, 1);
    orm::GfxRef<orm::SamplerState_c> second = material->GetSamplerState(0);
    EXPECT_NE(second.Get(), first.Get());
    material->SetTexture(0, b.Get());
    EXPECT_NE(material->GetSamplerState(0), second.Get());
    material->SetTexture(3, b.Get());
    EXPECT_EQ(material->GetTextureMask(), 9u);
    material->SetTexture(0, nullptr);
    EXPECT_EQ(material->GetTextureMask(), 8u);
    // Blending follows the blend description.
    EXPECT_EQ(material->IsBlending(), 0);
    material->SetBlendFunc(4, 5, 4, 5);
    EXPECT_EQ(material->IsBlending(), 1);
}

TEST_F(Render2DTest, TheBatchGrowsForEveryQuadAndRunAndDrawsPastTheIndexRange) {
    // 17,000 quads of one material (more than the 16,384 that 16-bit indices
    // reach), then 300 runs of alternating materials: far past the starting
    // 2,048 quads and 256 runs.
    Material_c* m = g2d->GetMaterial();
    orm::ResourceRef<Material_c> other = orm::ResourceRef<Material_c>::Adopt(new Material_c());
    for (int i = 0; i < 17000; ++i) g2d->DrawQuad(0, 0, 1, 1, 0, 0, 1, 1, ~0u, m);
    for (int i = 0; i < 300; ++i) g2d->DrawQuad(f32(i), 0, 1, 1, 0, 0, 1, 1, ~0u, i % 2 ? m : other.Get());
    EXPECT_EQ(Batch().verticesUsed, 17300u * 4);
    ASSERT_EQ(Batch().runCount, 301u);
    EXPECT_EQ(Batch().runs[0].vertexCount, 17000u * 4);
    EXPECT_EQ(Batch().runs[1].material, other.Get());
    EXPECT_EQ(Batch().runs[300].material, m);
    EXPECT_EQ(Batch().vertices[17299 * 4].colour, ~0u);

    BeginFrame();
    Log().clear();
    g2d->Submit(ctx);
    std::vector<std::string> draws;
    for (const std::string& line : Log())
        if (line.rfind("DrawIndexed", 0) == 0) draws.push_back(line);
    ASSERT_EQ(draws.size(), 302u);
    // The first run in two pieces, the second from the base vertex of the
    // second block of 65,536 vertices; the last quad ends the batch.
    EXPECT_EQ(draws[0], "DrawIndexed 3 0 98304 0");
    EXPECT_EQ(draws[1], "DrawIndexed 3 0 3696 65536");
    EXPECT_EQ(draws[2], "DrawIndexed 3 3696 6 65536");
    EXPECT_EQ(draws[301], "DrawIndexed 3 5490 6 65536");
    EXPECT_EQ(Batch().verticesUsed, 0u);
}

TEST_F(Render2DTest, QuadCornersGoThroughTheTransformAndSubmitAsIndexedTriangles) {
    g2d->SetProjection(0, 640, 0, 360);
    const u32 colours[4] = {1, 2, 3, 4};
    g2d->AddQuad(0, 0, 640, 360, 0.25f, 0.5f, 0.5f, 0.25f, colours, g2d->GetMaterial(), 0.5f);
    const QuadBatch_s::Vertex* v = Batch().vertices;
    const f32 expected[4][4] = {{-1, 1, 0.25f, 0.5f}, {1, 1, 0.75f, 0.5f}, {1, -1, 0.75f, 0.75f}, {-1, -1, 0.25f, 0.75f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].z, 0.5f);
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].colour, colours[i]);
    }
    BeginFrame();
    g2d->DrawQuad(10, 10, 5, 5, 0, 0, 1, 1, ~0u, g2d->GetMaterial());
    g2d->Submit(ctx);
    EXPECT_EQ(Log().back(), "DrawIndexed 3 0 12 0");
    EXPECT_EQ(Batch().verticesUsed, 0u);
}

TEST_F(Render2DTest, QuadVertexArraysPutTheFirstTextureRowAtTheTop) {
    orm::GfxRef<orm::VertexArray_c> quad;
    ASSERT_TRUE(resources->CreateQuadVertexArray(&quad, 1920, 1080, -1, -1, 1, 1, 0, 0, 1, 1));
    EXPECT_EQ(quad->GetDeclaration(), resources->GetDeclaration(2));
    f32 v[16];
    orm::ResourceInterface_c::QuadVertices(v, 0.5f, 1920, 1080, -1, -1, 1, 1, 0, 0, 1, 1);
    // Strip order: top left, top right, bottom left, bottom right; t = 0 at y1.
    const f32 expected[16] = {-1 + 1 / 1920.0f, 1 - 1 / 1080.0f, 0, 0, 1 + 1 / 1920.0f, 1 - 1 / 1080.0f, 1, 0,
                              -1 + 1 / 1920.0f, -1 - 1 / 1080.0f, 0, 1, 1 + 1 / 1920.0f, -1 - 1 / 1080.0f, 1, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(v[i], expected[i]) << i;
    ASSERT_NE(resources->GetDeclaration(7), nullptr);
    EXPECT_EQ(resources->GetDeclaration(7)->GetStride(0), 24u);
}

// ---- fonts

std::string FontDir() {
    static const std::string dir = [] {
        const std::string d = testscratch::MakeFolder("font_test_");
        const std::string cmd = "python3 " + std::string(TEST_SOURCE_DIR) + "/tests/tyx/make_fonts.py " + d;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return d;
    }();
    return dir;
}

std::vector<u8> ReadFile(const std::string& name) {
    std::ifstream in(FontDir() + "/" + name, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

orm::ResourceRef<Font_c> ParseFont(const std::string& name) {
    auto font = orm::ResourceRef<Font_c>::Adopt(new Font_c());
    const std::vector<u8> data = ReadFile(name);
    font->Parse(data.data(), static_cast<u32>(data.size()), 128, 64);
    return font;
}

TEST_F(Render2DTest, BmFontMetricsIndexFallbackAndKerning) {
    auto font = ParseFont("bmfont.fnt");
    EXPECT_EQ(font->GetFontSize(), 12);
    EXPECT_EQ(font->GetBase(), 11);
    // Line height 0 in the file: the glyph of 'x' (y offset 16 / 2 + height 8).
    EXPECT_EQ(font->GetLineHeight(), 16);
    ASSERT_EQ(font->GetGlyphs().size(), 6u);
    const orm::FontGlyph_s* a = font->GetGlyph('A');
    EXPECT_EQ(a->xOffset, 4);
    EXPECT_EQ(a->yOffset, 8);
    EXPECT_EQ(a->width, 8);
    EXPECT_EQ(a->xAdvance, 40);
    EXPECT_FLOAT_EQ(font->GetGlyph(0xFFFD)->u, 0.5f);
    EXPECT_FLOAT_EQ(font->GetGlyph(0xFFFD)->v, 0.5f);
    EXPECT_FLOAT_EQ(font->GetGlyph(0xFFFD)->du, 10.0f / 128);
    // U+FFFD comes before '#' as the fallback, for missing codes and codes past the index.
    EXPECT_EQ(font->GetGlyph('z'), font->GetGlyph(0xFFFD));
    EXPECT_EQ(font->GetGlyph(0x10FFFF), font->GetGlyph(0xFFFD));
    EXPECT_EQ(font->GetGlyph(0), font->GetGlyph(0xFFFD));
    // Pairs sorted by first then second glyph; the one naming U+4E00 is dropped.
    ASSERT_EQ(font->GetKerningPairs().size(), 3u);
    EXPECT_EQ(font->GetGlyphs()[0].firstKerningPair, 0);
    EXPECT_EQ(font->GetGlyphs()[1].firstKerningPair, 2);
    EXPECT_EQ(font->GetGlyphs()[2].firstKerningPair, 3);
    EXPECT_EQ(font->GetGlyphs()[5].firstKerningPair, 3);
    EXPECT_FLOAT_EQ(font->GetKerning(a, font->GetGlyph('B')), 1.5f);
    EXPECT_FLOAT_EQ(font->GetKerning(a, font->GetGlyph('x')), -0.5f);
    EXPECT_FLOAT_EQ(font->GetKerning(font->GetGlyph('B'), a), -2.0f);
    EXPECT_FLOAT_EQ(font->GetKerning(font->GetGlyph('x'), a), 0.0f);

    auto plain = ParseFont("nofallback.fnt");
    EXPECT_EQ(plain->GetGlyph('z'), plain->GetGlyph('#'));
    // No kerning block: every range empty.
    for (const orm::FontGlyph_s& g : plain->GetGlyphs()) EXPECT_EQ(g.firstKerningPair, 0);
}

TEST_F(Render2DTest, TheGlyphTableForm) {
    auto font = ParseFont("table.fnt");
    EXPECT_EQ(font->GetLineHeight(), 20);
    ASSERT_EQ(font->GetGlyphs().size(), 3u);
    const orm::FontGlyph_s* g = font->GetGlyph(1);
    EXPECT_EQ(g, &font->GetGlyphs()[0]);
    EXPECT_EQ(g->xOffset, 6);
    EXPECT_EQ(g->xAdvance, 30);
    EXPECT_EQ(g->width, 9);
    EXPECT_EQ(g->height, 20);
    // Entry 7 names no glyph of the two: the first.
    EXPECT_EQ(font->GetGlyph(2), &font->GetGlyphs()[0]);
    EXPECT_EQ(font->GetGlyph(0), &font->GetGlyphs()[1]);
}

TEST_F(Render2DTest, CodesFarApartAndBlocksLongerThanTheFile) {
    auto font = ParseFont("far.fnt");
    const orm::FontCharIndex& index = font->GetIndex();
    EXPECT_EQ(index.Size(), 0x110000u);
    const auto& glyphs = font->GetGlyphs();
    ASSERT_EQ(glyphs.size(), 5u);
    struct Case {
        i32 code;
        size_t glyph;
    };
    // U+FFFD is the fallback, inside the index, past it and between pages.
    for (const Case& c : {Case{'A', 0}, Case{0xFFFD, 1}, Case{0x1F600, 2}, Case{0x10FFFF, 3}, Case{0, 1},
                          Case{'B', 1}, Case{0x1F5FF, 1}, Case{0x1F700, 1}, Case{0x10FFFE, 1}, Case{0x110000, 1},
                          Case{-5, 1}})
        EXPECT_EQ(font->GetGlyph(c.code), &glyphs[c.glyph]) << std::hex << c.code;

    // Only the record the file has bytes of is read; its missing fields are 0.
    auto cut = ParseFont("far_cut.fnt");
    ASSERT_EQ(cut->GetGlyphs().size(), 2u);
    const orm::FontGlyph_s* b = cut->GetGlyph('B');
    EXPECT_EQ(b, &cut->GetGlyphs()[0]);
    EXPECT_EQ(b->width, 3);
    EXPECT_EQ(b->height, 4);
    EXPECT_EQ(b->xOffset, 0);
    EXPECT_EQ(b->xAdvance, 0);
}

// Whatever a damaged font holds, every code finds one of the font's own glyph
// records (the empty glyph when it has none) and a kerning amount is a whole
// number of quarter pixels that the file could hold.
void ExpectUsableFont(const Font_c& font, const std::string& what) {
    const auto& glyphs = font.GetGlyphs();
    const size_t usable = glyphs.size() > 1 ? glyphs.size() - 1 : glyphs.size();
    for (i32 code : {-5, 0, i32('A'), i32('B'), i32('#'), 255, 256, 0xFFFD, 0x10FFFF, 0x110000}) {
        const orm::FontGlyph_s* g = font.GetGlyph(code);
        ASSERT_NE(g, nullptr) << what;
        if (glyphs.empty()) continue;
        EXPECT_TRUE(g >= glyphs.data() && g < glyphs.data() + usable) << what << " code " << code;
    }
    const f32 kerning = font.GetKerning(font.GetGlyph('A'), font.GetGlyph('B'));
    EXPECT_EQ(kerning * 4.0f, std::trunc(kerning * 4.0f)) << what;
    EXPECT_LE(std::fabs(kerning), 32768.0f / 4.0f) << what;
}

TEST_F(Render2DTest, DamagedFontFilesLoadSafely) {
    for (const char* name : {"bmfont.fnt", "table.fnt"}) {
        const std::vector<u8> good = ReadFile(name);
        ASSERT_FALSE(good.empty()) << name;
        for (size_t cut = 0; cut < good.size(); cut += 3) {
            Font_c font;
            font.Parse(good.data(), static_cast<u32>(cut), 128, 64);
            ExpectUsableFont(font, std::string(name) + " cut at " + std::to_string(cut));
            font.Unload();
        }
        for (size_t at = 0; at < good.size(); ++at) {
            for (u8 value : {u8(0x00), u8(0x7F), u8(0xFF)}) {
                std::vector<u8> bad = good;
                bad[at] = value;
                Font_c font;
                font.Parse(bad.data(), static_cast<u32>(bad.size()), 128, 64);
                ExpectUsableFont(font, std::string(name) + " byte " + std::to_string(at) + " = " +
                                           std::to_string(value));
                font.Unload();
            }
        }
    }
    // Loads from files: a file with bytes is read (and parsed as far as it
    // goes), an empty or missing one is refused; the good font loads after.
    const std::string dir = testscratch::MakeFolder("damaged_fonts_");
    const std::vector<u8> good = ReadFile("bmfont.fnt");
    const std::vector<u8> noise = {0x13, 0x37, 0xC0, 0xDE, 0xFF, 0x00, 0x42};
    const struct {
        const char* file;
        std::vector<u8> bytes;
        bool loads;
    } cases[] = {
        {"half.fnt", std::vector<u8>(good.begin(), good.begin() + good.size() / 2), true},
        {"header.fnt", std::vector<u8>(good.begin(), good.begin() + 4), true},
        {"noise.fnt", noise, true},
        {"empty.fnt", {}, false},
        {"missing.fnt", {}, false},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.file;
        if (std::string(c.file) != "missing.fnt") {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        }
        auto font = orm::ResourceRef<Font_c>::Adopt(new Font_c());
        EXPECT_EQ(font->LoadFromFile(path.c_str()), c.loads) << c.file;
        ExpectUsableFont(*font.Get(), c.file);
    }
    auto font = orm::ResourceRef<Font_c>::Adopt(new Font_c());
    ASSERT_TRUE(font->LoadFromFile((FontDir() + "/bmfont.fnt").c_str()));
    ASSERT_EQ(font->GetGlyphs().size(), 6u);
    EXPECT_EQ(font->GetFontSize(), 12);
    EXPECT_EQ(font->GetBase(), 11);
    EXPECT_EQ(font->GetGlyph('A')->xOffset, 4);
    EXPECT_NE(font->GetGlyph('A'), font->GetGlyph('B'));
}

// The game's text font: ASCII, the Latin-1 letters and signs (U+00A0 to
// U+00FF) each with a glyph of its own, and U+FFFD for every other code; its
// one page is the texture its coordinates were made for.
TEST_F(Render2DTest, TheShippedTextFontHoldsAsciiAndLatinOne) {
    auto font = orm::ResourceRef<Font_c>::Adopt(new Font_c());
    ASSERT_TRUE(font->LoadFromFile("data-win32/Fonts/DejaVuSans.fnt"));
    ASSERT_EQ(font->GetGlyphs().size(), 95u + 96u + 1u + 1u);  // and the closing record
    const orm::FontGlyph_s* replacement = font->GetGlyph(0xFFFD);
    ASSERT_NE(replacement->width, 0);
    std::set<const orm::FontGlyph_s*> own;
    for (i32 code = 0x20; code <= 0xFF; ++code) {
        if (code >= 0x7F && code < 0xA0) continue;
        const orm::FontGlyph_s* g = font->GetGlyph(code);
        EXPECT_NE(g, replacement) << std::hex << code;
        EXPECT_TRUE(own.insert(g).second) << std::hex << code << " shares a glyph";
        // The soft hyphen shows only where a line breaks, which text here never does.
        if (code != 0xAD) {
            EXPECT_GT(g->xAdvance, 0) << std::hex << code;
        }
        // Inside the page, which has the size the file gives.
        EXPECT_LE(g->u + g->du, 1.0f) << std::hex << code;
        EXPECT_LE(g->v + g->dv, 1.0f) << std::hex << code;
    }
    for (i32 code : {0, 0x1F, 0x7F, 0x9F, 0x100, 0x20AC, 0x4E00, 0xD83D, 0xDE00, 0xFFFE, 0xFFFF})
        EXPECT_EQ(font->GetGlyph(code), replacement) << std::hex << code;
    const orm::Texture_c* page = font->GetMaterial()->GetTexture(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 256u);
    EXPECT_EQ(page->height, 512u);
}

TEST_F(Render2DTest, TextLayout) {
    auto font = ParseFont("bmfont.fnt");
    g2d->SetTransformEnabled(false);
    Material_c* m = font->GetMaterial();
    // Two lines, the second one line height lower; a trailing newline ends the
    // text. The shadow quad comes first, 2 pixels right and down.
    fonts->DrawText(100, 50, 1.0f, 0xFFFFFFFFu, font.Get(), 0, "A\nB\n");
    ASSERT_EQ(Batch().verticesUsed, 16u);
    const QuadBatch_s::Vertex* v = Batch().vertices;
    EXPECT_FLOAT_EQ(v[0].x, 103);
    EXPECT_FLOAT_EQ(v[0].y, 54);
    EXPECT_EQ(v[0].colour, 0x8F1F1F1Fu);
    EXPECT_FLOAT_EQ(v[4].x, 101);
    EXPECT_FLOAT_EQ(v[4].y, 52);
    EXPECT_EQ(v[4].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v[12].x, 100);
    EXPECT_FLOAT_EQ(v[12].y, 66);
    EXPECT_EQ(Batch().runs[0].material, m);

    // Centred: advance 40 quarter pixels at scale 2 starts 10 pixels left.
    g2d->Reset();
    fonts->shadow = 0;
    fonts->DrawText(100, 0, 2.0f, ~0u, font.Get(), 1, "B");
    EXPECT_FLOAT_EQ(Batch().vertices[0].x, 91);  // B: x offset 0, advance 36
    g2d->Reset();
    fonts->DrawText(100, 0, 2.0f, ~0u, font.Get(), 1, "#");
    EXPECT_FLOAT_EQ(Batch().vertices[0].x, 90);
    g2d->Reset();
    fonts->DrawText(100, 0, 1.0f, ~0u, font.Get(), 2, "#");
    EXPECT_FLOAT_EQ(Batch().vertices[0].x, 90);

    // Kerning moves the second glyph: A advances 10 pixels, A-B kerns 1.5.
    g2d->Reset();
    fonts->DrawText(0, 0, 1.0f, ~0u, font.Get(), 0, "AB");
    EXPECT_FLOAT_EQ(Batch().vertices[4].x, 11.5f);

    // UTF-8: C3 A9 is U+00E9 (not in the font: the fallback); a cut sequence ends the text.
    orm::TextCursor_s c{font.Get(), 1.0f, 0.0f, 0.0f, nullptr, "\xC3\xA9Z\xE2\x82", 0};
    ASSERT_TRUE(c.Next());
    EXPECT_EQ(c.glyph, font->GetGlyph(0xE9));
    ASSERT_TRUE(c.Next());
    EXPECT_FALSE(c.Next());
    EXPECT_EQ(c.end, 1);
    fonts->shadow = 1;
}

}  // namespace
