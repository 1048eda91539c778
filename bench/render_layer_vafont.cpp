// CPU time of one frame of drawn text: 2,000 glyphs of a text that changes
// every frame (20 lines of 100 characters, one digit counting the frame), laid
// out again by the text and written as glyph quads into the shared quad
// buffer, uploaded and drawn through a sprite manager, with the game's text
// font and programs. Run with SDL_VIDEODRIVER=offscreen for llvmpipe (xvfb-run
// serves as well). bench/render_layer_vafont_love/ is the same frame in LOVE
// (`xvfb-run love bench/render_layer_vafont_love`), which prints its mean
// frame time.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/offscreen_device.h"
#include "engine/core/matrix.h"
#include "engine/file/mount_manager.h"
#include "engine/framework/app_services.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/varrow_display/sprite_mng.h"
#include "lib/varrow_display/va_font.h"

namespace {

constexpr int kLines = 20, kColumns = 100, kGlyphs = kLines * kColumns;

std::u16string FrameText(int frame) {
    std::u16string text;
    for (int line = 0; line < kLines; ++line) {
        for (int c = 0; c < kColumns; ++c) text += char16_t('!' + (line * 7 + c + (c == 0 ? frame : 0)) % 90);
        if (line + 1 < kLines) text += u'\n';
    }
    return text;
}

void BM_VaFontFrame(benchmark::State& state) {
    if (chdir(BENCH_SOURCE_DIR "/game") != 0) {
        state.SkipWithError("no game folder");
        return;
    }
    orm::GfxDevice_c* device = CreateOffscreenBenchDevice(1280, 720);
    if (!device) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    if (!orm::GetMountManager()) orm::CreateMounts();
    tyx::StartRenderLayer(*tyx::CreateThreadGlWrap());
    plexa2d::SpriteMng::InitSharedBuffers(kGlyphs, nullptr);
    {
        common::StrongHandle<cg_internal::VertexProgram> vertex(new cg_internal::VertexProgram(nullptr));
        vertex->Load("lib/varrow_display/cg/text.vpo");
        common::StrongHandle<cg_internal::FragmentProgram> fragment(new cg_internal::FragmentProgram(nullptr));
        fragment->Load("lib/varrow_display/cg/text.fpo");
        std::string error;
        common::StrongHandle<plexa2d::FontInfo> font(plexa2d::FontInfo::Create("Fonts/DejaVuSans_12", error));
        if (!font) {
            state.SkipWithError(error.c_str());
        } else {
            font->SetVertexShader(vertex.Get());
            font->SetFragmentShader(fragment.Get());
            font->blendMode = 1;
            font->SetShaderUpdateType(0);
            common::StrongHandle<plexa2d::SpriteMng> mng(new plexa2d::SpriteMng());
            common::StrongHandle<plexa2d::VaFont> text(new plexa2d::VaFont(font.Get(), mng.Get()));
            text->SetGroup(1);
            text->position[0] = 10.0f;
            text->position[1] = 710.0f;
            tyx::GlWrap& wrap = *tyx::GetGlWrap();
            orm::GfxContext_c* ctx = device->GetImmediateContext();
            plexa2d::SpriteMng::SetCurrentPass(0);
            // The texts of the frames, made before the clock runs.
            std::u16string texts[10];
            for (int i = 0; i < 10; ++i) texts[i] = FrameText(i);
            int frame = 0;
            for (auto _ : state) {
                framework::IncrementFrameCounter();
                ctx->BeginFrame();
                ctx->SetFrameBuffer(nullptr);
                math::matrix ortho;
                MakeOrthoMatrix(ortho.m, 0.0f, 1280.0f, 0.0f, 720.0f, -9999.0f, 9999.0f);
                wrap.SelectProjection();
                wrap.LoadMatrix(ortho);
                wrap.SelectModelview();
                text->SetStr(texts[frame++ % 10]);
                mng->Draw();
                ctx->EndFrame();
                glFinish();
            }
            if (plexa2d::GetSharedQuadBuffer()->drawnThisFrame != kGlyphs)
                state.SkipWithError("not every glyph was drawn");
            text = nullptr;
            mng = nullptr;
        }
    }
    plexa2d::SpriteMng::ReleaseSharedBuffers();
    tyx::ReleaseThreadGlWrap();
    delete device;
}

}  // namespace

BENCHMARK(BM_VaFontFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
