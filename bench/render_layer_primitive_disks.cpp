// One frame of 1,000 primitive disks of 32 segments drawn through a sprite
// manager (each disk its own vertex buffer, model matrix and colour, written
// into the buffered-vertex program's constants before its draw), against LOVE
// drawing 1,000 filled circles of 32 segments in the same colours and places
// (bench/render_layer_primitive_disks_love/; BM_LoveCircles1000 runs `love`
// and reports the mean frame time it prints). Run both on llvmpipe under Xvfb:
//   xvfb-run -a build/bin/bench_render_layer_primitive_disks
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <vector>

#include "bench/love_frame.h"
#include "bench/ortho_frame.h"
#include "bench/offscreen_device.h"
#include "engine/core/matrix.h"
#include "engine/file/mount_manager.h"
#include "engine/framework/app_services.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/varrow_display/buffered_vertex.h"
#include "lib/varrow_display/primitive_sprite.h"
#include "lib/varrow_display/shader_programs.h"
#include "lib/varrow_display/sprite_mng.h"

namespace {

constexpr int kDisks = 1000, kSegments = 32, kW = 320, kH = 180;
constexpr float kRadius = 6.0f;

void BM_PrimitiveDisks1000(benchmark::State& state) {
    if (chdir(BENCH_SOURCE_DIR "/game") != 0) {
        state.SkipWithError("no game folder");
        return;
    }
    orm::GfxDevice_c* device = CreateOffscreenBenchDevice(kW, kH);
    if (!device) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    if (!orm::GetMountManager()) orm::CreateMounts();
    tyx::StartRenderLayer(*tyx::CreateThreadGlWrap());
    plexa2d::SpriteMng::InitSharedBuffers(1200, nullptr);
    {
        common::StrongHandle<cg_internal::VertexProgram> vertex(new cg_internal::VertexProgram(nullptr));
        common::StrongHandle<cg_internal::FragmentProgram> fragment(new cg_internal::FragmentProgram(nullptr));
        vertex->Load("lib/varrow_display/cg/buffered_vertex.vpo");
        fragment->Load("lib/varrow_display/cg/buffered_vertex.fpo");
        if (!vertex->GetDeviceShader() || !fragment->GetDeviceShader()) {
            state.SkipWithError("the buffered-vertex programs did not load");
        } else {
            // One info for all: the disks' own colours tint it, as LOVE's
            // setColor does before each circle.
            common::StrongHandle<plexa2d::BufferedVertexInfo> info(new plexa2d::BufferedVertexInfo());
            info->SetVertexShader(vertex.Get());
            info->SetFragmentShader(fragment.Get());
            info->SetShaderUpdateType(plexa2d::BufferedVertexInfo::kUpdateNone);
            info->blendMode = 1;
            common::StrongHandle<plexa2d::SpriteMng> mng(new plexa2d::SpriteMng());
            std::vector<common::StrongHandle<plexa2d::PrimitiveSprite>> disks;
            for (int i = 0; i < kDisks; ++i) {
                disks.emplace_back(new plexa2d::PrimitiveSprite(info.Get(), mng.Get()));
                plexa2d::PrimitiveSprite& d = *disks.back();
                d.GenerateDisk(kRadius, kSegments, 0, 0.0f, false);
                d.SetColor(f32(i % 7) / 6.0f, f32(i % 5) / 4.0f, f32(i % 3) / 2.0f, 1.0f);
                d.position[0] = f32((i * 7) % kW);
                d.position[1] = f32((i * 13) % kH);
                d.MarkTransformChanged();
                d.SetGroup(1);
            }
            tyx::GlWrap& wrap = *tyx::GetGlWrap();
            orm::GfxContext_c* ctx = device->GetImmediateContext();
            plexa2d::SpriteMng::SetCurrentPass(0);
            for (auto _ : state) {
                BeginOrthoFrame(ctx, wrap, kW, kH, 9999.0f);
                mng->Draw();
                EndOrthoFrame(ctx);
            }
            state.SetItemsProcessed(state.iterations() * kDisks);
            disks.clear();
            mng = nullptr;
        }
    }
    plexa2d::SpriteMng::ReleaseSharedBuffers();
    tyx::ReleaseThreadGlWrap();
    delete device;
}

// LOVE draws the same frame; its own clock measures the frames after a
// warm-up and it prints the mean frame time in milliseconds.
void BM_LoveCircles1000(benchmark::State& state) { RunLoveFrame(state, "render_layer_primitive_disks_love", 300); }

}  // namespace

BENCHMARK(BM_PrimitiveDisks1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoveCircles1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
