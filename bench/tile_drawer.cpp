// The tile drawer on a 500 x 300 world (logical tiles) with ground, water and
// poison gas, seen through a 1920 x 1080 pixel-fit view (16-pixel tiles):
//   BM_TileDrawerGenerate        the frame's quads made alone, every frame
//                                (the passes make their vertices)
//   BM_TileDrawerGenerateAndDraw generation plus the tile, water, foam and gas
//                                passes through the render layer
//   BM_RawGlSameLists            the same lists (made once) uploaded and drawn
//                                with raw GL: one buffer update and one
//                                indexed draw a list
//   BM_GeneratedWorldDraw        generation plus those passes for a whole
//                                world in view, of 100 x 100, 500 x 300 and
//                                2000 x 1000 worlds that the map generator
//                                makes (sky full of gas), or only a
//                                1920 x 1080 camera's part of it (second
//                                argument 0); "drawerMiB" is the memory the
//                                drawer holds (its quads and the slices on
//                                their way to the device), "peakMiB" the
//                                process's peak resident size so far,
//                                "quads" the quads of the four passes (CPU
//                                time over quads: the cost of one)
// Goal: generation costs less than the draw. Run with
// SDL_VIDEODRIVER=offscreen for llvmpipe.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Kiln/cpp/tiles/tile_drawer.h"
#include "bench/common/generated_world.h"
#include "bench/offscreen_device.h"
#include "engine/core/job_manager.h"
#include "engine/framework/app_services.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/gfx/gl/gl_shader.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/varrow_misc/ortho_view.h"

namespace {

// Screen size in pixels, also used as the extent of the view.
constexpr int kW = 1920, kH = 1080;

// The world: stone and soil below row 140 (physical), a lake on the left,
// gas over the right.
common::StrongHandle<kiln::TileWorldPhysical> MakeWorld() {
    // 500 x 300 logical tiles; the third argument is passed as is.
    common::StrongHandle<kiln::TileWorldPhysical> w(kiln::TileWorldPhysical::Create(500, 300, 3));
    // Objects are spawned every 2 physical cells up to x 998: stone where y is below 30, soil from
    // 30 up to 58, leaving out the lake rectangle (x 20 to 79, y 40 and above).
    for (int y = 2; y < 60; y += 2)
        for (int x = 2; x < 998; x += 2)
            if (!(x >= 20 && x < 80 && y >= 40)) w->SpawnTileObject(x, y, y < 30 ? kiln::kTileTypeStone : kiln::kTileTypeSoil);
    // The water fills the rectangle left free of tiles, x 20 to 79 and y 40 to 59.
    for (int y = 40; y < 60; ++y)
        for (int x = 20; x < 80; ++x) w->SetWaterFull(x, y);
    // Gas fills a band at y 60 to 67, x 60 to 119.
    for (int y = 60; y < 68; ++y)
        for (int x = 60; x < 120; ++x) w->SetPoisonGasFull(x, y);
    return w;
}

// Owns the offscreen device and deletes it on destruction. Make first changes the process's
// working directory to the game folder, so that the relative lib/kiln/cg paths load; it returns
// false if either step fails.
struct Device {
    orm::GfxDevice_c* device = nullptr;
    bool Make() {
        if (chdir(BENCH_SOURCE_DIR "/game") != 0) return false;
        device = CreateOffscreenBenchDevice(kW, kH);
        return device != nullptr;
    }
    ~Device() { delete device; }
};

// Appends one matrix parameter and then one vector parameter per name, in the order given.
void Register(cg_internal::ProgramParameters& p, const char* matrix, std::vector<const char*> vectors) {
    p.matrices.emplace_back();
    cg_internal::SetParameterName(p.matrices.back().name, matrix);
    for (const char* v : vectors) {
        p.vectors.emplace_back();
        cg_internal::SetParameterName(p.vectors.back().name, v);
    }
}

// Loads name.vpo and name.fpo. The vertex program's parameters are registered before
// BindParameters so that they are included in the binding.
void SetPair(kiln::TileProgramPair& pair, const char* name, std::vector<const char*> vectors) {
    common::StrongHandle<cg_internal::VertexProgram> vp(new cg_internal::VertexProgram(nullptr));
    vp->Load((std::string("lib/kiln/cg/") + name + ".vpo").c_str());
    Register(vp->parameters, "Mvp", vectors);
    vp->BindParameters();
    common::StrongHandle<cg_internal::FragmentProgram> fp(new cg_internal::FragmentProgram(nullptr));
    fp->Load((std::string("lib/kiln/cg/") + name + ".fpo").c_str());
    pair.SetVertex(vp.Get());
    pair.SetFragment(fp.Get());
}

// One static view is shared by every call and reconfigured each time; the call also resets the
// wrap's viewport to the full screen.
plexa2d::OrthoView& PixelView(tyx::GlWrap& wrap) {
    static plexa2d::OrthoView view;
    wrap.Viewport(0, 0, kW, kH);
    view.SetViewFit(true);
    view.SetNaviOffset(200, 300, 1);
    return view;
}

// Sets the drawer's program pairs as the game's shaders name their inputs.
void SetDrawerPrograms(kiln::TileDrawerPhysical& drawer, kiln::TileProgramPair& tiles) {
    // The tile programs take only the Mvp matrix, while water and gas also take the named vectors.
    SetPair(tiles, "tile", {});
    SetPair(drawer.WaterPrograms(), "water", {"Time", "ViewportMapping"});
    SetPair(drawer.FoamPrograms(), "foam", {});
    SetPair(drawer.GasPrograms(), "gas", {"TimeTile"});
}

// One frame of the world in the view: the lists made, everything drawn, and
// the device finished.
void DrawWorldFrame(orm::GfxContext_c* ctx, tyx::GlWrap& wrap, plexa2d::OrthoView& view,
                    kiln::TileDrawerPhysical& drawer, kiln::TileProgramPair& tiles) {
    // The frame counter is advanced before the vertices are generated, as in
    // BM_TileDrawerGenerate. The tile pass runs only if its programs begin, while the water, foam
    // and gas passes always run.
    ctx->BeginFrame();
    ctx->SetFrameBuffer(nullptr);
    wrap.Viewport(0, 0, kW, kH);
    view.Push();
    framework::IncrementFrameCounter();
    drawer.GenerateVerticesInCamera(view);
    if (tiles.Begin()) {
        drawer.DrawTiles();
        tiles.End();
    }
    drawer.DrawWaters();
    drawer.DrawWatersFoam();
    drawer.DrawPoisonGases();
    view.Pop();
    ctx->EndFrame();
    // Waiting for the GPU makes each timed frame include the device's work, not only its
    // submission.
    glFinish();
}

// No device is needed here: the view covers the world region from (200, 300) to (2120, 1380), and
// only generation is timed.
void BM_TileDrawerGenerate(benchmark::State& state) {
    common::StrongHandle<kiln::TileWorldPhysical> world = MakeWorld();
    common::StrongHandle<kiln::TileDrawerPhysical> drawer(new kiln::TileDrawerPhysical());
    drawer->SetTileWorld(world.Get());
    plexa2d::OrthoView view;
    view.SetViewport(0, 0, kW, kH);
    view.SetViewXY({200, 300}, {200 + kW, 300 + kH});
    for (auto _ : state) {
        framework::IncrementFrameCounter();
        drawer->GenerateVerticesInCamera(view);
        benchmark::DoNotOptimize(drawer->GetTileQuadCount());
    }
    // The counters report the quad counts of the last generated frame.
    state.counters["tile quads"] = double(drawer->GetTileQuadCount());
    state.counters["water quads"] = double(drawer->GetWaterQuadCount());
    state.counters["gas quads"] = double(drawer->GetGasQuadCount());
}

void BM_TileDrawerGenerateAndDraw(benchmark::State& state) {
    Device d;
    if (!d.Make()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    // The wrap is created before the render layer starts and released only after the inner scope,
    // so the drawer and world are destroyed while it still exists.
    tyx::GlWrap& wrap = *tyx::CreateThreadGlWrap();
    tyx::StartRenderLayer(wrap);
    {
        common::StrongHandle<kiln::TileWorldPhysical> world = MakeWorld();
        common::StrongHandle<kiln::TileDrawerPhysical> drawer(new kiln::TileDrawerPhysical());
        drawer->SetTileWorld(world.Get());
        kiln::TileProgramPair tiles;
        SetDrawerPrograms(*drawer, tiles);
        orm::GfxContext_c* ctx = d.device->GetImmediateContext();
        // PixelView runs every frame and resets the viewport each time.
        for (auto _ : state) DrawWorldFrame(ctx, wrap, PixelView(wrap), *drawer, tiles);
    }
    tyx::ReleaseThreadGlWrap();
}

// Raw GL: a position-only program, one buffer and one vertex array a list, the
// quads as indexed triangles.
const char* kVertexSource = R"(
float4 main(float4 pos : POSITION) : SV_Position { return float4(pos.xy / float2(960.0, 540.0) - 1.0, 0.0, 1.0); }
)";
// The vertex shader maps pixels to clip space: x / 960 - 1 sends 0 to -1 and 1920 to 1. The pixel
// shader writes one constant colour.
const char* kPixelSource = R"(
float4 main(float4 pos : SV_Position) : SV_Target { return float4(1.0, 0.5, 0.2, 1.0); }
)";

// One vertex list for raw drawing: where its data lies, its size in bytes, its vertex stride, the
// count of position floats at offset 0, and its GL buffer and vertex array names (0 until
// created).
struct RawList {
    const void* data;
    size_t bytes;
    int stride;
    int components;
    GLuint buffer = 0, vao = 0;
};

void BM_RawGlSameLists(benchmark::State& state) {
    Device d;
    if (!d.Make()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    common::StrongHandle<kiln::TileWorldPhysical> world = MakeWorld();
    common::StrongHandle<kiln::TileDrawerPhysical> drawer(new kiln::TileDrawerPhysical());
    drawer->SetTileWorld(world.Get());
    plexa2d::OrthoView view;
    view.SetViewport(0, 0, kW, kH);
    view.SetViewXY({200, 300}, {200 + kW, 300 + kH});
    framework::IncrementFrameCounter();
    drawer->GenerateVerticesInCamera(view);
    auto vs = orm::GfxRef<orm::Shader_c>::Adopt(new orm::GlShader_c(true));
    auto ps = orm::GfxRef<orm::Shader_c>::Adopt(new orm::GlShader_c(false));
    // The results of both compiles are not checked here.
    vs->CompileSource(kVertexSource, u32(std::strlen(kVertexSource)));
    ps->CompileSource(kPixelSource, u32(std::strlen(kPixelSource)));
    orm::GfxRef<orm::ShaderProgram_c> program = d.device->GetShaderProgram(vs.Get(), ps.Get());
    // Copies of the drawer's lists, taken once; the RawList entries point into them, so they must
    // outlive the timed loop.
    const std::vector<kiln::TileVertex> tileVertices = drawer->TileVertices();
    const std::vector<kiln::WaterVertex> waterVertices = drawer->WaterVertices();
    const std::vector<kiln::PointVertex> foamVertices = drawer->FoamVertices();
    const std::vector<kiln::WaveVertex> gasVertices = drawer->GasVertices();
    // Strides and position component counts are given here as numbers: a tile list of 1,000
    // vertices is 20,000 bytes.
    RawList lists[] = {
        {tileVertices.data(), tileVertices.size() * 20, 20, 3},
        {waterVertices.data(), waterVertices.size() * 12, 12, 3},
        {foamVertices.data(), foamVertices.size() * 8, 8, 2},
        {gasVertices.data(), gasVertices.size() * 48, 48, 4},
    };
    size_t maxQuads = 0;
    for (RawList& l : lists) {
        // Four vertices make a quad: 20,000 bytes at stride 20 give 250 quads.
        maxQuads = std::max(maxQuads, l.bytes / size_t(l.stride) / 4);
        glCreateBuffers(1, &l.buffer);
        // Storage is allocated without data here; every frame fills it again.
        glNamedBufferData(l.buffer, GLsizeiptr(l.bytes), nullptr, GL_STREAM_DRAW);
        glCreateVertexArrays(1, &l.vao);
        glVertexArrayVertexBuffer(l.vao, 0, l.buffer, 0, l.stride);
        glEnableVertexArrayAttrib(l.vao, 0);
        // Only attribute 0, the position, is read; the stride skips the rest of each vertex.
        glVertexArrayAttribFormat(l.vao, 0, l.components, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(l.vao, 0, 0);
    }
    std::vector<u32> indices;
    // Each quad q adds 4q + (0, 1, 2, 0, 2, 3), e.g. 4, 5, 6, 4, 6, 7 for q = 1. The indices are
    // sized for the largest list, so one index buffer serves all four.
    for (u32 q = 0; q < maxQuads; ++q)
        for (u32 k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(4 * q + k);
    GLuint indexBuffer = 0;
    glCreateBuffers(1, &indexBuffer);
    glNamedBufferData(indexBuffer, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    for (RawList& l : lists) glVertexArrayElementBuffer(l.vao, indexBuffer);
    orm::GfxContext_c* ctx = d.device->GetImmediateContext();
    for (auto _ : state) {
        ctx->BeginFrame();
        ctx->SetFrameBuffer(nullptr);
        // The pipeline returned by Realize is bound directly with GL, outside the render layer.
        glBindProgramPipeline(static_cast<orm::GlShaderProgram_c*>(program.Get())->Realize(false));
        for (RawList& l : lists) {
            // Empty lists are skipped.
            if (l.bytes == 0) continue;
            glNamedBufferData(l.buffer, GLsizeiptr(l.bytes), l.data, GL_STREAM_DRAW);
            glBindVertexArray(l.vao);
            // Six indices per quad: 250 quads draw 1,500 indices.
            glDrawElements(GL_TRIANGLES, GLsizei(l.bytes / size_t(l.stride) / 4 * 6), GL_UNSIGNED_INT, nullptr);
        }
        glBindVertexArray(0);
        glBindProgramPipeline(0);
        ctx->EndFrame();
        // Finishing each frame keeps the timing comparable with DrawWorldFrame.
        glFinish();
    }
    for (RawList& l : lists) {
        glDeleteVertexArrays(1, &l.vao);
        glDeleteBuffers(1, &l.buffer);
    }
    glDeleteBuffers(1, &indexBuffer);
}

void BM_GeneratedWorldDraw(benchmark::State& state) {
    // Made on the first call and kept for the rest of the process; the argument 1 is passed as is.
    static orm::JobManager_c* manager = orm::JobManager_c::Create(1);
    (void)manager;
    // Worlds are cached by width and height for the whole process, so both 2000 x 1000 runs
    // generate their world once. The whole-world flag is not part of the key.
    static std::map<std::pair<i64, i64>, common::StrongHandle<kiln::TileWorldPhysical>> worlds;
    auto& world = worlds[{state.range(0), state.range(1)}];
    if (!world) world = benchworld::Generate(i32(state.range(0)), i32(state.range(1)), 40);
    // A failed generation leaves a null entry, so a later run with the same size tries again.
    if (!world) {
        state.SkipWithError("no map picture (ImageMagick's convert)");
        return;
    }
    Device d;
    if (!d.Make()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    tyx::GlWrap& wrap = *tyx::CreateThreadGlWrap();
    tyx::StartRenderLayer(wrap);
    {
        common::StrongHandle<kiln::TileDrawerPhysical> drawer(new kiln::TileDrawerPhysical());
        drawer->SetTileWorld(world.Get());
        kiln::TileProgramPair tiles;
        SetDrawerPrograms(*drawer, tiles);
        orm::GfxContext_c* ctx = d.device->GetImmediateContext();
        plexa2d::OrthoView view;
        view.SetViewport(0, 0, kW, kH);
        // World size in world units: tile count times tile size.
        const f32 worldW = f32(world->GetWidth()) * world->GetTileSize(),
                  worldH = f32(world->GetHeight()) * world->GetTileSize();
        // With range(2) set, the view shows the whole world; with it zero, it shows a kW x kH
        // window starting at the world's centre, e.g. at x 1,600 for a world 3,200 units wide.
        if (state.range(2))
            view.SetViewXY({0, 0}, {worldW, worldH});
        else
            view.SetViewXY({worldW / 2, worldH / 2}, {worldW / 2 + kW, worldH / 2 + kH});
        auto frame = [&] { DrawWorldFrame(ctx, wrap, view, *drawer, tiles); };
        // The first frame (lists, buffers and programs made), then the
        // frames of a running game.
        const auto start = std::chrono::steady_clock::now();
        // The first frame is timed separately with a steady clock, outside the benchmark loop, and
        // reported as firstFrameMs.
        frame();
        state.counters["firstFrameMs"] =
            std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - start).count();
        for (auto _ : state) frame();
        // Counters are read after the last frame; MiB means bytes / 1,048,576.
        state.counters["drawerMiB"] = f64(drawer->GetHeldBytes()) / 1048576.0;
        state.counters["gasQuads"] = f64(drawer->GetGasQuadCount());
        state.counters["tileQuads"] = f64(drawer->GetTileQuadCount());
        state.counters["quads"] = f64(drawer->GetTileQuadCount() + drawer->GetWaterQuadCount() +
                                      drawer->GetFoamQuadCount() + drawer->GetGasQuadCount());
    }
    // Released after the drawer's scope, for the same reason as in BM_TileDrawerGenerateAndDraw.
    tyx::ReleaseThreadGlWrap();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB. The value is the peak of
    // the whole process so far, including earlier runs.
    state.counters["peakMiB"] = f64(usage.ru_maxrss) / 1024.0;
}

}  // namespace

// Arguments are width, height and the whole-world flag. Being registered first, these runs come
// before the other benchmarks.
BENCHMARK(BM_GeneratedWorldDraw)
    ->Args({100, 100, 1})
    ->Args({500, 300, 1})
    ->Args({2000, 1000, 0})
    ->Args({2000, 1000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileDrawerGenerate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TileDrawerGenerateAndDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawGlSameLists)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    // An overwrite flag of 0 keeps any SDL_VIDEODRIVER value already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
