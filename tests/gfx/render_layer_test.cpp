// Scenes drawn through the render layer against images ImageMagick drew:
// primitives in formats 17, 20 and 35 from memory and from a device buffer, a
// viewport and a scissor box given from the bottom left, and the default
// programs the game ships, offscreen surfaces and their textures.
#include "tests/gfx/gfx_test_util.h"

namespace {

using gfxtest::ExpectSceneMatches;

TEST(RenderLayerRendering, PrimitivesInTheStandardFormats) {
    ExpectSceneMatches("layer_primitives", 64, 64,
                       "-size 64x64 xc:black -fill '#ff0000' -draw 'rectangle 0,0 31,31' "
                       "-fill '#00ff00' -draw 'rectangle 32,0 63,31' -fill '#0000ff' -draw 'rectangle 0,32 31,63' "
                       "-fill '#ffff00' -draw 'rectangle 32,32 63,47' -fill '#00ffff' -draw 'rectangle 32,48 63,63' "
                       "-alpha on",
                       0);
}

TEST(RenderLayerRendering, ViewportFromTheBottomLeft) {
    ExpectSceneMatches("layer_viewport", 64, 64,
                       "-size 64x64 xc:black -fill '#ff00ff' -draw 'rectangle 8,44 39,59' -alpha on", 0);
}

TEST(RenderLayerRendering, ScissorFromTheBottomLeft) {
    ExpectSceneMatches("layer_scissor", 64, 64,
                       "-size 64x64 xc:black -fill white -draw 'rectangle 16,44 39,55' -alpha on", 0);
}

// An orthographic projection times a translation places each quad; the colour
// is the current one, also when changed while the programs are begun.
const char* kQuads = "-size 64x64 xc:black -fill white -draw 'rectangle 24,16 39,23' "
                     "-fill '#00ffff' -draw 'rectangle 4,52 19,59' -alpha on";

TEST(RenderLayerRendering, DefaultProgramsPlaceAndColourQuads) {
    ExpectSceneMatches("layer_default_untextured", 64, 64, kQuads, 0);
}

// The same quads drawn into an offscreen surface and read back through its
// pixel buffer, rows top first.
TEST(RenderLayerRendering, OffscreenSurfaceReadsBackWhatWasDrawn) {
    ExpectSceneMatches("layer_offscreen", 64, 64, kQuads, 0);
}

// The offscreen surface's texture through the textured default programs,
// tinted yellow by the current colour: white turns yellow, cyan green.
TEST(RenderLayerRendering, TexturedDefaultProgramsTintByTheCurrentColour) {
    ExpectSceneMatches("layer_textured", 64, 64,
                       "-size 64x64 xc:black -fill '#ffff00' -draw 'rectangle 24,16 39,23' "
                       "-fill '#00ff00' -draw 'rectangle 4,52 19,59' -alpha on",
                       0);
}

}  // namespace

namespace {

// A 2x2 A8R8G8B8 texture uploaded through the texture object, memory row 0 at
// the top, drawn through the textured default programs tinted magenta.
TEST(RenderLayerRendering, UploadedTextureThroughTheTexturedPrograms) {
    gfxtest::ExpectSceneMatches("layer_texture_upload", 64, 64,
                                "-size 64x64 xc:black -fill '#ff0000' -draw 'rectangle 0,0 31,31' "
                                "-fill '#0000ff' -draw 'rectangle 0,32 31,63' "
                                "-fill '#ff00ff' -draw 'rectangle 32,32 63,63' -alpha on",
                                0);
}

}  // namespace

namespace {

// ShowTexture: the 2x2 texture (red, green over blue, white) at 8 times its
// size right of and below the centre, then at 4 times flipped upside down.
TEST(RenderLayerRendering, ShowTextureCentresOnTheViewportAndFlips) {
    gfxtest::ExpectSceneMatches("layer_show_texture", 64, 64,
                                "-size 64x64 xc:black -fill '#ff0000' -draw 'rectangle 36,32 43,39' "
                                "-fill '#00ff00' -draw 'rectangle 44,32 51,39' "
                                "-fill '#0000ff' -draw 'rectangle 36,40 43,47' "
                                "-fill white -draw 'rectangle 44,40 51,47' "
                                "-fill '#0000ff' -draw 'rectangle 12,44 15,47' "
                                "-fill white -draw 'rectangle 16,44 19,47' "
                                "-fill '#ff0000' -draw 'rectangle 12,48 15,51' "
                                "-fill '#00ff00' -draw 'rectangle 16,48 19,51' -alpha on",
                                0);
}

}  // namespace

namespace {

// Quads a script draws with DrawTexturedQuadTexture: a red TGA, a JPEG pair
// (grey alpha picture over a blue colour picture) and a texture cleared green
// while bound as the frame buffer, in a folder holding the game's programs and
// pictures ImageMagick made.
TEST(RenderLayerRendering, ScriptQuadsShowTheirTextures) {
    if (!gfxtest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    const std::string dir = gfxtest::TempDir() + "/script_quads";
    std::filesystem::create_directories(dir + "/data-win32");
    std::filesystem::create_directory_symlink(std::string(TEST_SOURCE_DIR) + "/game/data-win32/lib",
                                              dir + "/data-win32/lib");
    for (const std::string args : {"-size 8x8 xc:red -alpha on -depth 8 red.tga", "-size 8x8 xc:white pair_alpha.jpg",
                                   "-size 8x8 xc:blue pair_color.jpg"})
        ASSERT_EQ(std::system(("cd " + dir + "/data-win32 && convert " + args).c_str()), 0) << args;
    gfxtest::ExpectSceneMatches("app_script_quads", 64, 64,
                                "-size 64x64 xc:black -fill '#ff0000' -draw 'rectangle 4,4 27,27' "
                                "-fill '#0000ff' -draw 'rectangle 36,4 59,27' "
                                "-fill '#00ff00' -draw 'rectangle 4,36 27,59' -alpha on",
                                8, false, dir);
}

}  // namespace
