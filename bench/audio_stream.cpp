// Streaming a 3-minute stereo Ogg (sox tone, oggenc) through the Ogg streamer,
// fills only, against `oggdec -R` decoding the same file. "max_fill_ms" is the
// slowest fill; each fill holds 186 ms of playback.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/codec_streamer.h"
#include "engine/audio/mixer_sound.h"

namespace {

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

const std::string& Track() {
    // Made once a process and kept in the temporary folder: three minutes of stereo pink noise at
    // 44100 Hz, encoded by oggenc from a wav.
    static const std::string path = [] {
        const std::string dir = (std::filesystem::temp_directory_path() / "bench_audio_stream").string();
        std::filesystem::create_directories(dir);
        const std::string ogg = dir + "/track.ogg";
        if (!std::filesystem::exists(ogg)) {
            const std::string cmd = "sox -n -r 44100 -c 2 -b 16 " + dir + "/track.wav synth 180 pinknoise vol 0.3 && oggenc -Q -o " +
                                    ogg + " " + dir + "/track.wav";
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not make %s\n", ogg.c_str());
        }
        return ogg;
    }();
    return path;
}

void BM_StreamThreeMinuteOgg(benchmark::State& state) {
    auto sound = orm::ResourceRef<orm::MixerSound_c>::Adopt(new orm::MixerSound_c());
    if (!sound->Load(Track().c_str())) {
        state.SkipWithError("cannot load the track");
        return;
    }
    std::vector<u8> buffer(orm::Codec_c::kStreamBufferSize);
    double maxFill = 0.0, cpu = 0.0;
    size_t fills = 0;
    for (auto _ : state) {
        // A new streamer each iteration, so every pass decodes the track from its start.
        orm::OGGStreamer_c streamer(nullptr, sound.Get());
        const double before = CpuSeconds(RUSAGE_THREAD);
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            const u32 n = streamer.Read(buffer.data(), static_cast<u32>(buffer.size()));
            // The slowest fill is kept across every iteration, not per iteration.
            maxFill = std::max(maxFill, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            ++fills;
            // A read shorter than the buffer is the last, and it is still counted as a fill.
            if (n < buffer.size()) break;
        }
        cpu += CpuSeconds(RUSAGE_THREAD) - before;
    }
    // Both counters are averages per iteration.
    state.counters["cpu_s"] = cpu / state.iterations();
    state.counters["fills"] = static_cast<double>(fills) / state.iterations();
    state.counters["max_fill_ms"] = maxFill;
}
BENCHMARK(BM_StreamThreeMinuteOgg)->Unit(benchmark::kMillisecond);

void BM_OggdecOfTheSameTrack(benchmark::State& state) {
    const std::string cmd = "oggdec -Q -R -o /dev/null " + Track();
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = CpuSeconds(RUSAGE_CHILDREN);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("oggdec failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // oggdec's CPU is counted once std::system has waited for it.
        cpu += CpuSeconds(RUSAGE_CHILDREN) - before;
    }
    state.counters["cpu_s"] = cpu / state.iterations();
}
BENCHMARK(BM_OggdecOfTheSameTrack)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
