// A 2048x2048 DXT5 DDS file with its full mip chain into an OpenGL texture:
// the texture's own load (file, DDS reader, storage, one upload a level)
// against reading the file and uploading each level with
// glCompressedTextureSubImage2D directly. Both end with glFinish. Runs on the
// offscreen OpenGL device; the file is made by ImageMagick once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/offscreen_device.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/window/gl_surface.h"

namespace {

using namespace orm;

const std::string& DdsFile() {
    static const std::string path = [] {
        // A folder of its own, as textures have: the crunch file is looked
        // for first, and a missing name is searched for case-insensitively.
        const std::string dir = "/tmp/orm_bench_gl_" + std::to_string(getpid());
        const std::string p = dir + "/plasma.dds";
        const std::string cmd = "mkdir -p " + dir + " && convert -seed 1 -size 2048x2048 plasma: " +
                                "-define dds:compression=dxt5 -define dds:mipmaps=11 " + p;
        if (std::system(cmd.c_str()) != 0) return std::string();
        std::atexit([] { std::system(("rm -rf " + DdsFile().substr(0, DdsFile().rfind('/'))).c_str()); });
        return p;
    }();
    return path;
}

GfxDevice_c* Device() {
    static GfxDevice_c* device = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return CreateOffscreenBenchDevice(64, 64);
    }();
    return device;
}

void BM_TextureLoadFromFile(benchmark::State& state) {
    if (!Device() || DdsFile().empty()) {
        state.SkipWithError("no OpenGL device or no ImageMagick");
        return;
    }
    for (auto _ : state) {
        GfxRef<Texture_c> texture = Device()->CreateTexture();
        if (!texture->LoadFromFile(DdsFile().c_str())) state.SkipWithError("load failed");
        glFinish();
    }
}

void BM_RawCompressedUpload(benchmark::State& state) {
    if (!Device() || DdsFile().empty()) {
        state.SkipWithError("no OpenGL device or no ImageMagick");
        return;
    }
    for (auto _ : state) {
        std::vector<char> file;
        if (FILE* f = std::fopen(DdsFile().c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            file.resize(static_cast<size_t>(std::ftell(f)));
            std::fseek(f, 0, SEEK_SET);
            if (std::fread(file.data(), 1, file.size(), f) != file.size()) file.clear();
            std::fclose(f);
        }
        GLuint name = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &name);
        glTextureStorage2D(name, 12, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 2048, 2048);
        size_t at = 128;
        for (GLint level = 0, edge = 2048; level < 12; ++level, edge = edge > 1 ? edge / 2 : 1) {
            const GLsizei blocks = (edge + 3) / 4;
            const GLsizei size = blocks * blocks * 16;
            if (at + size > file.size()) break;
            glCompressedTextureSubImage2D(name, level, 0, 0, edge, edge, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, size,
                                          file.data() + at);
            at += size;
        }
        glFinish();
        glDeleteTextures(1, &name);
    }
}

BENCHMARK(BM_TextureLoadFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCompressedUpload)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
