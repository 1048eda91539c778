// Crunch decoding speed: megabytes of DXT blocks a second from each test
// fixture, decoded level by level through the decoder's interface, against
// zlib inflating the same blocks gzipped (level 9), both in process. The
// figure to compare is bytes_per_second of each pair.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gfx/crunch/crunch_decoder.h"
#include "engine/gfx/crunch_texture.h"

namespace {

// Index 0 to 6 is chosen by the benchmark's DenseRange argument. Each stem names both a .crn and a
// .dds fixture.
const char* const kStems[] = {"grad64_dxt1", "odd6_dxt1", "plasma256_dxt1_mips", "alpha64_dxt5",
                              "alpha64_dxt5_xgbr", "plasma256_dxt5a", "plasma256_dxn"};

// A missing file gives an empty vector, which the checks in each benchmark then reject.
std::vector<u8> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

std::string FixturePath(const char* stem, const char* extension) {
    return std::string(BENCH_SOURCE_DIR) + "/tests/engine/data/crunch/" + stem + extension;
}

void BM_CrunchDecode(benchmark::State& state) {
    const char* stem = kStems[state.range(0)];
    state.SetLabel(stem);
    const std::vector<u8> crn = ReadBytes(FixturePath(stem, ".crn"));
    orm::InstallCrunchMemoryHooks();
    crunch::TextureInfo_s info;
    // An empty or unreadable fixture fails here, and the benchmark is skipped.
    if (!crunch::GetTextureInfo(crn.data(), static_cast<u32>(crn.size()), &info)) {
        state.SkipWithError("fixture missing");
        return;
    }
    std::vector<crunch::LevelInfo_s> levels(info.levels);
    size_t total = 0;
    // Sums every level's block bytes. For example, a 64x64 DXT1 level is 16 x 16 blocks of 8
    // bytes, which is 2,048 bytes.
    for (u32 i = 0; i < info.levels; ++i) {
        crunch::GetLevelInfo(crn.data(), static_cast<u32>(crn.size()), i, &levels[i]);
        total += size_t(levels[i].blocksX) * levels[i].blocksY * levels[i].bytesPerBlock;
    }
    // One buffer holds all levels end to end, allocated before timing.
    std::vector<u8> out(total);
    for (auto _ : state) {
        // A new context each round, so decoder setup and teardown are timed with the decoding.
        crunch::Context_s* context = crunch::UnpackBegin(crn.data(), static_cast<u32>(crn.size()));
        u8* at = out.data();
        for (u32 i = 0; i < info.levels; ++i) {
            const u32 size = levels[i].blocksX * levels[i].blocksY * levels[i].bytesPerBlock;
            void* faces[1] = {at};
            crunch::UnpackLevel(context, faces, size, 0, i);
            // Advances by the level's size so the next level is written straight after it.
            at += size;
        }
        crunch::UnpackEnd(context);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

void BM_ZlibInflate(benchmark::State& state) {
    const char* stem = kStems[state.range(0)];
    state.SetLabel(stem);
    const std::vector<u8> dds = ReadBytes(FixturePath(stem, ".dds"));
    // The first 128 bytes of a DDS file are its magic number and header. Anything at that size or
    // shorter has no block data.
    if (dds.size() <= 128) {
        state.SkipWithError("fixture missing");
        return;
    }
    const std::vector<u8> payload(dds.begin() + 128, dds.end());
    // The payload as a gzip stream, made once.
    std::vector<u8> gz(compressBound(static_cast<uLong>(payload.size())) + 64);
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream z{};
    // windowBits of 15 + 16 asks zlib for a gzip wrapper instead of a zlib one.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef*>(payload.data());
    z.avail_in = static_cast<uInt>(payload.size());
    z.next_out = gz.data();
    z.avail_out = static_cast<uInt>(gz.size());
    deflate(&z, Z_FINISH);
    // Trims the buffer to the compressed length actually produced.
    gz.resize(z.total_out);
    deflateEnd(&z);

    std::vector<u8> out(payload.size());
    for (auto _ : state) {
        z_stream in{};
        // Accepts only a gzip stream, matching the one made above.
        inflateInit2(&in, 15 + 16);
        in.next_in = gz.data();
        in.avail_in = static_cast<uInt>(gz.size());
        in.next_out = out.data();
        // The output buffer is exactly the payload's size, so one Z_FINISH call can inflate it
        // all.
        in.avail_out = static_cast<uInt>(out.size());
        inflate(&in, Z_FINISH);
        inflateEnd(&in);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts decompressed payload bytes, the same measure the crunch benchmark reports.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}

// Runs each of the seven stems, with arguments 0 to 6.
BENCHMARK(BM_CrunchDecode)->DenseRange(0, 6);
BENCHMARK(BM_ZlibInflate)->DenseRange(0, 6);

}  // namespace

BENCHMARK_MAIN();
