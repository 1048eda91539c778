// Image files: our TGA and bitmap readers against `convert FILE null:`, and
// stb_image's JPEG decoding against `djpeg`, on a 2048x2048 picture made by
// ImageMagick and cjpeg once. The tools run as processes, as a user would run
// them; our loads run in process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/varrow_misc/image.h"

namespace {

const std::string& Dir() {
    static const std::string dir = [] {
        const std::string d = "/tmp/orm_bench_images_" + std::to_string(getpid());
        const std::string make = "mkdir -p " + d + " && cd " + d +
                                 " && convert -seed 1 -size 2048x2048 plasma: -alpha set source.png"
                                 " && convert source.png -type TrueColorAlpha pic.tga"
                                 " && convert source.png -type TrueColor BMP3:pic.bmp"
                                 " && convert source.png -alpha off pic.ppm && cjpeg -quality 90 pic.ppm > pic.jpg";
        if (std::system(make.c_str()) != 0) return std::string();
        std::atexit([] { std::system(("rm -rf " + Dir()).c_str()); });
        return d;
    }();
    return dir;
}

void BM_OurLoad(benchmark::State& state, const char* file) {
    if (Dir().empty()) {
        state.SkipWithError("ImageMagick or cjpeg missing");
        return;
    }
    const std::string path = "/raw/" + Dir() + "/" + file;
    for (auto _ : state) {
        Image image;
        if (image.LoadFromFile(path.c_str()) != Image::kLoaded) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.GetPixels());
    }
}

void BM_Tool(benchmark::State& state, const char* command) {
    if (Dir().empty()) {
        state.SkipWithError("ImageMagick or cjpeg missing");
        return;
    }
    const std::string cmd = "cd " + Dir() + " && " + command;
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("tool failed");
}

BENCHMARK_CAPTURE(BM_OurLoad, tga, "pic.tga")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tool, convert_tga, "convert pic.tga null:")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurLoad, bmp, "pic.bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tool, convert_bmp, "convert pic.bmp null:")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurLoad, jpeg, "pic.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tool, djpeg, "djpeg -outfile /dev/null pic.jpg")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
