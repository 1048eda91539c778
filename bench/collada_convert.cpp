// The model conversion tool on a 100,000-triangle Collada model: the whole
// command `marrowbright -convert_dae_to_bin MODEL`, start-up included. Make the
// model first:
//   tests/geometry/collada_fixtures.py --big /tmp/collada_100k.dae
// (or name another file with COLLADA_BENCH_FILE). Compare with
// `bench/collada_assimp.py export`, which times `assimp export MODEL
// MODEL.assbin` (Debian assimp-utils) on the same file.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void BM_ConvertDaeToBin(benchmark::State& state) {
    const char* env = std::getenv("COLLADA_BENCH_FILE");
    const fs::path model = env ? env : "/tmp/collada_100k.dae";
    if (!fs::exists(model)) {
        state.SkipWithError("no model: run tests/geometry/collada_fixtures.py --big /tmp/collada_100k.dae");
        return;
    }
    const std::string command = "cd '" + model.parent_path().string() +
                                "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" BENCH_BIN_DIR
                                "/marrowbright' -convert_dae_to_bin '" + model.filename().string() +
                                "' >/dev/null 2>&1";
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
    state.counters["bytes_written"] = double(fs::file_size(model.string() + ".bin"));
}
BENCHMARK(BM_ConvertDaeToBin)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
