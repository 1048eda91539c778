// Mixing 64 voices: 64 sox-made tones of 10 s at mixed rates, half of them
// through a low-pass submix as the game's start-up bus, rendered in the sound
// output's blocks of 1024 frames. "core_%" is the share of one core the mix
// takes in real time. The same 64 files mixed by `sox -m` (each resampled to
// 44.1 kHz by its own sox, as sox mixes only equal rates) give the reference.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/mixer/mixer.h"

namespace {

constexpr int kVoices = 64;
constexpr double kSeconds = 10.0;
// Rates go to voices in turn by i % 4, so 16 voices play at each rate.
constexpr unsigned kRates[4] = {22050, 32000, 44100, 48000};

// Headerless 16-bit signed mono; both the tone generation and the sox mix use it, so both read the
// files alike.
std::string RawFormat(unsigned rate) { return "-t raw -r " + std::to_string(rate) + " -e signed -b 16 -c 1 "; }

// Sums user and system time; who chooses this thread or the waited-for children.
double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Tone {
    std::string path;
    unsigned rate;
    std::vector<i16> samples;
};

const std::vector<Tone>& Tones() {
    // Built once a process; the files stay in the temporary folder and are made by sox only when
    // missing.
    static std::vector<Tone> tones = [] {
        std::vector<Tone> out;
        const std::string dir = (std::filesystem::temp_directory_path() / "bench_audio_mix").string();
        std::filesystem::create_directories(dir);
        for (int i = 0; i < kVoices; ++i) {
            Tone t;
            t.rate = kRates[i % 4];
            t.path = dir + "/tone" + std::to_string(i) + ".raw";
            if (!std::filesystem::exists(t.path)) {
                // Each voice gets its own pitch, 200 + 37·i Hz: voice 0 plays 200 Hz and voice 63
                // plays 2531 Hz.
                const std::string cmd = "sox -n " + RawFormat(t.rate) + t.path + " synth 10 sine " +
                                        std::to_string(200 + 37 * i) + " vol 0.1";
                if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "sox failed: %s\n", cmd.c_str());
            }
            std::ifstream in(t.path, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            const std::string bytes = ss.str();
            // Two bytes a sample: a 10 s tone at 22050 Hz holds 220500 samples; a missing file
            // gives no samples.
            t.samples.resize(bytes.size() / 2);
            std::memcpy(t.samples.data(), bytes.data(), t.samples.size() * 2);
            out.push_back(std::move(t));
        }
        return out;
    }();
    return tones;
}

void BM_Mix64Voices10Seconds(benchmark::State& state) {
    const std::vector<Tone>& tones = Tones();
    orm::Mixer_c mixer(44100);
    orm::MixMasterVoice_c* master = mixer.CreateMasteringVoice(2, 44100, nullptr);
    const orm::MixSend_s toMaster{0, master};
    orm::MixSubmixVoice_c* bus = mixer.CreateSubmixVoice(2, 44100, orm::kMixVoiceUseFilter, 1, &toMaster, 1, nullptr);
    // The bus takes the odd voices, cuts them at 5000 Hz and sends them on to the master.
    bus->SetFilterParameters({orm::kMixLowPass, orm::MixCutoffFrequencyToRadians(5000.0f, 44100), 0.667f});
    std::vector<orm::MixSourceVoice_c*> voices;
    for (int i = 0; i < kVoices; ++i) {
        orm::WaveFormat_s f;
        f.channels = 1;
        f.samplesPerSec = tones[i].rate;
        f.blockAlign = 2;
        f.avgBytesPerSec = tones[i].rate * 2;
        const orm::MixSend_s send{orm::kMixSendUseFilter, i % 2 ? static_cast<orm::MixVoice_c*>(bus) : master};
        orm::MixSourceVoice_c* v = mixer.CreateSourceVoice(f, orm::kMixVoiceUseFilter, 2.0f, nullptr, &send, 1);
        const f32 matrix[2] = {0.5f, 0.5f};
        // Spreads the mono source to both output channels at half gain each.
        v->SetOutputMatrix(nullptr, 1, 2, matrix);
        voices.push_back(v);
    }
    std::vector<i16> out(1024 * 2);
    double cpu = 0.0;
    const unsigned frames = static_cast<unsigned>(44100 * kSeconds);
    for (auto _ : state) {
        // The refill is left out of the time: stopping and flushing each voice makes every
        // iteration mix its tones from their start.
        state.PauseTiming();
        for (int i = 0; i < kVoices; ++i) {
            voices[i]->Stop();
            voices[i]->FlushSourceBuffers();
            orm::MixBuffer_s b;
            b.audioBytes = static_cast<u32>(tones[i].samples.size() * 2);
            b.audioData = reinterpret_cast<const u8*>(tones[i].samples.data());
            voices[i]->SubmitSourceBuffer(b);
            voices[i]->Start();
        }
        state.ResumeTiming();
        const double before = CpuSeconds(RUSAGE_THREAD);
        // 441000 frames give 430 full blocks and a last block of 680 frames.
        for (unsigned done = 0; done < frames; done += 1024) mixer.Render(out.data(), std::min(1024u, frames - done));
        cpu += CpuSeconds(RUSAGE_THREAD) - before;
        benchmark::DoNotOptimize(out.data());
    }
    // CPU seconds per iteration over the 10 s mixed: 0.5 s of CPU an iteration gives 5 %.
    state.counters["core_%"] = 100.0 * cpu / state.iterations() / kSeconds;
}
BENCHMARK(BM_Mix64Voices10Seconds)->Unit(benchmark::kMillisecond);

void BM_SoxMixOfTheSame64Files(benchmark::State& state) {
    const std::vector<Tone>& tones = Tones();
    std::string cmd = "sox -m";
    // Each file is read and resampled to 44100 Hz by its own sox, piped into the mixing sox.
    for (const Tone& t : tones) cmd += " \"|sox " + RawFormat(t.rate) + t.path + " -p rate -q 44100\"";
    cmd += " -c 2 -b 16 -t raw /dev/null 2>/dev/null";
    for (auto _ : state) {
        // RUSAGE_CHILDREN counts only children already waited for, which std::system does before
        // it returns.
        const double before = CpuSeconds(RUSAGE_CHILDREN);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("sox failed");
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["sox_cpu_s"] = CpuSeconds(RUSAGE_CHILDREN) - before;
        state.SetIterationTime(wall);
    }
}
BENCHMARK(BM_SoxMixOfTheSame64Files)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
