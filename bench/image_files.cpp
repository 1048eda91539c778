// Image files: our TGA and bitmap readers against `convert FILE null:`, and
// stb_image's JPEG and PNG decoding against `djpeg` and `convert`, on a
// 2048x2048 picture made by ImageMagick and cjpeg once. The tools run as
// processes, as a user would run them; our loads run in process.
//
// Hostile pictures first (so that the peak resident size they report is not
// an earlier decode's): a JPEG and a PNG whose headers claim more than their
// data can fill, a header-only DDS claiming 8192x8192 with mips and a 1 MB
// gzip twin that expands to 1 GiB of zeros; each reports its time and the
// growth of the peak resident size ("peak_growth_mb").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/gfx/dds_reader.h"
#include "lib/varrow_misc/file_buffer.h"
#include "lib/varrow_misc/image.h"

namespace {

const std::string& Dir() {
    static const std::string dir = [] {
        const std::string d = "/tmp/orm_bench_images_" + std::to_string(getpid());
        const std::string make = "mkdir -p " + d + " && cd " + d +
                                 " && convert -seed 1 -size 2048x2048 plasma: -alpha set source.png"
                                 " && convert source.png -type TrueColorAlpha pic.tga"
                                 " && convert source.png -type TrueColor BMP3:pic.bmp"
                                 " && convert source.png -alpha off pic.ppm && cjpeg -quality 90 pic.ppm > pic.jpg"
                                 " && convert source.png -depth 8 PNG32:pic.png"
                                 // The hostile pictures.
                                 " && convert -size 37x23 plasma: small.ppm && cjpeg small.ppm > small.jpg"
                                 " && convert small.ppm small.png"
                                 " && head -c 1073741000 /dev/zero | gzip -9 > zeros.tga.gz";
        if (std::system(make.c_str()) == 0) {
            // The frame header's size and the image header's: 16384 and 23000 a side.
            auto patch = [&](const char* from, const char* to, size_t at, const std::string& bytes) {
                std::ifstream in(d + "/" + from, std::ios::binary);
                std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (at == std::string::npos) at = s.find("\xFF\xC0") + 5;
                s.replace(at, bytes.size(), bytes);
                std::ofstream(d + "/" + to, std::ios::binary) << s;
            };
            patch("small.jpg", "huge.jpg", std::string::npos, std::string("\x40\x00\x40\x00", 4));
            patch("small.png", "huge.png", 16, std::string("\x00\x00\x59\xD8\x00\x00\x59\xD8", 8));
            // A DDS header: 8192x8192 A8R8G8B8 with 14 levels, no pixels.
            u32 header[32] = {0x20534444, 124, 0x2100F, 8192, 8192, 8192 * 4, 0, 14};
            header[19] = 32, header[20] = 0x41, header[22] = 32;
            header[23] = 0xFF0000, header[24] = 0xFF00, header[25] = 0xFF, header[26] = 0xFF000000u;
            header[27] = 0x401008;
            std::ofstream(d + "/huge.dds", std::ios::binary).write(reinterpret_cast<const char*>(header), 128);
        }
        if (!std::ifstream(d + "/huge.dds")) return std::string();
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

double PeakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A hostile picture must be refused; reports the growth of the peak resident size.
void BM_Refuse(benchmark::State& state, const char* file) {
    if (Dir().empty()) {
        state.SkipWithError("ImageMagick or cjpeg missing");
        return;
    }
    SetFileLoadFunctor(ReadGzipFileHook);
    const std::string path = "/raw/" + Dir() + "/" + file;
    const bool dds = std::string(file).find(".dds") != std::string::npos;
    const double before = PeakResidentMb();
    for (auto _ : state) {
        bool loaded;
        if (dds) {
            orm::DdsReader reader;
            loaded = reader.Load((Dir() + "/" + file).c_str());
        } else {
            Image image;
            loaded = image.LoadFromFile(path.c_str()) == Image::kLoaded;
        }
        if (loaded) state.SkipWithError("a hostile picture loaded");
    }
    state.counters["peak_growth_mb"] = PeakResidentMb() - before;
    SetFileLoadFunctor(nullptr);
}

BENCHMARK_CAPTURE(BM_Refuse, jpeg_16384_in_1k, "huge.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Refuse, png_23000_in_3k, "huge.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Refuse, dds_header_only_8192, "huge.dds")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Refuse, gzip_twin_1gib_of_zeros, "zeros.tga")->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_OurLoad, tga, "pic.tga")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tool, convert_tga, "convert pic.tga null:")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurLoad, bmp, "pic.bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tool, convert_bmp, "convert pic.bmp null:")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurLoad, jpeg, "pic.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tool, djpeg, "djpeg -outfile /dev/null pic.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurLoad, png, "pic.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tool, convert_png, "convert pic.png null:")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
