// A 1920x1080 screenshot: capture through the screen curve plus read-back and
// JPEG encoding at quality 75, against ImageMagick's convert encoding the same
// RGB picture (a PPM file) at quality 75. Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/Kiln/cpp/effects/screen_shot.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/varrow_display/offscreen.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Holds a device, a 1920x1080 source cleared once to a fixed colour, and the screenshot object
// that the timed loop reuses.
struct Setup {
    orm::GfxDevice_c* device = nullptr;
    common::StrongHandle<plexa2d::GmOffscreen> source;
    common::StrongHandle<kiln::ScreenShot> shot;
    bool Make() {
        // Set here because this file uses BENCHMARK_MAIN. The flag 0 keeps any value already set.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        orm::GlSurface_i* gl = orm::CreateOffscreenGlSurface(64, 64);
        // Either a missing surface or a failed chdir returns false before a device exists, so the
        // destructor then skips EndFrame and shutdown.
        if (!gl || chdir(BENCH_SOURCE_DIR "/game") != 0) return false;
        orm::GfxDeviceDesc_s desc;
        // An interval of 0 turns off waiting for vertical sync.
        desc.display.vsyncInterval = 0;
        device = orm::GlDevice_c::Create(desc, gl);
        if (!device) return false;
        tyx::GlWrap* wrap = tyx::CreateThreadGlWrap();
        tyx::StartRenderLayer(*wrap);
        // Paired with EndFrame in the destructor; captures happen inside this one open frame.
        device->GetImmediateContext()->BeginFrame();
        source = new plexa2d::GmOffscreen(kWidth, kHeight, 0, false, nullptr, false, true, false, false);
        source->Begin(false);
        wrap->SetClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        wrap->Clear(1);
        source->End();
        shot = new kiln::ScreenShot(kWidth, kHeight, 0.2f, 64);
        return true;
    }
    // shot and source are released first, while the device and render layer still exist. Then the
    // frame ends, the render layer shuts down, the wrap is released and the device is deleted.
    ~Setup() {
        shot = nullptr;
        source = nullptr;
        if (device) {
            device->GetImmediateContext()->EndFrame();
            tyx::ShutdownRenderLayer();
        }
        tyx::ReleaseThreadGlWrap();
        delete device;
    }
};

void BM_ScreenShotCaptureAndEncode(benchmark::State& state) {
    Setup s;
    if (!s.Make()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        s.shot->Capture(s.source.Get());
        // Holds the last encoded size, which is reported as jpeg_bytes after the loop.
        bytes = s.shot->Encode().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["jpeg_bytes"] = double(bytes);
}
BENCHMARK(BM_ScreenShotCaptureAndEncode)->Unit(benchmark::kMillisecond);

void BM_ConvertEncode(benchmark::State& state) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) {
        state.SkipWithError("ImageMagick convert is not installed");
        return;
    }
    // The process id keeps concurrent runs from sharing files.
    const std::string dir = "/tmp/bench_screenshot_" + std::to_string(getpid());
    std::system(("mkdir -p " + dir).c_str());
    const std::string ppm = dir + "/in.ppm", jpg = dir + "/out.jpg";
    std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
    // The clear colour (0.25, 0.5, 0.75) times 255 gives 63.75, 127.5 and 191.25, rounded to 64,
    // 128 and 191.
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 64, rgb[i + 1] = 128, rgb[i + 2] = 191;
    if (FILE* f = std::fopen(ppm.c_str(), "wb")) {
        // Binary P6 header, then 1920*1080*3 = 6,220,800 raw RGB bytes.
        std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
    }
    const std::string command = "convert " + ppm + " -quality 75 " + jpg;
    // Each iteration starts a shell and a convert process, so process start-up is part of the
    // time.
    for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
    std::system(("rm -rf " + dir).c_str());
}
BENCHMARK(BM_ConvertEncode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
