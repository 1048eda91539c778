// Reading a large compressed pack: the inflating stream (its own "zlib" thread,
// double buffers of 0x40000 bytes) against `gzip -dc` on the same data.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/file/mount_manager.h"
#include "engine/file/pack_file.h"
#include "engine/file/zlib_stream.h"

namespace {

// Uncompressed size of the test image (128 MiB); both benchmarks report this many bytes per
// iteration, whatever the compressed files weigh.
constexpr size_t kImageSize = 128u << 20;

struct Files {
    std::string dir;
    std::string packBase;  // a pack whose one entry is the whole image, compressed as one zlib stream
    std::string gz;        // the same data for gzip
};

// Game-like data: text and repetitive binary records, about 4:1 with zlib.
std::vector<unsigned char> MakeImage() {
    // A linear congruential generator picks each record: when bits 16 and up are a multiple of 3
    // (about one step in three) a text line is appended; otherwise a 64-byte record where only
    // every fourth byte keeps all 8 bits and the rest are masked to the low nibble.
    std::vector<unsigned char> v;
    v.reserve(kImageSize);
    unsigned x = 12345;
    while (v.size() < kImageSize) {
        x = x * 1103515245u + 12345u;
        if ((x >> 16) % 3 == 0) {
            const std::string line = "sprite frame " + std::to_string((x >> 8) % 5000) + " at " +
                                     std::to_string((x >> 4) % 1920) + "," + std::to_string(x % 1080) + "\n";
            v.insert(v.end(), line.begin(), line.end());
        } else {
            for (int i = 0; i < 64; ++i) v.push_back(static_cast<unsigned char>((x >> (i % 24)) & (i % 4 ? 0x0F : 0xFF)));
        }
    }
    // The last record can run past the limit, so the image is cut to exactly kImageSize.
    v.resize(kImageSize);
    return v;
}

const Files& GetFiles() {
    static Files f;
    // A non-empty dir means the files were already built in this process, so every later call,
    // including the one at exit, returns them unchanged.
    if (!f.dir.empty()) return f;
    f.dir = "/tmp/orm_bench_packs_" + std::to_string(getpid());
    std::string cmd = "mkdir -p " + f.dir;
    if (std::system(cmd.c_str()) != 0) std::abort();
    const auto image = MakeImage();
    const std::string raw = f.dir + "/image.bin";
    FILE* out = std::fopen(raw.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), out);
    std::fclose(out);
    f.gz = raw + ".gz";
    cmd = "gzip -6 -c " + raw + " > " + f.gz;
    if (std::system(cmd.c_str()) != 0) std::abort();
    f.packBase = f.dir + "/bench";
    // Level 6, like the gzip command above, so both readers inflate data compressed alike.
    cmd = std::string(BENCH_BIN_DIR) + "/packtool -z -L 6 " + f.packBase + " image.bin=" + raw + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "cannot build the pack with %s\n", cmd.c_str());
        std::abort();
    }
    // The cleanup calls GetFiles() again, which returns the cached folder because dir is already
    // set.
    std::atexit([] {
        const std::string rm = "rm -rf " + GetFiles().dir;
        if (std::system(rm.c_str()) != 0) std::fputs("cleanup failed\n", stderr);
    });
    return f;
}

void BM_PackEntryThroughInflatingStream(benchmark::State& state) {
    const Files& f = GetFiles();
    std::vector<unsigned char> chunk(1 << 20);
    for (auto _ : state) {
        // The pack is opened inside the timed loop, so opening it and the entry counts toward each
        // iteration.
        orm::PackFile_c pack(f.packBase.c_str());
        std::unique_ptr<orm::Stream_c> s(pack.OpenRead("image.bin", orm::kShareRead, 0));
        if (!s) {
            state.SkipWithError("cannot open the entry");
            break;
        }
        size_t total = 0;
        while (const u32 n = s->Read(chunk.data(), static_cast<u32>(chunk.size()))) total += n;
        if (total != kImageSize) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageSize));
}
// Real time is measured because the inflating happens off the calling thread, whose CPU time alone
// would leave it out.
BENCHMARK(BM_PackEntryThroughInflatingStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GzipDc(benchmark::State& state) {
    // The command is built once, outside the timed loop; the decompressing is done by a child
    // process, hence UseRealTime below.
    const std::string cmd = "gzip -dc " + GetFiles().gz + " > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("gzip failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageSize));
}
BENCHMARK(BM_GzipDc)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
