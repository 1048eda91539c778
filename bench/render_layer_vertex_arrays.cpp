// One frame of 100,000 coloured vertices written by a script: PushBack of each
// vertex into a "POSITION_4F_COLOR_4F" array, End (one upload) and
// RenderTriangles through the vertex_colour program, against the same
// vertices set one by one into a LÖVE stream Mesh and drawn every frame
// (render_layer_vertex_arrays_love/, run by `love`; its mean frame time is
// reported as the iteration time). Run both on llvmpipe under Xvfb:
//   xvfb-run -a build/bin/bench_render_layer_vertex_arrays
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main/script_setup.h"
#include "bench/love_frame.h"
#include "bench/offscreen_device.h"
#include "engine/core/matrix.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/varrow_display/sprite_mng.h"
#include "script/gmCall.h"
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"

namespace {

// The same triangles as the LÖVE side: every third vertex starts a small
// triangle placed over the 320x180 space, of one of 210 colours.
const char* kScript = R"(
global N = 100000;
global P = table();
global C = table();
local i;
for (i = 0; i < N; i += 1) {
  local t = i / 3;
  local corner = i % 3;
  local x = (t * 7) % 320;
  local y = (t * 13) % 180;
  if (corner == 1) { x += 4; }
  if (corner == 2) { y += 4; }
  P[i] = vector3(x, y, 0);
  C[i] = vector4((t % 7) / 6.0, (t % 5) / 4.0, (t % 3) / 2.0, 1);
}
global vertices = K.NewNBufferedVertexArray(1, "POSITION_4F_COLOR_4F", N, null);
global vp = K.NewVertexProgram(null);
vp.Load("lib/varrow_display/cg/vertex_colour.vpo");
vp.RegisterMatrix("ModelViewProj");
vp.Init();
global fp = K.NewFragmentProgram(null);
fp.Load("lib/varrow_display/cg/buffered_vertex.fpo");
global program = K.NewShaderProgram(vp, fp);
global Frame = function() {
  local a = vertices;
  local i;
  a.Begin();
  for (i = 0; i < N; i += 1) { a.PushBack(P[i], C[i]); }
  a.End();
  program.Begin();
  vp.SetModelViewAtIndex(0);
  a.RenderTriangles(0, -1);
  program.End();
};
global Written = function() { return vertices.Size(); };
)";

void BM_ScriptVertexArray100k(benchmark::State& state) {
    if (chdir(BENCH_SOURCE_DIR "/game") != 0) {
        state.SkipWithError("no game folder");
        return;
    }
    orm::GlSurface_i* surface = nullptr;
    orm::GfxDevice_c* device = CreateOffscreenBenchDevice(320, 180, &surface);
    if (!device) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    tyx::GlWrap& wrap = *tyx::CreateThreadGlWrap();
    tyx::StartRenderLayer(wrap);
    plexa2d::SpriteMng::InitSharedBuffers(1200, nullptr);
    {
        gmMachine machine;
        SetUpGameScripting(&machine);
        if (machine.RunSource(kScript, nullptr, false, "bench") != 0) {
            machine.GetLog().PrintAllAndClear(stderr);
            state.SkipWithError("the script did not compile");
        } else {
            // The set-up runs in the first script pass.
            RunScriptFrame(&machine, 16);
            surface->MakeCurrent();
            orm::GfxContext_c* ctx = device->GetImmediateContext();
            i32 written = 0;
            for (auto _ : state) {
                ctx->BeginFrame();
                ctx->SetFrameBuffer(nullptr);
                wrap.Viewport(0, 0, 320, 180);
                wrap.Scissor(0, 0, 320, 180);
                math::matrix ortho;
                MakeOrthoMatrix(ortho.m, 0.0f, 320.0f, 0.0f, 180.0f, -1.0f, 1.0f);
                wrap.SelectProjection();
                wrap.LoadMatrix(ortho);
                wrap.SelectModelview();
                wrap.LoadIdentity();
                gmCall call;
                if (call.BeginGlobalFunction(&machine, "Frame")) call.End();
                ctx->EndFrame();
                glFinish();
                if (written == 0) {
                    gmCall size;
                    if (size.BeginGlobalFunction(&machine, "Written")) size.End();
                    size.GetReturnedInt(written);
                    machine.GetLog().PrintAllAndClear(stderr);
                    if (written != 100000) {
                        state.SkipWithError("the frame did not write its vertices");
                        break;
                    }
                }
            }
        }
        ShutdownGameScripting(&machine);
    }
    plexa2d::SpriteMng::ReleaseSharedBuffers();
    tyx::ReleaseThreadGlWrap();
    delete device;
}

void BM_LoveMesh100k(benchmark::State& state) { RunLoveFrame(state, "render_layer_vertex_arrays_love", 60); }

}  // namespace

BENCHMARK(BM_ScriptVertexArray100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoveMesh100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_MAIN();
