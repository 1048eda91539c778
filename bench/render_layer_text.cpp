// Frames on screen through the render layer against raw GL doing the same work
// (run with SDL_VIDEODRIVER=offscreen for llvmpipe; from any folder: the game's
// folder of the source tree holds the programs and the debug font):
// - glyph quads: 2000 glyphs of the debug font laid out by DrawText and drawn by
//   the 2D batch's submission, against raw GL uploading the same quads into one
//   buffer and drawing them as indexed triangles with the same program and page;
// - a letterboxed frame (the frame's target cleared, an opaque quad drawn over
//   it, the blit with bars, the swap) at 1920x1200 and 2560x1080, against raw
//   GL doing the same passes with the same programs (the quad's constant block
//   holds the identity and white, as the render layer's does).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/offscreen_device.h"
#include "engine/core/resource.h"
#include "engine/file/mount_manager.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/gfx/gl/gl_objects.h"
#include "engine/gfx/gl/gl_shader.h"
#include "engine/gfx/gl/gl_texture.h"
#include "engine/render2d/font.h"
#include "engine/render2d/graphics_2d.h"
#include "engine/render2d/material.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/cg_shader.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/shared_drawing.h"
#include "lib/tyx/window.h"

namespace {

constexpr int kGlyphLines = 20, kGlyphsPerLine = 100;

struct Setup {
    orm::GfxDevice_c* device = nullptr;
    bool Make(int w, int h) {
        if (chdir(BENCH_SOURCE_DIR "/game") != 0) return false;
        device = CreateOffscreenBenchDevice(w, h);
        if (!device) return false;
        if (!orm::GetMountManager()) orm::CreateMounts();
        tyx::StartRenderLayer(*tyx::CreateThreadGlWrap());
        tyx::Window::Get().Init();
        return tyx::Window::Get().GetDebugFont() != nullptr;
    }
    ~Setup() {
        if (device) {
            // The window's programs, targets and font belong to this device:
            // released, and the font (with its page) freed from the resource
            // system's unused list, so that the next device loads its own.
            tyx::Window::Get().ReleaseResources();
            if (orm::ResourceSystem_c* resources = orm::GetResourceSystem())
                for (int pass = 0; pass < 3; ++pass) resources->Update(0.0f);
            tyx::ReleaseThreadGlWrap();
            delete device;
        }
    }
};

std::string GlyphText() {
    std::string text;
    for (int line = 0; line < kGlyphLines; ++line) {
        for (int i = 0; i < kGlyphsPerLine; ++i) text += char('!' + (line * 7 + i) % 90);
        text += '\n';
    }
    return text;
}

void BM_RenderLayerGlyphQuads(benchmark::State& state) {
    Setup s;
    if (!s.Make(1920, 1080)) {
        state.SkipWithError("no OpenGL device or no debug font");
        return;
    }
    orm::GfxContext_c* ctx = s.device->GetImmediateContext();
    orm::FontSystem_c* fonts = orm::GetFontSystem();
    orm::Graphics2DSystem_c* g2d = orm::GetGraphics2DSystem();
    const orm::Font_c* font = tyx::Window::Get().GetDebugFont();
    const std::string text = GlyphText();
    for (auto _ : state) {
        ctx->BeginFrame();
        ctx->SetFrameBuffer(nullptr);
        fonts->DrawText(0, 0, 1.0f, 0xFFFFFFFFu, font, 0, text.c_str());
        g2d->Submit(ctx);
        ctx->EndFrame();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kGlyphLines * kGlyphsPerLine);
}

void BM_RawGlGlyphQuads(benchmark::State& state) {
    Setup s;
    if (!s.Make(1920, 1080)) {
        state.SkipWithError("no OpenGL device or no debug font");
        return;
    }
    orm::GfxContext_c* ctx = s.device->GetImmediateContext();
    orm::Graphics2DSystem_c* g2d = orm::GetGraphics2DSystem();
    const orm::Font_c* font = tyx::Window::Get().GetDebugFont();
    // The quads DrawText makes, taken from the batch once.
    orm::GetFontSystem()->DrawText(0, 0, 1.0f, 0xFFFFFFFFu, font, 0, GlyphText().c_str());
    const orm::QuadBatch_s& batch = g2d->GetBatch();
    const std::vector<orm::QuadBatch_s::Vertex> vertices(batch.vertices, batch.vertices + batch.verticesUsed);
    g2d->Reset();
    const GLsizei quads = GLsizei(vertices.size() / 4);
    std::vector<u16> indices;
    for (GLsizei q = 0; q < quads; ++q)
        for (u16 k : {0, 1, 2, 2, 1, 3}) indices.push_back(u16(q * 4 + k));
    orm::GfxRef<orm::ShaderProgram_c> program = s.device->LoadShaderProgram("Shaders/vs_2D", "Shaders/ps_2D");
    orm::Texture_c* page = font->GetMaterial() ? font->GetMaterial()->GetTexture(0) : nullptr;
    if (!program || !page) {
        state.SkipWithError("no 2D program or font page");
        return;
    }
    GLuint buffer = 0, index = 0, vao = 0, sampler = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, GLsizeiptr(vertices.size() * sizeof vertices[0]), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glCreateBuffers(1, &index);
    glNamedBufferStorage(index, GLsizeiptr(indices.size() * 2), indices.data(), 0);
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, buffer, 0, sizeof vertices[0]);
    glVertexArrayElementBuffer(vao, index);
    const struct {
        u32 location;
        GLint count;
        GLenum type;
        GLboolean normalised;
        GLuint offset;
    } attributes[3] = {{orm::GlAttributeLocation(orm::kSemanticPosition, 0), 3, GL_FLOAT, GL_FALSE, 0},
                       {orm::GlAttributeLocation(orm::kSemanticTexcoord, 0), 2, GL_FLOAT, GL_FALSE, 12},
                       {orm::GlAttributeLocation(orm::kSemanticColour, 0), 4, GL_UNSIGNED_BYTE, GL_TRUE, 20}};
    for (const auto& a : attributes) {
        glEnableVertexArrayAttrib(vao, a.location);
        glVertexArrayAttribFormat(vao, a.location, a.count, a.type, a.normalised, a.offset);
        glVertexArrayAttribBinding(vao, a.location, 0);
    }
    glCreateSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLuint pipeline = static_cast<orm::GlShaderProgram_c*>(program.Get())->Realize(false);
    const GLuint texture = static_cast<orm::GlTexture_c*>(page)->Realize();
    for (auto _ : state) {
        ctx->BeginFrame();
        ctx->SetFrameBuffer(nullptr);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindProgramPipeline(pipeline);
        glBindTextureUnit(0, texture);
        glBindSampler(0, sampler);
        glBindVertexArray(vao);
        glNamedBufferSubData(buffer, 0, GLsizeiptr(vertices.size() * sizeof vertices[0]), vertices.data());
        glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, nullptr);
        glBindVertexArray(0);
        glBindProgramPipeline(0);
        glDisable(GL_BLEND);
        ctx->EndFrame();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * quads);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &buffer);
    glDeleteBuffers(1, &index);
    glDeleteSamplers(1, &sampler);
}

// An opaque quad through the untextured default programs into the frame's
// target, then the present: the letterboxed blit with its bars and the swap.
void BM_RenderLayerLetterboxedFrame(benchmark::State& state) {
    Setup s;
    if (!s.Make(int(state.range(0)), int(state.range(1)))) {
        state.SkipWithError("no OpenGL device or no debug font");
        return;
    }
    orm::GfxContext_c* ctx = s.device->GetImmediateContext();
    tyx::GlWrap& wrap = *tyx::GetGlWrap();
    tyx::Window& window = tyx::Window::Get();
    tyx::DefaultShaderSet* set = wrap.GetDefaultShaderSet();
    for (auto _ : state) {
        ctx->BeginFrame();
        wrap.ResetForFrame();
        window.BindBackBuffer();
        wrap.SetClearColor(0, 0, 0, 1);
        wrap.Clear(orm::kClearColour);
        wrap.Disable(tyx::kCapTexture2D);
        wrap.Disable(tyx::kCapBlend);
        set->Begin();
        tyx::DrawUnitQuad();
        set->End();
        window.Present();
        glFinish();
    }
}

// The same passes by hand: a clear and a quad into a frame buffer object of the
// content's size (scissored to it), the back buffer cleared for the bars, the
// content drawn into its rectangle with the blit programs, the swap. Culling
// is off: the quad's strip winds the other way from the render layer's.
void BM_RawGlLetterboxedFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Setup s;
    if (!s.Make(w, h)) {
        state.SkipWithError("no OpenGL device or no debug font");
        return;
    }
    orm::GfxContext_c* ctx = s.device->GetImmediateContext();
    const tyx::Window::Rect content = tyx::Window::Get().GetContent();
    tyx::DefaultShaderSet* set = tyx::GetGlWrap()->GetDefaultShaderSet();
    const GLuint quadPipeline = static_cast<orm::GlShaderProgram_c*>(set->GetUntexturedProgram())->Realize(false);
    orm::GfxRef<orm::ShaderProgram_c> blit =
        tyx::LoadCgProgram("lib/varrow_misc/cg/blit.vpo", "lib/varrow_misc/cg/blit.fpo");
    if (!blit) {
        state.SkipWithError("no blit programs");
        return;
    }
    const GLuint blitPipeline = static_cast<orm::GlShaderProgram_c*>(blit.Get())->Realize(false);
    // The untextured programs' constant block: the model-view-projection
    // matrix (identity) and the colour (white).
    const f32 constants[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    GLuint colour = 0, fbo = 0, vao = 0, buffer = 0, block = 0;
    glCreateBuffers(1, &block);
    glNamedBufferStorage(block, sizeof constants, constants, 0);
    glCreateTextures(GL_TEXTURE_2D, 1, &colour);
    glTextureStorage2D(colour, 1, GL_RGBA8, content.width, content.height);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour, 0);
    const f32 quad[4][8] = {{-1, -1, 0, 1, 0, 1, 0, 0}, {1, -1, 0, 1, 1, 1, 0, 0}, {-1, 1, 0, 1, 0, 0, 0, 0},
                            {1, 1, 0, 1, 1, 0, 0, 0}};
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, sizeof quad, quad, 0);
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, buffer, 0, 32);
    const u32 position = orm::GlAttributeLocation(orm::kSemanticPosition, 0);
    const u32 uv = orm::GlAttributeLocation(orm::kSemanticTexcoord, 0);
    glEnableVertexArrayAttrib(vao, position);
    glVertexArrayAttribFormat(vao, position, 4, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, position, 0);
    glEnableVertexArrayAttrib(vao, uv);
    glVertexArrayAttribFormat(vao, uv, 4, GL_FLOAT, GL_FALSE, 16);
    glVertexArrayAttribBinding(vao, uv, 0);
    const f32 black[4] = {0, 0, 0, 1};
    for (auto _ : state) {
        ctx->BeginFrame();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, content.width, content.height);
        glClearBufferfv(GL_COLOR, 0, black);
        glDisable(GL_CULL_FACE);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, content.width, content.height);
        glBindVertexArray(vao);
        glBindProgramPipeline(quadPipeline);
        glBindBufferBase(GL_UNIFORM_BUFFER, orm::kGlVertexBlockBase, block);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, w, h);
        glClearBufferfv(GL_COLOR, 0, black);
        glViewport(content.x, h - content.y - content.height, content.width, content.height);
        glBindProgramPipeline(blitPipeline);
        glBindTextureUnit(0, colour);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        glBindProgramPipeline(0);
        ctx->EndFrame();
        glFinish();
    }
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &buffer);
    glDeleteBuffers(1, &block);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
}

}  // namespace

BENCHMARK(BM_RenderLayerGlyphQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawGlGlyphQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RenderLayerLetterboxedFrame)->Args({1920, 1200})->Args({2560, 1080})->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawGlLetterboxedFrame)->Args({1920, 1200})->Args({2560, 1080})->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
