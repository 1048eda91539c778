// Memory a drawable costs as a game holds it: 10,000 sprites (K.NewSprite2D on
// one info and manager, each placed, tinted and kept in a table) and 1,000
// texts of 42 characters (K.NewVaFont on the game's DejaVu Sans at 11 pixels
// and a manager, each given its text and place and kept in a table), made by
// a script after a frame of what came before. The counters are bytes per
// drawable: "made" after making them and a full collection, "drawn" after two
// drawn frames besides (so each half of the shared quad buffer has taken
// their quads); "heap" counts the engine heap and the C library's heap (where
// the driver keeps its buffers), "rss" the resident set. LOVE holds and
// draws the same (bench/render_layer_drawable_memory_love/: a table a sprite
// drawn with love.graphics.draw, love.graphics.newText a text);
// BM_LoveDrawableMemory runs `love` and reports its resident-set growth per
// drawable. Run on llvmpipe under Xvfb:
//   xvfb-run -a build/bin/bench_render_layer_drawable_memory
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/script_frame.h"
#include "engine/core/allocator.h"

namespace {

constexpr int kW = 1280, kH = 720, kSprites = 10000, kTexts = 1000;

std::string Folder() {
    return BenchGameFolder("bench_drawable_memory", {"data-win32/lib", "data-win32/Fonts", "Shaders"});
}

const char kScript[] = R"(
info.SetBlendMode(g_SPRITE_BLENDMODE_BLEND);
info.SetShaderUpdateType(0);
global mng = K.NewSpriteMng();
)";

// After the text programs.
const char kScriptTail[] = R"(
global sprites = {};
global texts = {};
global MakeSprites = function(n) {
  local i;
  for (i = 0; i < n; i += 1) {
    local s = K.NewSprite2D(info, mng);
    s.SetPos(vector3((i * 37) % 1280, (i * 53) % 720, 0));
    s.SetColor(vector4((i % 7) / 6.0, (i % 5) / 4.0, (i % 3) / 2.0, 1));
    s.SetGroup(1);
    sprites[i] = s;
  }
};
global MakeTexts = function(n) {
  local i;
  for (i = 0; i < n; i += 1) {
    local t = K.NewVaFont(font, textMng);
    t.SetStr("Line 00: the quick brown fox jumps over it");
    t.SetPos(vector3((i * 37) % 1280, (i * 53) % 720, 0));
    t.SetScale(vector3(1, -1, 0));
    t.SetGroup(1);
    texts[i] = t;
  }
};
global DrawFrame = function() { mng.Draw(0); textMng.Draw(0); };
)";

// Bytes in use in the engine heap and the C library's heap.
double HeapBytes() {
    double bytes = 0;
    if (orm::Allocator_c* heap = orm::GetEngineHeapAllocator())
        bytes += double(heap->GetTotalSize() - heap->GetFreeSize());
    const struct mallinfo2 m = mallinfo2();
    return bytes + double(m.uordblks) + double(m.hblkhd);
}

double ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

struct Usage {
    double heap, rss;
};

void Call(gmMachine& machine, const char* function, int count = -1) {
    gmCall call;
    if (!call.BeginGlobalFunction(&machine, function)) return;
    if (count >= 0) call.AddParamInt(count);
    call.End();
}

Usage Settle(gmMachine& machine) {
    machine.RunGarbageCollector(true);
    machine.RunGarbageCollector(true);
    return {HeapBytes(), ResidentBytes()};
}

// Makes `count` drawables with the script's `make` and reports their bytes.
void MeasureDrawables(benchmark::State& state, const char* make, int count) {
    const std::string folder = Folder();
    if (folder.empty() || chdir(folder.c_str()) != 0) {
        state.SkipWithError("no folder or no ImageMagick");
        return;
    }
    // The game's starting size: the buffer grows to the frame's quads.
    const std::string script = SpriteScript(std::string(kScript) + kTextFontScript + kScriptTail);
    WithScriptDevice(state, script.c_str(), "drawable_memory", kW, kH, 1200,
                     [&](gmMachine& machine, orm::GfxContext_c* ctx, tyx::GlWrap& wrap) {
        auto drawFrames = [&] {
            for (int i = 0; i < 2; ++i) {
                BeginOrthoFrame(ctx, wrap, kW, kH, 9999.0f);
                Call(machine, "DrawFrame");
                EndOrthoFrame(ctx);
            }
        };
        for (auto _ : state) {
            drawFrames();
            const Usage before = Settle(machine);
            Call(machine, make, count);
            const Usage made = Settle(machine);
            drawFrames();
            const Usage drawn = Settle(machine);
            state.counters["heap_made"] = (made.heap - before.heap) / count;
            state.counters["heap_drawn"] = (drawn.heap - before.heap) / count;
            state.counters["rss_drawn"] = (drawn.rss - before.rss) / count;
        }
        state.counters["drawn"] = double(plexa2d::GetSharedQuadBuffer()->drawnThisFrame);
    });
}

void BM_Sprite2DMemory(benchmark::State& state) { MeasureDrawables(state, "MakeSprites", kSprites); }
void BM_VaFont42Memory(benchmark::State& state) { MeasureDrawables(state, "MakeTexts", kTexts); }

// LOVE holds and draws the same; it prints the resident-set growth per sprite
// and per text.
void BM_LoveDrawableMemory(benchmark::State& state) {
    if (std::system("command -v love > /dev/null") != 0) {
        state.SkipWithError("LOVE (Debian love) is not installed");
        return;
    }
    FILE* p = popen("love " BENCH_SOURCE_DIR "/bench/render_layer_drawable_memory_love 2>/dev/null", "r");
    double sprite = 0, text = 0;
    if (!p || std::fscanf(p, "%lf %lf", &sprite, &text) != 2) sprite = text = 0;
    if (p) pclose(p);
    if (sprite <= 0 && text <= 0) {
        state.SkipWithError("love reported nothing (run under xvfb-run)");
        return;
    }
    for (auto _ : state) {
    }
    state.counters["rss_sprite"] = sprite;
    state.counters["rss_text"] = text;
}

}  // namespace

BENCHMARK(BM_Sprite2DMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VaFont42Memory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoveDrawableMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
