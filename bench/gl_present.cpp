// Time per 1920x1080 frame through the OpenGL device (begin frame, clear the
// back buffer, end frame: blit to the window flipped, swap) against a bare
// clear-and-swap loop on a window of the same size. Swap interval 0; run with
// SDL_VIDEODRIVER=offscreen for llvmpipe without a display.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/window/gl_surface.h"

namespace {

void BM_DevicePresent(benchmark::State& state) {
    orm::GlSurface_i* surface = orm::CreateOffscreenGlSurface(1920, 1080);
    if (!surface) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    orm::GfxDeviceDesc_s desc;
    desc.display.vsyncInterval = 0;
    orm::GfxDevice_c* device = orm::GlDevice_c::Create(desc, surface);
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    orm::GfxContext_c* ctx = device->GetImmediateContext();
    const float colour[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    for (auto _ : state) {
        ctx->BeginFrame();
        ctx->SetFrameBuffer(nullptr);
        ctx->GetDeviceContext()->Clear(colour, 1.0f, 0, orm::kClearColour | orm::kClearDepth);
        ctx->EndFrame();
        glFinish();
    }
    delete device;
}

void BM_BareSwap(benchmark::State& state) {
    orm::GlSurface_i* surface = orm::CreateOffscreenGlSurface(1920, 1080);
    if (!surface || !surface->MakeCurrent()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    surface->SetSwapInterval(0);
    for (auto _ : state) {
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        surface->Swap();
        glFinish();
    }
    delete surface;
}

}  // namespace

BENCHMARK(BM_DevicePresent)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareSwap)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
