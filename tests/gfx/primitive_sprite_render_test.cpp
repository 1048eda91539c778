// Primitive sprites drawn by a script through a sprite manager on the OpenGL
// device at 160x90 after PushScreenSpace with the viewport's size (origin at
// the top left, y down, depth -1..1), read back and compared per channel with
// the picture ImageMagick draws: a centred box, a 32-segment disk, a box turned
// about its pivot, a triangle and a circle outline (a line list: its points
// pair into segments), each in its info's colour. The manager's automatic
// depths put the third shape and those after it outside that depth range:
// they show only because infos without a depth test do not clip by depth. In
// ImageMagick's coordinates a pixel's centre is its integer position: screen
// point (x, y) is (x - 0.5, y - 0.5) there. Round and slanted edges and lines
// may differ by a pixel.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;

TEST(PrimitiveSpriteRenderTest, ShapesDrawInTheirInfosColours) {
    const fs::path dir = fs::path(gfxtest::TempDir()) / "primitive_sprites";
    fs::create_directories(dir / "data-win32");
    std::error_code error;
    fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/data-win32/lib", dir / "data-win32/lib", error);
    fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/Shaders", dir / "Shaders", error);
    std::ofstream(dir / "primitives.gm") << R"(
yield();
global vp = K.NewVertexProgram(null);
vp.Load("lib/varrow_display/cg/buffered_vertex.vpo");
global fp = K.NewFragmentProgram(null);
fp.Load("lib/varrow_display/cg/buffered_vertex.fpo");
global Info = function(colour) {
  local info = K.NewBufferedVertexInfo();
  info.SetVertBin(vp);
  info.SetFragBin(fp);
  info.SetShaderUpdateType(g_BUFFERED_VERTEX_SHADER_UPDATE_NONE);
  info.SetColor(0, colour);
  return info;
};
global mng = K.NewSpriteMng();
global Shape = function(colour, x, y) {
  local s = K.NewPrimitiveSprite(Info(colour), mng);
  s.SetPos(vector3(x, y, 0));
  s.SetGroup(1);
  return s;
};
global box = Shape(g_RED, 30, 20);
box.GenerateBox(vector3(40, 20, 0), 0x2 | 0x20);
global disk = Shape(g_GREEN, 80, 25);
disk.GenerateDisk(15.0, 32, 0);
global turned = Shape(g_BLUE, 130, 25);
turned.GenerateBox(vector3(20, 10, 0), 0);
turned.SetPivot(vector3(10, 5, 0));
turned.SetAngle(g_HALFPI);
global triangle = Shape(g_YELLOW, 30, 65);
triangle.GenerateTriangle(vector3(30, 20, 0), 0);
global circle = Shape(g_WHITE, 100, 65);
circle.GenerateCircle(15.0, 32, 0);
K.PushScreenSpace(1);
mng.Draw(0);
K.PopScreenSpace();
)";
    std::string draw =
        "-fill '#ff0000' -draw 'rectangle 10,10 49,29' -fill '#00ff00' -draw 'circle 79.5,24.5 94.5,24.5' "
        "-fill '#0000ff' -draw 'rectangle 125,15 134,34' -fill '#ffff00' -draw 'polygon 14.5,54.5 29.5,74.5 44.5,54.5' "
        "-stroke white -fill none";
    const double turn = 6.2831855;
    for (int i = 0; i < 32; i += 2) {
        char line[96];
        std::snprintf(line, sizeof line, " -draw 'line %.3f,%.3f %.3f,%.3f'", std::cos(i * turn / 32) * 15 + 99.5,
                      std::sin(i * turn / 32) * 15 + 64.5, std::cos((i + 1) * turn / 32) * 15 + 99.5,
                      std::sin((i + 1) * turn / 32) * 15 + 64.5);
        draw += line;
    }
    gfxtest::ExpectSceneMatches("gm:primitives.gm", 160, 90, "-size 160x90 xc:black +antialias " + draw, 1, true,
                                dir.string(), 1);
}

}  // namespace
