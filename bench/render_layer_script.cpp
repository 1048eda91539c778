// Scripts drawing through the render layer (run with SDL_VIDEODRIVER=offscreen
// for llvmpipe; needs ImageMagick's convert and djpeg):
// - loading a 2048x2048 "_alpha.jpg"/"_color.jpg" pair into one texture by the
//   file-name rules (NewTexture's loader: both decoded, combined, uploaded)
//   against djpeg decoding both files;
// - 10,000 DrawTexturedQuadTexture calls from a script in one frame against the
//   same quads drawn natively through the default programs and DrawArrays.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/main/game_frame.h"
#include "engine/file/mount_manager.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_misc/texture_bind.h"
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"
#include "script/gmCall.h"
#include "script/gmThread.h"

namespace {

// Quads per frame in both the script and the native benchmark.
constexpr int kQuads = 10000;

// A folder of the game's programs (linked) and the picture pair.
std::string Folder() {
    // Cached: the first call builds the folder and later calls return the same path. If a picture
    // fails, the path is cleared, so callers see empty and skip.
    static std::string folder;
    if (!folder.empty()) return folder;
    // Named by process id under the system temp directory.
    folder = (std::filesystem::temp_directory_path() / ("bench_script_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder + "/data-win32");
    // Linked rather than copied, so the game's programs are read in place.
    std::filesystem::create_directory_symlink(BENCH_SOURCE_DIR "/game/data-win32/lib", folder + "/data-win32/lib");
    // Both pictures are 2048x2048, which BM_LoadJpegPairTexture checks against the loaded width.
    const std::string convert = "convert -size 2048x2048 plasma:red-blue -seed 1 -quality 90 ";
    if (std::system((convert + folder + "/data-win32/pair_color.jpg").c_str()) != 0 ||
        std::system(("convert -size 2048x2048 gradient:white-black -quality 90 " + folder +
                     "/data-win32/pair_alpha.jpg").c_str()) != 0)
        folder.clear();
    return folder;
}

struct Setup {
    orm::GfxDevice_c* device = nullptr;
    orm::GlSurface_i* surface = nullptr;
    // Returns false without a folder, surface or device, and the callers skip the benchmark on
    // false.
    bool Make() {
        const std::string folder = Folder();
        if (folder.empty() || chdir(folder.c_str()) != 0) return false;
        surface = orm::CreateOffscreenGlSurface(1920, 1080);
        if (!surface) return false;
        orm::GfxDeviceDesc_s desc;
        desc.display.vsyncInterval = 0;
        device = orm::GlDevice_c::Create(desc, surface);
        if (!device) return false;
        // Mounts are created only if none exist, so later Setups reuse them.
        if (!orm::GetMountManager()) orm::CreateMounts();
        tyx::StartRenderLayer(*tyx::CreateThreadGlWrap());
        return true;
    }
    // The wrap is made only after the device in Make, so both are released only when a device was
    // made.
    ~Setup() {
        if (device) {
            tyx::ReleaseThreadGlWrap();
            delete device;
        }
    }
};

void BM_LoadJpegPairTexture(benchmark::State& state) {
    Setup s;
    if (!s.Make()) {
        state.SkipWithError("no OpenGL device or no pictures");
        return;
    }
    for (auto _ : state) {
        // Loaded anew each iteration, and the handle drops at the end of the iteration. A wrong
        // width stops the run with an error instead of timing a failed load.
        tyx::TextureHandle t = tyx::LoadTexture2D(nullptr, "pair", false, 0.0f, false);
        if (!t || t->GetWidth() != 2048) {
            state.SkipWithError("the pair did not load");
            break;
        }
        // Waits for the upload, so the time covers the GPU side too.
        glFinish();
    }
}

void BM_DjpegPair(benchmark::State& state) {
    const std::string folder = Folder();
    if (folder.empty() || std::system("command -v djpeg > /dev/null") != 0) {
        state.SkipWithError("no pictures or no djpeg");
        return;
    }
    // Both outputs are discarded. The && skips the second decode when the first fails, and the
    // loop then stops with an error.
    const std::string cmd = "djpeg " + folder + "/data-win32/pair_alpha.jpg > /dev/null && djpeg " + folder +
                            "/data-win32/pair_color.jpg > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("djpeg failed");
            break;
        }
}

// The quad both draw: a 40x30 rectangle of the 1920x1080 space, white corners.
const char* kScript = R"(
global DrawQuads = function(t, n) {
    local p0 = vector3(100, 100, 0);
    local p1 = vector3(140, 100, 0);
    local p2 = vector3(140, 130, 0);
    local p3 = vector3(100, 130, 0);
    local c = vector4(1, 1, 1, 1);
    local t0 = vector3(0, 0, 0);
    local t1 = vector3(1, 0, 0);
    local t2 = vector3(1, 1, 0);
    local t3 = vector3(0, 1, 0);
    local i = 0;
    while (i < n) {
        K.DrawTexturedQuadTexture(t, p0, p1, p2, p3, c, c, c, c, t0, t1, t2, t3);
        i += 1;
    }
};
global texture = K.NewTexture(null, "pair");
)";

void BM_ScriptTexturedQuads(benchmark::State& state) {
    Setup s;
    if (!s.Make()) {
        state.SkipWithError("no OpenGL device or no pictures");
        return;
    }
    gmMachine machine;
    RegisterStandardScriptLibraries(&machine);
    RegisterTextureScriptLib(&machine);
    // A non-zero result means the source failed; the machine's log is printed before skipping.
    if (machine.RunSource(kScript, nullptr, false, "bench") != 0) {
        machine.GetLog().PrintAllAndClear(stderr);
        state.SkipWithError("the script did not compile");
        return;
    }
    RunScriptFrame(&machine, 16);
    // The script set-up may have made another context current.
    s.surface->MakeCurrent();
    // Looked up once and passed to every DrawQuads call.
    const gmVariable texture = machine.GetGlobals()->GetByName(&machine, "texture");
    orm::GfxContext_c* ctx = s.device->GetImmediateContext();
    tyx::GlWrap& wrap = *tyx::GetGlWrap();
    for (auto _ : state) {
        ctx->BeginFrame();
        ctx->SetFrameBuffer(nullptr);
        // Maps a 1920x1080 pixel space onto the surface, so the quad's pixel corners land the same
        // in both benchmarks.
        SetVirtualDrawingSpace(wrap, 1920, 1080);
        gmCall call;
        // If DrawQuads is not found, the iteration times an empty frame.
        if (call.BeginGlobalFunction(&machine, "DrawQuads")) {
            call.AddParam(texture);
            call.AddParamInt(kQuads);
            call.End();
        }
        ctx->EndFrame();
        glFinish();
    }
}

void BM_NativeTexturedQuads(benchmark::State& state) {
    Setup s;
    if (!s.Make()) {
        state.SkipWithError("no OpenGL device or no pictures");
        return;
    }
    tyx::TextureHandle texture = tyx::LoadTexture2D(nullptr, "pair", false, 0.0f, false);
    orm::GfxContext_c* ctx = s.device->GetImmediateContext();
    tyx::GlWrap& wrap = *tyx::GetGlWrap();
    tyx::DefaultShaderSet* set = wrap.GetDefaultShaderSet();
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(35);
    // Corners match the script's p0 to p3. The ninth and tenth values of each row follow t0 to t3:
    // (0,0), (1,0), (1,1), (0,1).
    const f32 quad[4][12] = {{100, 100, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0},
                             {140, 100, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0},
                             {140, 130, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0},
                             {100, 130, 0, 1, 1, 1, 1, 1, 0, 1, 0, 0}};
    for (auto _ : state) {
        ctx->BeginFrame();
        ctx->SetFrameBuffer(nullptr);
        SetVirtualDrawingSpace(wrap, 1920, 1080);
        // State is set again for every quad, as each script call sets it.
        for (int i = 0; i < kQuads; ++i) {
            wrap.SetColor(1, 1, 1, 1);
            wrap.BlendFunc(4, 5);
            wrap.Enable(tyx::kCapBlend);
            // The texture goes onto the fragment program before Begin. Begin and End bracket each
            // single draw.
            set->GetTexturedFragment()->Arg<0>().SetTexture(texture.Get());
            set->Begin();
            spec->DrawArrays(wrap, 6, 4, quad);
            set->End();
        }
        ctx->EndFrame();
        glFinish();
    }
}

}  // namespace

BENCHMARK(BM_LoadJpegPairTexture)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Real time is used because djpeg runs in child processes, whose CPU time this process does not
// count.
BENCHMARK(BM_DjpegPair)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ScriptTexturedQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NativeTexturedQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code error;
    // Folder() returns the cached path, or builds it if no benchmark ran. Removal errors go into
    // error and are ignored.
    if (!Folder().empty()) std::filesystem::remove_all(Folder(), error);
    return 0;
}
