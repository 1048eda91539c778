// Vertex arrays, buffered vertices and offscreen targets drawn by scripts on
// the OpenGL device at 160x90 (a pixel space with y up), read back and
// compared per channel with pictures ImageMagick draws. In ImageMagick's
// coordinates a pixel's centre is its integer position and rows count from
// the top: script point (x, y) is (x - 0.5, 89.5 - y) there. Shapes keep pixel
// centres off their edges; slanted edges and line ends, which the two
// rasterise by different rules, may differ by a pixel.
#include <filesystem>
#include <fstream>

#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;

// The programs, a maker of single-colour quads (two triangles each, format 17)
// and of rectangle outlines (four segments), and a vertex program for arrays
// drawn outside the sprite managers. The thread yields once so that it draws
// inside the probe's first frame.
const char kPrelude[] = R"(
global Program = function(name) {
  local vp = K.NewVertexProgram(null);
  vp.Load("lib/varrow_display/cg/" + name + ".vpo");
  return vp;
};
global fp = K.NewFragmentProgram(null);
fp.Load("lib/varrow_display/cg/buffered_vertex.fpo");
global direct = Program("vertex_colour");
direct.RegisterMatrix("ModelViewProj");
direct.Init();
global directProgram = K.NewShaderProgram(direct, fp);
global Quad = function(x0, y0, x1, y1, colour) {
  local a = K.NewNBufferedVertexArray(1, "POSITION_4F_COLOR_4F", 6, null);
  a.Begin();
  a.PushBack(vector3(x0, y0, 0), colour);
  a.PushBack(vector3(x1, y0, 0), colour);
  a.PushBack(vector3(x1, y1, 0), colour);
  a.PushBack(vector3(x0, y0, 0), colour);
  a.PushBack(vector3(x1, y1, 0), colour);
  a.PushBack(vector3(x0, y1, 0), colour);
  a.End();
  return a;
};
global Outline = function(x0, y0, x1, y1, colour) {
  local a = K.NewNBufferedVertexArray(1, "POSITION_4F_COLOR_4F", 8, null);
  a.Begin();
  a.PushBack(vector3(x0, y0, 0), colour);
  a.PushBack(vector3(x1, y0, 0), colour);
  a.PushBack(vector3(x1, y0, 0), colour);
  a.PushBack(vector3(x1, y1, 0), colour);
  a.PushBack(vector3(x1, y1, 0), colour);
  a.PushBack(vector3(x0, y1, 0), colour);
  a.PushBack(vector3(x0, y1, 0), colour);
  a.PushBack(vector3(x0, y0, 0), colour);
  a.End();
  return a;
};
global Shape = function(info, second, mng, first, frame, x, y) {
  local v = K.NewBufferedVertex(info, second, mng, first, 3);
  v.SetPos(vector3(x, y, 0));
  v.SetFrame(frame);
  v.SetGroup(1);
  return v;
};
global Info = function() {
  local info = K.NewBufferedVertexInfo();
  info.SetVertBin(Program("buffered_vertex"));
  info.SetFragBin(fp);
  info.SetShaderUpdateType(g_BUFFERED_VERTEX_SHADER_UPDATE_NONE);
  return info;
};
yield();
)";

class VertexArrayRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(gfxtest::TempDir()) / "vertex_arrays";
        fs::create_directories(dir / "data-win32");
        std::error_code error;
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/data-win32/lib", dir / "data-win32/lib", error);
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/Shaders", dir / "Shaders", error);
    }

    // Runs the scene and compares it with `draw` (ImageMagick drawing
    // arguments over a black 160x90 picture).
    void ExpectScene(const std::string& name, const std::string& script, const std::string& draw,
                     int edgeReach = 0) {
        std::ofstream(dir / (name + ".gm")) << kPrelude << script;
        gfxtest::ExpectSceneMatches("gm:" + name + ".gm", 160, 90, "-size 160x90 xc:black +antialias " + draw, 1,
                                    true, dir.string(), edgeReach);
    }

    fs::path dir;
};

TEST_F(VertexArrayRenderTest, TrianglesOfAColouredArray) {
    // A red triangle with its right angle at the bottom left and a green one
    // with its right angle at the bottom right.
    ExpectScene("triangles", R"(
local a = K.NewNBufferedVertexArray(1, "POSITION_4F_COLOR_4F", 6, null);
a.Begin();
a.PushBack(vector3(10, 10, 0), vector4(1, 0, 0, 1));
a.PushBack(vector3(60.5, 10, 0), vector4(1, 0, 0, 1));
a.PushBack(vector3(10, 60.5, 0), vector4(1, 0, 0, 1));
a.PushBack(vector3(100.5, 20, 0), vector4(0, 1, 0, 1));
a.PushBack(vector3(150, 20, 0), vector4(0, 1, 0, 1));
a.PushBack(vector3(150, 69.5, 0), vector4(0, 1, 0, 1));
a.End();
directProgram.Begin();
direct.SetModelViewAtIndex(0);
a.RenderTriangles(0, -1);
directProgram.End();
)",
                "-fill '#ff0000' -draw 'polygon 9.5,79.5 60,79.5 9.5,29' "
                "-fill '#00ff00' -draw 'polygon 100,69.5 149.5,69.5 149.5,20'",
                1);
}

TEST_F(VertexArrayRenderTest, TheFrameChoosesTheArrayOfTheBank) {
    // Six 20x20 quads of six colours; frame 2.7 from index 3 draws array 5,
    // frame -0.5 array 3, and after the bank is swapped the same drawable
    // draws from the new bank.
    ExpectScene("frames", R"(
local colours = { vector4(1, 0, 0, 1), vector4(0, 1, 0, 1), vector4(0, 0, 1, 1),
                  vector4(1, 1, 0, 1), vector4(0, 1, 1, 1), vector4(1, 0, 1, 1) };
local bank = K.NewBufferedVertexArrayBank();
local i;
for (i = 0; i < 6; i += 1) { bank.PushBack(Quad(0, 0, 20, 20, colours[i])); }
local other = K.NewBufferedVertexArrayBank();
for (i = 0; i < 6; i += 1) { other.PushBack(Quad(0, 0, 20, 20, vector4(1, 1, 1, 1))); }
BufferedVertex.SetFramesVertexArrayBank(0, bank);
local info = Info();
local first = K.NewSpriteMng();
global a = Shape(info, null, first, 3, 2.7, 20, 30);
global b = Shape(info, null, first, 3, -0.5, 60, 30);
first.Draw(0);
BufferedVertex.SetFramesVertexArrayBank(0, other);
local second = K.NewSpriteMng();
global c = Shape(info, null, second, 3, 2.7, 100, 30);
second.Draw(0);
)",
                "-fill '#ff00ff' -draw 'rectangle 20,40 39,59' -fill '#ffff00' -draw 'rectangle 60,40 79,59' "
                "-fill '#ffffff' -draw 'rectangle 100,40 119,59'");
}

TEST_F(VertexArrayRenderTest, ASecondInfoDrawsTheOutlineBankAsLines) {
    // Slot 0: a blue quad from bank 0; slot 1: a yellow outline around it,
    // from bank 1, drawn as lines and tinted by the second info's colour.
    ExpectScene("outline", R"(
local fill = K.NewBufferedVertexArrayBank();
fill.PushBack(Quad(0, 0, 20, 20, vector4(0, 0, 1, 1)));
local lines = K.NewBufferedVertexArrayBank();
lines.PushBack(Outline(-3.5, -3.5, 23.5, 23.5, vector4(1, 1, 1, 1)));
BufferedVertex.SetFramesVertexArrayBank(0, fill);
BufferedVertex.SetFramesVertexArrayBank(1, lines);
local outline = Info();
outline.SetColor(1, vector4(1, 1, 0, 1));
local mng = K.NewSpriteMng();
global v = Shape(Info(), outline, mng, 0, 0, 70, 35);
mng.Draw(0);
)",
                "-fill '#0000ff' -draw 'rectangle 70,35 89,54' "
                "-fill none -stroke '#ffff00' -draw 'rectangle 66,31 93,58'",
                1);
}

TEST_F(VertexArrayRenderTest, AnOffscreenSceneShownByASprite) {
    // A red rectangle drawn into an 80x45 target between Begin and End (the
    // frame's space squeezed onto it), then the target's texture shown twice
    // its size by a sprite over the whole frame, so that the frame's viewport
    // must be back in place after End. The
    // target's first row is the top of what was drawn (the device's rows run
    // from the top), and a sprite puts a texture's first row at its bottom
    // (pictures are stored bottom row first): in this y-up space the target
    // shows upside down, in the game's y-down screen space upright.
    ExpectScene("offscreen", R"(
local target = K.NewOffscreen(80, 45, 0, null);
target.Begin();
K.ClearColor(0, 0, 0, 1);
K.Clear(1);
directProgram.Begin();
direct.SetModelViewAtIndex(0);
Quad(20, 10, 60, 30, vector4(1, 0, 0, 1)).RenderTriangles(0, -1);
directProgram.End();
target.End();
local vp = K.NewVertexProgram(null);
vp.Load("lib/varrow_display/cg/sprite.vpo");
local sfp = K.NewFragmentProgram(null);
sfp.Load("lib/varrow_display/cg/sprite.fpo");
local info = K.NewSpriteInfo();
info.SetTexture(target.GetTexture(), 1, 1);
info.SetVertBin(vp);
info.SetFragBin(sfp);
info.SetShaderUpdateType(g_SPRITE_SHADER_UPDATE_NONE);
local mng = K.NewSpriteMng();
global s = K.NewSprite2D(info, mng);
s.SetPos(vector3(80, 45, 0));
s.SetScale(vector3(2, 2, 0));
s.SetGroup(1);
mng.Draw(0);
)",
                "-fill '#ff0000' -draw 'rectangle 20,10 59,29'");
}

TEST_F(VertexArrayRenderTest, OffscreenToOnscreenDrawsTheTargetUnderTheCurrentMatrices) {
    // A 40x20 target, red over green (the frame's space squeezed onto it),
    // drawn as the unit quad scaled and moved in normal space onto the
    // rectangle (20, 60)-(60, 80): its first row, the top of what was drawn,
    // at the top.
    ExpectScene("to_onscreen", R"(
local target = K.NewOffscreen(40, 20, 0, null);
target.Begin();
K.ClearColor(1, 0, 0, 1);
K.Clear(1);
directProgram.Begin();
direct.SetModelViewAtIndex(0);
Quad(0, 0, 160, 45, vector4(0, 1, 0, 1)).RenderTriangles(0, -1);
directProgram.End();
target.End();
K.UseProjection();
K.PushMatrix();
K.LoadIdentity();
K.UseModelView();
K.PushMatrix();
K.LoadIdentity();
K.Translate(vector3(-0.5, 0.5555556, 0));
K.Scale(vector3(0.25, 0.2222222, 1));
K.OffscreenToOnscreen(target);
K.PopMatrix();
K.UseProjection();
K.PopMatrix();
K.UseModelView();
)",
                "-fill '#ff0000' -draw 'rectangle 20,10 59,19' -fill '#00ff00' -draw 'rectangle 20,20 59,29'");
}

}  // namespace
