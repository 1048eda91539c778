// One frame of 1,000 sprites drawn immediately by a script, one call each:
// K.DrawTexturedQuadTexture with a 16x16 white texture made by ImageMagick,
// alpha-blended, at 1280x720 (each call sets its state, binds the texture to
// the default programs, draws its quad and ends them; the sprite's tint goes
// into its corners, which the default programs leave for the current colour).
// LOVE draws the same frame with love.graphics.setColor and
// love.graphics.draw of a 16x16 image per sprite
// (bench/render_layer_immediate_quads_love/; BM_LoveDraw runs `love` and
// reports the mean frame time it prints). Both place and tint each sprite the
// same way. Each side also runs the frame without the sprites, so that the
// difference, divided by 1,000, is the cost of one draw. Run on llvmpipe
// under Xvfb:
//   xvfb-run -a build/bin/bench_render_layer_immediate_quads
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/love_frame.h"
#include "bench/script_frame.h"

namespace {

constexpr int kW = 1280, kH = 720;

std::string Folder() { return BenchGameFolder("bench_immediate_quads", {"data-win32/lib", "Shaders"}); }

// The corners run clockwise from the top left in pixels (y down), with the
// texture's top row at the top.
const char kScript[] = R"(
global tex = K.NewTexture(null, "white16.tga");
global t0 = vector3(0, 0, 0);
global t1 = vector3(1, 0, 0);
global t2 = vector3(1, 1, 0);
global t3 = vector3(0, 1, 0);
global count = COUNT;
global DrawFrame = function() {
  local i;
  for (i = 0; i < count; i += 1) {
    local x = (i * 37) % 1280 - 8;
    local y = (i * 53) % 720 - 8;
    local c = vector4((i % 7) / 6.0, (i % 5) / 4.0, (i % 3) / 2.0, 1);
    K.DrawTexturedQuadTexture(tex, vector3(x, y, 0), vector3(x + 16, y, 0), vector3(x + 16, y + 16, 0),
                              vector3(x, y + 16, 0), c, c, c, c, t0, t1, t2, t3);
  }
};
)";

void BM_ScriptImmediateQuads(benchmark::State& state) {
    const std::string folder = Folder();
    if (folder.empty() || chdir(folder.c_str()) != 0) {
        state.SkipWithError("no folder or no ImageMagick");
        return;
    }
    std::string script = kScript;
    script.replace(script.find("COUNT"), 5, std::to_string(state.range(0)));
    TimeScriptDrawFrames(state, script.c_str(), "immediate_quads", kW, kH, 9999.0f, 1200);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// LOVE draws the same frame; its own clock measures the frames after a
// warm-up and it prints the mean frame time in milliseconds.
void BM_LoveDraw(benchmark::State& state) {
    RunLoveFrame(state, "render_layer_immediate_quads_love", 300, std::to_string(state.range(0)));
}

}  // namespace

BENCHMARK(BM_ScriptImmediateQuads)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoveDraw)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
