// A soup sales column chart drawn by a script through a sprite manager on the
// OpenGL device at 160x90 (a pixel space with y up), read back and compared
// per channel with the same bars drawn by ImageMagick (rows from the top:
// script rows y0..y1-1 are picture rows 89-(y1-1)..89-y0). The border and
// graduation lines are hidden: lines are rasterised by different rules.
#include <filesystem>
#include <fstream>

#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;

TEST(SoupChartRenderTest, AOneSourceColumnChartDrawsItsStackedBars) {
    const fs::path dir = fs::path(gfxtest::TempDir()) / "soup_chart";
    fs::create_directories(dir / "data-win32");
    std::error_code error;
    fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/data-win32/lib", dir / "data-win32/lib", error);
    fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/Shaders", dir / "Shaders", error);
    // Segment 1: two red bowls (20) under one green (10); segment 2: one
    // green. Value max 40 over 60 pixels: 10 is 15 pixels. Two columns of 60
    // in 120: each bar is 30 wide, centred in its column. The chart stands at
    // (20, 10).
    std::ofstream(dir / "chart.gm") << R"(
local vp = K.NewVertexProgram(null);
vp.Load("lib/varrow_display/cg/buffered_vertex.vpo");
local fp = K.NewFragmentProgram(null);
fp.Load("lib/varrow_display/cg/buffered_vertex.fpo");
local info = K.NewBufferedVertexInfo();
info.SetVertBin(vp);
info.SetFragBin(fp);
info.SetShaderUpdateType(g_BUFFERED_VERTEX_SHADER_UPDATE_NONE);
RecipeRegistration.Add(10, vector4(1, 0, 0, 1));
RecipeRegistration.Add(10, vector4(0, 1, 0, 1));
local source = K.NewSoupGraphSource();
source.SetSoupPrice(10);
source.BeginSegment();
source.AddItem(0, 0);
source.AddItem(0, 0);
source.AddItem(1, 0);
source.EndSegment();
source.BeginSegment();
source.AddItem(1, 0);
source.EndSegment();
yield();
local mng = K.NewSpriteMng();
global chart = K.NewSoupGraphObject(info, null, null, mng);
chart.SetGraphSize(vector3(120, 60, 0));
chart.SetGraphSegmentNumberRange(1, 2);
chart.SetGraphValueMax(40);
chart.SetGraphBorderLineVisible(0);
chart.SetGraphGraduationLineVisible(0);
chart.AddGraphSource(source);
chart.SetPos(vector3(20, 10, 0));
chart.SetGroup(1);
mng.Draw(0);
)";
    gfxtest::ExpectSceneMatches("gm:chart.gm", 160, 90,
                                "-size 160x90 xc:black +antialias "
                                "-fill '#ff0000' -draw 'rectangle 35,50 64,79' "
                                "-fill '#00ff00' -draw 'rectangle 35,35 64,49' "
                                "-fill '#00ff00' -draw 'rectangle 95,65 124,79'",
                                1, true, dir.string());
}

}  // namespace
