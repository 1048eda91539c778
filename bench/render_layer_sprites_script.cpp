// One frame of 10,000, 20,000 or 50,000 sprites drawn by a script through a
// sprite manager (the script's frame function calls the manager's Draw: its
// sprites' quads are written into the shared quad buffer, uploaded and
// drawn), at 1280x720 with the game's sprite programs and a 16x16 white
// texture made by ImageMagick, against LOVE drawing as many sprites of a 16x16
// image through a SpriteBatch filled every frame
// (bench/render_layer_sprites_script_love/; BM_LoveSpriteBatch runs `love` and
// reports the mean frame time it prints). Both tint each sprite and place it
// the same way. Run on llvmpipe under Xvfb:
//   xvfb-run -a build/bin/bench_render_layer_sprites_script
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "bench/love_frame.h"
#include "bench/script_frame.h"

namespace {

constexpr int kW = 1280, kH = 720;

// A folder with the game's programs (linked) and the sprites' texture.
std::string Folder() { return BenchGameFolder("bench_sprites", {"data-win32/lib", "Shaders"}); }

const char kScript[] = R"(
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
global DrawFrame = function() { mng.Draw(0); };
)";

void BM_ScriptSpriteManager(benchmark::State& state) {
    const std::string folder = Folder();
    if (folder.empty() || chdir(folder.c_str()) != 0) {
        state.SkipWithError("no folder or no ImageMagick");
        return;
    }
    const int sprites = int(state.range(0));
    std::string script = kScript;
    script.replace(script.find("COUNT"), 5, std::to_string(sprites));
    // Room for every sprite of the frame in the shared quad buffer.
    TimeScriptDrawFrames(state, SpriteScript(script).c_str(), "sprites", kW, kH, 9999.0f, sprites);
    state.SetItemsProcessed(state.iterations() * sprites);
}

// LOVE draws the same frame; its own clock measures the frames after a
// warm-up and it prints the mean frame time in milliseconds.
void BM_LoveSpriteBatch(benchmark::State& state) {
    RunLoveFrame(state, "render_layer_sprites_script_love", 120, std::to_string(state.range(0)));
}

}  // namespace

BENCHMARK(BM_ScriptSpriteManager)->Arg(10000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoveSpriteBatch)->Arg(10000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
