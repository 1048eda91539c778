// CPU time of client-side draws through the render layer (10,000 draws of 4
// vertices of format 20: GlWrap state, the spec's dynamic buffer, the device's
// buffer update and draw) against raw GL doing the same buffer update and
// glDrawArrays per draw. Run with SDL_VIDEODRIVER=offscreen for llvmpipe.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>

#include "bench/offscreen_device.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/gfx/gl/gl_shader.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/vertex_array_spec.h"

namespace {

// Draws per timed iteration. Both benchmarks issue this many four-vertex draws inside one frame,
// so the cost of one draw is the iteration time divided by 10,000.
constexpr int kDraws = 10000;

const char* kVertexSource = R"(
struct VsOut { float4 pos : SV_Position; float4 colour : COLOR0; };
VsOut main(float4 pos : POSITION, float4 colour : COLOR0) {
    VsOut o;
    o.pos = pos;
    o.colour = colour;
    return o;
}
)";

const char* kPixelSource = R"(
float4 main(float4 pos : SV_Position, float4 colour : COLOR0) : SV_Target { return colour; }
)";

// Three floats at offset 0 and four bytes at offset 12 give a 16-byte vertex, so kQuad is 64
// bytes. The raw benchmark's attribute offsets and stride depend on this layout.
struct V20 {
    float pos[3];
    unsigned char col[4];
};
// Strip order (-0.1,-0.1), (0.1,-0.1), (-0.1,0.1), (0.1,0.1) makes two triangles covering a
// 0.2-wide square at the centre.
const V20 kQuad[4] = {{{-0.1f, -0.1f, 0}, {255, 0, 0, 255}},
                      {{0.1f, -0.1f, 0}, {0, 255, 0, 255}},
                      {{-0.1f, 0.1f, 0}, {0, 0, 255, 255}},
                      {{0.1f, 0.1f, 0}, {255, 255, 255, 255}}};

struct Setup {
    orm::GfxDevice_c* device = nullptr;
    orm::GfxRef<orm::ShaderProgram_c> program;
    // Returns false when the device, either shader compile or the program fails, and the callers
    // skip the benchmark on false. The two shaders differ only in the constructor flag passed to
    // GlShader_c.
    bool Make() {
        device = CreateOffscreenBenchDevice(320, 180);
        if (!device) return false;
        auto vs = orm::GfxRef<orm::Shader_c>::Adopt(new orm::GlShader_c(true));
        auto ps = orm::GfxRef<orm::Shader_c>::Adopt(new orm::GlShader_c(false));
        if (!vs->CompileSource(kVertexSource, static_cast<u32>(std::strlen(kVertexSource))) ||
            !ps->CompileSource(kPixelSource, static_cast<u32>(std::strlen(kPixelSource))))
            return false;
        program = device->GetShaderProgram(vs.Get(), ps.Get());
        return program != nullptr;
    }
    // Runs after a failed Make too, when device may still be null. The program is dropped before
    // the device is deleted.
    ~Setup() {
        program = nullptr;
        delete device;
    }
};

void BM_RenderLayerClientDraws(benchmark::State& state) {
    Setup s;
    if (!s.Make()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    // Created after the device exists. It is released at the end of the function, before Setup's
    // destructor deletes the device.
    tyx::GlWrap& wrap = *tyx::CreateThreadGlWrap();
    tyx::StartRenderLayer(wrap);
    orm::GfxContext_c* ctx = s.device->GetImmediateContext();
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(20);
    // Each iteration is one frame: program bound, kDraws draws of kQuad, program unbound, frame
    // ended. glFinish makes the time include the work the frame queued.
    for (auto _ : state) {
        ctx->BeginFrame();
        ctx->SetFrameBuffer(nullptr);
        ctx->SetShaderProgram(s.program.Get());
        for (int i = 0; i < kDraws; ++i) spec->DrawArrays(wrap, orm::kPrimTriangleStrip, 4, kQuad);
        ctx->SetShaderProgram(nullptr);
        ctx->EndFrame();
        glFinish();
    }
    // The spec goes before the wrap. Both go before the closing brace runs s's destructor.
    spec.Release();
    tyx::ReleaseThreadGlWrap();
}

void BM_RawGlDraws(benchmark::State& state) {
    Setup s;
    if (!s.Make()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    orm::GfxContext_c* ctx = s.device->GetImmediateContext();
    // The early return above leaves no GL objects to delete. The vertex array mirrors V20:
    // attribute 0 is three floats at 0, attribute 3 is four normalised bytes at 12, both on
    // binding 0 with stride 16.
    GLuint buffer = 0, vao = 0;
    glCreateBuffers(1, &buffer);
    // Immutable 64-byte storage needs GL_DYNAMIC_STORAGE_BIT, or the glNamedBufferSubData in the
    // loop is refused.
    glNamedBufferStorage(buffer, sizeof kQuad, nullptr, GL_DYNAMIC_STORAGE_BIT);
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, buffer, 0, sizeof(V20));
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);
    glEnableVertexArrayAttrib(vao, 3);
    glVertexArrayAttribFormat(vao, 3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12);
    glVertexArrayAttribBinding(vao, 3, 0);
    for (auto _ : state) {
        ctx->BeginFrame();
        ctx->SetFrameBuffer(nullptr);
        // The same program, bound by hand.
        glBindProgramPipeline(static_cast<orm::GlShaderProgram_c*>(s.program.Get())->Realize(false));
        glBindVertexArray(vao);
        for (int i = 0; i < kDraws; ++i) {
            // The 64 bytes are re-uploaded before every draw, so this side also pays one buffer
            // update per draw.
            glNamedBufferSubData(buffer, 0, sizeof kQuad, kQuad);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glBindVertexArray(0);
        glBindProgramPipeline(0);
        ctx->EndFrame();
        glFinish();
    }
    // Deleted while the context still lives; s's destructor deletes the device afterwards.
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &buffer);
}

}  // namespace

BENCHMARK(BM_RenderLayerClientDraws)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawGlDraws)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    // The overwrite flag 0 keeps a value already in the environment. It must be set before the
    // benchmarks run, because they create the device.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
