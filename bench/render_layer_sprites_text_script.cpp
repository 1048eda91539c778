// One frame of 50,000 sprites (or none) and a page of 200 lines of text, drawn
// by a script through sprite managers (its frame function calls the managers'
// Draw: the sprites' and the glyphs' quads are written into the shared quad
// buffer, uploaded and drawn), at 1280x720 with the game's sprite and text
// programs, a 16x16 white texture made by ImageMagick and the game's text
// font (DejaVu Sans) at 11 pixels, the page in four columns of 50 lines;
// sprites and glyphs alpha-blended, as LOVE draws by default.
// LOVE draws the same frame (bench/render_layer_sprites_text_script_love/:
// the sprites through a SpriteBatch filled every frame, each column of the
// page with love.graphics.print, DejaVu Sans at 11 pixels); BM_Love... runs
// `love` and reports the mean frame time it prints. The "drawn" counter is
// the quads the shared buffer drew in the last frame: every sprite and glyph.
// Run on llvmpipe under Xvfb:
//   xvfb-run -a build/bin/bench_render_layer_sprites_text_script
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "bench/love_frame.h"
#include "bench/script_frame.h"

namespace {

constexpr int kLines = 200, kW = 1280, kH = 720;

// A folder with the game's programs and text font (linked) and the sprites'
// texture.
std::string Folder() { return BenchGameFolder("bench_sprites_text", {"data-win32/lib", "data-win32/Fonts", "Shaders"}); }

// The texts lay out with y up; this frame's pixels run down, so they are
// turned over by a negative y scale.
const char kScript[] = R"(
info.SetBlendMode(g_SPRITE_BLENDMODE_BLEND);
info.SetShaderUpdateType(0);
global mng = K.NewSpriteMng();
global sprites = {};
local i = 0;
for (i = 0; i < COUNT; i += 1) {
  local s = K.NewSprite2D(info, mng);
  s.SetPos(vector3((i * 37) % 1280, (i * 53) % 720, 0));
  s.SetColor(vector4((i % 7) / 6.0, (i % 5) / 4.0, (i % 3) / 2.0, 1));
  s.SetGroup(1);
  sprites[i] = s;
}
)";

// After the text programs.
const char kScriptTail[] = R"(
global columns = {};
local c;
local l;
for (c = 0; c < 4; c += 1) {
  local page = "";
  for (l = 0; l < 50; l += 1) {
    local n = c * 50 + l;
    local digits = "" + (n / 100) + ((n / 10) % 10) + (n % 10);
    if (l > 0) { page = page + "\n"; }
    page = page + "Line " + digits + ": the quick brown fox jumps";
  }
  local t = K.NewVaFont(font, textMng);
  t.SetStr(page);
  t.SetPos(vector3(8 + 320 * c, 8, 0));
  t.SetScale(vector3(1, -1, 0));
  t.SetGroup(1);
  columns[c] = t;
}
global DrawFrame = function() { mng.Draw(0); textMng.Draw(0); };
)";

// The argument is the number of sprites.
void BM_ScriptSpritesText200Lines(benchmark::State& state) {
    const std::string folder = Folder();
    if (folder.empty() || chdir(folder.c_str()) != 0) {
        state.SkipWithError("no folder or no ImageMagick");
        return;
    }
    std::string sprites = kScript;
    sprites.replace(sprites.find("COUNT"), 5, std::to_string(state.range(0)));
    // The game's starting size: the buffer grows to the frame's quads.
    const std::string script = SpriteScript(sprites + kTextFontScript + kScriptTail);
    TimeScriptDrawFrames(state, script.c_str(), "sprites_text", kW, kH, 99999.0f, 1200);
}

// LOVE draws the same frame; its own clock measures the frames after a
// warm-up and it prints the mean frame time in milliseconds.
void BM_LoveSpriteBatchPrint200Lines(benchmark::State& state) {
    RunLoveFrame(state, "render_layer_sprites_text_script_love", 120, std::to_string(state.range(0)));
}

}  // namespace

BENCHMARK(BM_ScriptSpritesText200Lines)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoveSpriteBatchPrint200Lines)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
