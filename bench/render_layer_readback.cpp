// Time of a 1920x1080 read-back through the render layer (an offscreen
// surface's CopyToPixelBuffer, then a lock of its pixel buffer) against raw GL
// reading the same frame buffer with glReadPixels into a pixel-pack buffer and
// mapping it. Run with SDL_VIDEODRIVER=offscreen for llvmpipe.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>

#include "bench/offscreen_device.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/gfx/gl/gl_objects.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/offscreen_surface.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The 64x64 device only supplies a context. Reads come from the 1920x1080 surface, cleared once in
// Make so each read sees the same pixels.
struct Setup {
    orm::GfxDevice_c* device = nullptr;
    // Constructed with Setup, before any device exists; Create runs later, in Make.
    std::unique_ptr<tyx::OffscreenSurface> surface = std::make_unique<tyx::OffscreenSurface>();
    bool Make() {
        device = CreateOffscreenBenchDevice(64, 64);
        if (!device) return false;
        tyx::CreateThreadGlWrap();
        tyx::OffscreenOptions options;
        // Requested so that GetPixelBuffer has a buffer for the render-layer benchmark to lock.
        options.pixelBuffer = true;
        surface->Create(nullptr, kWidth, kHeight, options);
        orm::GfxContext_c* ctx = device->GetImmediateContext();
        // This frame stays open across every timed iteration. Its EndFrame is in the destructor.
        ctx->BeginFrame();
        surface->Begin(nullptr, 0, 0, false);
        tyx::GetGlWrap()->SetClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        tyx::GetGlWrap()->Clear(1);
        surface->End();
        return true;
    }
    // EndFrame runs only if a device was made. The surface is destroyed before the wrap and the
    // device, so its GL objects go while the context still exists.
    ~Setup() {
        if (device) device->GetImmediateContext()->EndFrame();
        surface.reset();
        tyx::ReleaseThreadGlWrap();
        delete device;
    }
};

void BM_RenderLayerReadBack(benchmark::State& state) {
    Setup s;
    if (!s.Make()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    // Taken once, because the surface and its pixel buffer outlive the loop.
    orm::GfxBuffer_c* buffer = s.surface->GetPixelBuffer()->GetBuffer();
    u64 sum = 0;
    for (auto _ : state) {
        s.surface->CopyToPixelBuffer(nullptr);
        if (const u8* p = static_cast<const u8*>(buffer->Lock(orm::kLockRead, 0, 0))) {
            // Reads the first byte and the last one, at index 1920*1080*4-1 = 8,294,399. Together
            // with DoNotOptimize, this keeps each lock from being optimised away.
            sum += p[0] + p[kWidth * kHeight * 4 - 1];
            buffer->Unlock();
        }
    }
    benchmark::DoNotOptimize(sum);
}

void BM_RawGlReadPixels(benchmark::State& state) {
    Setup s;
    if (!s.Make()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    // The surface's own frame buffer, so the raw read covers the same pixels as the render layer.
    auto* fb = static_cast<orm::GlFrameBuffer_c*>(s.surface->GetFrameBufferObject()->GetFrameBuffer().Get());
    GLuint pbo = 0;
    glCreateBuffers(1, &pbo);
    // 8,294,400 bytes, allocated once outside the loop.
    glNamedBufferData(pbo, kWidth * kHeight * 4, nullptr, GL_STREAM_READ);
    u64 sum = 0;
    for (auto _ : state) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb->Realize());
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // With a pack buffer bound, the null pointer is offset 0 into pbo. Pixels land in the
        // buffer, and the map below waits for them.
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        if (const u8* p = static_cast<const u8*>(glMapNamedBufferRange(pbo, 0, kWidth * kHeight * 4, GL_MAP_READ_BIT))) {
            sum += p[0] + p[kWidth * kHeight * 4 - 1];
            glUnmapNamedBuffer(pbo);
        }
    }
    benchmark::DoNotOptimize(sum);
    glDeleteBuffers(1, &pbo);
}

}  // namespace

BENCHMARK(BM_RenderLayerReadBack)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawGlReadPixels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Parses the benchmark flags, then runs the registered benchmarks in order.
int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
