// CPU time of one frame of 1200 sprites of one info through a sprite manager
// (refresh, the sprites' quads written into the shared quad buffer, its
// upload and one draw), and of 50,000 (the buffer, started at the game's 1,200
// quads, grows to take them all), against raw GL filling the same 1200 80-byte quads,
// uploading them with one buffer update and drawing them with one indexed
// draw through the same program; and letting go of a manager's 1,200 or 50,000
// sprites. Run with SDL_VIDEODRIVER=offscreen for
// llvmpipe.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "bench/offscreen_device.h"
#include "engine/framework/app_services.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/gfx/gl/gl_shader.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/texture_object.h"
#include "lib/varrow_display/sprite2d.h"
#include "lib/varrow_display/sprite_mng.h"

namespace {

// The game-sized sprite count: the quad count the shared buffers start with in Make, the first
// Frame and Release argument, and the quad count of the raw GL comparison.
constexpr int kSprites = 1200;

// Holds the device, the two programs, the texture and the sprite info that every benchmark here
// draws or builds sprites from; nothing in it is usable unless Make returned true.
struct Setup {
    orm::GfxDevice_c* device = nullptr;
    common::StrongHandle<cg_internal::VertexProgram> vertex;
    common::StrongHandle<cg_internal::FragmentProgram> fragment;
    common::StrongHandle<tyx::Texture2DObject> texture;
    common::StrongHandle<plexa2d::SpriteInfo> info;

    // Returns false if the game folder or the offscreen device is missing. The program loads are
    // not checked, so a failed load shows only as the info ending without a shader program.
    bool Make() {
        // The game's sprite programs load from its data folder.
        if (chdir(BENCH_SOURCE_DIR "/game") != 0) return false;
        device = CreateOffscreenBenchDevice(320, 180);
        if (!device) return false;
        tyx::StartRenderLayer(*tyx::CreateThreadGlWrap());
        // Both Frame arguments start from this capacity of kSprites quads.
        plexa2d::SpriteMng::InitSharedBuffers(kSprites, nullptr);
        vertex = new cg_internal::VertexProgram(nullptr);
        vertex->Load("lib/varrow_display/cg/sprite.vpo");
        fragment = new cg_internal::FragmentProgram(nullptr);
        fragment->Load("lib/varrow_display/cg/sprite.fpo");
        texture = new tyx::Texture2DObject();
        // A 4x4 texture of 4 bytes a texel: 64 bytes, all 255, written as level 0 below.
        const std::vector<u8> white(16 * 4, 255);
        texture->TexImage2D(4, 4, 1, 1, 3, 1, 0);
        texture->TexSubImage2D(0, 4, 4, 1, 3, white.data());
        info = new plexa2d::SpriteInfo();
        info->SetTexture(texture.Get(), 1, 1);
        info->SetVertexShader(vertex.Get());
        info->SetFragmentShader(fragment.Get());
        info->SetShaderUpdateType(0);
        return info->shaderProgram != nullptr;
    }
    // The handles are cleared in reverse order of creation, the info first because it was given
    // the texture and both programs. The shared buffers and the thread's GL wrap are released
    // after them, and the device is deleted last.
    ~Setup() {
        info = nullptr;
        texture = nullptr;
        fragment = nullptr;
        vertex = nullptr;
        plexa2d::SpriteMng::ReleaseSharedBuffers();
        tyx::ReleaseThreadGlWrap();
        delete device;
    }
};

// Maps 0..320 by 0..180, the device's size, so sprite positions are in pixels, with depth
// -9999..9999; the modelview stays selected for the manager's draw.
void PixelSpace(tyx::GlWrap& wrap) {
    math::matrix ortho;
    MakeOrthoMatrix(ortho.m, 0.0f, 320.0f, 0.0f, 180.0f, -9999.0f, 9999.0f);
    wrap.SelectProjection();
    wrap.LoadMatrix(ortho);
    wrap.SelectModelview();
}

// The sprites are built before timing; each iteration is one whole frame, ended with glFinish so
// the iteration also waits for the frame's GL work.
void BM_SpriteManagerFrame(benchmark::State& state) {
    Setup s;
    if (!s.Make()) {
        state.SkipWithError("no OpenGL device or sprite programs");
        return;
    }
    tyx::GlWrap& wrap = *tyx::GetGlWrap();
    orm::GfxContext_c* ctx = s.device->GetImmediateContext();
    common::StrongHandle<plexa2d::SpriteMng> mng(new plexa2d::SpriteMng());
    std::vector<common::StrongHandle<plexa2d::Sprite2D>> sprites;
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        sprites.emplace_back(new plexa2d::Sprite2D(s.info.Get(), mng.Get()));
        plexa2d::Sprite2D& sprite = *sprites.back();
        sprite.SetGroup(1);
        // A grid of 40 columns 8 pixels apart and 30 rows 6 pixels apart, exactly 1200 places
        // inside 320x180; the 50,000 case wraps over it, e.g. sprite 1241 is column 1, row 31 % 30
        // = 1, at (8, 6).
        sprite.position[0] = f32(i % 40) * 8.0f;
        sprite.position[1] = f32(i / 40 % 30) * 6.0f;
    }
    plexa2d::SpriteMng::SetCurrentPass(0);
    for (auto _ : state) {
        framework::IncrementFrameCounter();
        ctx->BeginFrame();
        ctx->SetFrameBuffer(nullptr);
        PixelSpace(wrap);
        mng->Draw();
        ctx->EndFrame();
        glFinish();
    }
    // After the loop, drawnThisFrame holds the last frame's quad count; any other number than
    // count, e.g. after the 50,000 case's growth, marks the run as an error.
    if (plexa2d::GetSharedQuadBuffer()->drawnThisFrame != u32(count)) state.SkipWithError("not every sprite was drawn");
    state.counters["sprites"] = count;
    // The sprites go before their manager, and both before Setup's destructor releases the shared
    // buffers.
    sprites.clear();
    mng = nullptr;
}

// Letting go of every sprite of a manager, newest first (as a level's end or
// a script's collection may), each leaving the manager's lists.
void BM_SpriteManagerRelease(benchmark::State& state) {
    Setup s;
    if (!s.Make()) {
        state.SkipWithError("no OpenGL device or sprite programs");
        return;
    }
    common::StrongHandle<plexa2d::SpriteMng> mng;
    std::vector<common::StrongHandle<plexa2d::Sprite2D>> sprites;
    const int count = int(state.range(0));
    for (auto _ : state) {
        // Making the manager and its sprites is paused, so only the pops are timed; assigning the
        // new manager drops the last iteration's, whose sprites are already gone.
        state.PauseTiming();
        mng = new plexa2d::SpriteMng();
        for (int i = 0; i < count; ++i) sprites.emplace_back(new plexa2d::Sprite2D(s.info.Get(), mng.Get()));
        state.ResumeTiming();
        while (!sprites.empty()) sprites.pop_back();
    }
    // One item per sprite let go.
    state.SetItemsProcessed(state.iterations() * count);
    mng = nullptr;
}

void BM_RawGlQuads(benchmark::State& state) {
    Setup s;
    if (!s.Make()) {
        state.SkipWithError("no OpenGL device or sprite programs");
        return;
    }
    orm::GfxContext_c* ctx = s.device->GetImmediateContext();
    // Four vertices a sprite; each vertex is five 16-byte attributes, 80 bytes.
    std::vector<plexa2d::SpriteVertex> vertices(kSprites * 4);
    std::vector<u16> indices;
    // Two triangles a quad, (0,1,2) and (0,2,3) of its four vertices; the largest index, 1199 * 4
    // + 3 = 4799, fits in 16 bits.
    for (u16 q = 0; q < kSprites; ++q)
        for (u16 k : {0, 1, 2, 0, 2, 3}) indices.push_back(u16(q * 4 + k));
    GLuint buffers[3] = {0, 0, 0}, vao = 0;
    glCreateBuffers(3, buffers);
    // Immutable size with dynamic storage so glNamedBufferSubData can refill it every frame; the
    // index and matrix buffers are written once at creation.
    glNamedBufferStorage(buffers[0], GLsizeiptr(vertices.size() * sizeof vertices[0]), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glNamedBufferStorage(buffers[1], GLsizeiptr(indices.size() * 2), indices.data(), 0);
    math::matrix ortho;
    MakeOrthoMatrix(ortho.m, 0.0f, 320.0f, 0.0f, 180.0f, -9999.0f, 9999.0f);
    // The 64 bytes of the 4x4 float orthographic matrix, bound as uniform block 0 in the loop.
    glNamedBufferStorage(buffers[2], 64, ortho.m, 0);
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, buffers[0], 0, sizeof(plexa2d::SpriteVertex));
    glVertexArrayElementBuffer(vao, buffers[1]);
    // Position, colour, texture coordinates 0, 2 and 7 as the program reads them.
    const GLuint locations[5] = {0, 3, 15, 8, 10};
    for (GLuint a = 0; a < 5; ++a) {
        glEnableVertexArrayAttrib(vao, locations[a]);
        // Each attribute is four floats at offset a * 16: 0, 16, 32, 48 and 64 in the one binding.
        glVertexArrayAttribFormat(vao, locations[a], 4, GL_FLOAT, GL_FALSE, a * 16);
        glVertexArrayAttribBinding(vao, locations[a], 0);
    }
    // The info's own program, so both paths shade with the same program.
    const GLuint pipeline = static_cast<orm::GlShaderProgram_c*>(s.info->shaderProgram.Get())->Realize(false);
    for (auto _ : state) {
        ctx->BeginFrame();
        ctx->SetFrameBuffer(nullptr);
        // The vertices are rebuilt every iteration so filling them is timed, as the manager writes
        // its quads every frame.
        for (int i = 0; i < kSprites; ++i) {
            for (int c = 0; c < 4; ++c) {
                plexa2d::SpriteVertex& v = vertices[size_t(i) * 4 + size_t(c)];
                v.position[0] = f32(i % 40) * 8.0f;
                // For i below 1200, i / 40 is at most 29: the same rows as the manager's grid.
                v.position[1] = f32(i / 40) * 6.0f;
                v.position[2] = 0.0f;
                v.position[3] = 0.0f;
                for (float& f : v.colour) f = 1.0f;
                v.sizePivot[0] = v.sizePivot[1] = 2.0f;
                v.sizePivot[2] = v.sizePivot[3] = 0.0f;
                // Corners 0..3 get uvCorner (0,1,-1,1), (1,1,1,1), (1,0,1,-1) and (0,0,-1,-1).
                v.uvCorner[0] = f32(c == 1 || c == 2);
                v.uvCorner[1] = f32(c < 2);
                v.uvCorner[2] = c == 1 || c == 2 ? 1.0f : -1.0f;
                v.uvCorner[3] = c < 2 ? 1.0f : -1.0f;
            }
        }
        glBindProgramPipeline(pipeline);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[2]);
        s.texture->Bind(0);
        glBindVertexArray(vao);
        // One update of all 4800 vertices, 384,000 bytes, then one draw of 7200 indices.
        glNamedBufferSubData(buffers[0], 0, GLsizeiptr(vertices.size() * sizeof vertices[0]), vertices.data());
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        glBindVertexArray(0);
        glBindProgramPipeline(0);
        ctx->EndFrame();
        glFinish();
    }
    // Deleted while Setup's device still exists.
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(3, buffers);
}

}  // namespace

BENCHMARK(BM_SpriteManagerFrame)->Arg(kSprites)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SpriteManagerRelease)->Arg(kSprites)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    // Overwrite is 0, so a video driver already set in the environment is kept.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
