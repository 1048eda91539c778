// Time to make and fill a 2048x2048 A8R8G8B8 texture through the render layer
// (TexImage2D, then TexSubImage2D of level 0) against raw GL doing the same
// (glTextureStorage2D, then glTextureSubImage2D of BGRA bytes), each finished
// with glFinish. Run with SDL_VIDEODRIVER=offscreen for llvmpipe.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <vector>

#include "bench/offscreen_device.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/texture_object.h"

namespace {

// 2048x2048 texels of 4 bytes: 16,777,216 bytes per upload.
constexpr int kSize = 2048;

struct Setup {
    orm::GfxDevice_c* device = nullptr;
    std::vector<u8> pixels = std::vector<u8>(size_t(kSize) * kSize * 4);
    bool Make() {
        // A byte pattern made before timing; e.g. i = 8192 gives 57344 + 1, which is 1 as a byte.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<u8>(i * 7 + (i >> 13));
        device = CreateOffscreenBenchDevice(64, 64);
        return device != nullptr;
    }
    ~Setup() { delete device; }
};

void BM_RenderLayerTexImage(benchmark::State& state) {
    Setup s;
    if (!s.Make()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    for (auto _ : state) {
        // Scoped to the iteration, so each iteration makes a new texture object and fills it.
        tyx::Texture2DObject texture;
        if (!texture.TexImage2D(kSize, kSize, 1, 1, 3, 1, 0) ||
            !texture.TexSubImage2D(0, kSize, kSize, 1, 3, s.pixels.data())) {
            state.SkipWithError("the upload failed");
            // Stops at the first failed call instead of timing the rest.
            break;
        }
        glFinish();
    }
}

void BM_RawGlTexImage(benchmark::State& state) {
    Setup s;
    if (!s.Make()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    for (auto _ : state) {
        GLuint name = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &name);
        glTextureStorage2D(name, 1, GL_RGBA8, kSize, kSize);
        // Byte-aligned rows; each 8192-byte row needs no padding either way.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // BGRA bytes into RGBA8 storage, all of level 0 at once.
        glTextureSubImage2D(name, 0, 0, 0, kSize, kSize, GL_BGRA, GL_UNSIGNED_BYTE, s.pixels.data());
        glFinish();
        glDeleteTextures(1, &name);
    }
}

}  // namespace

BENCHMARK(BM_RenderLayerTexImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawGlTexImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    // Overwrite is 0, so a video driver already set in the environment is kept.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
