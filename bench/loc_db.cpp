// Localisation tables: loading a 10,000-row, 6-language UTF-16 table from a
// file and looking every key up in every language. bench/loc_db_csv.py reads
// the same file with Python's csv module into a dict for comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "lib/varrow_io/file.h"
#include "lib/varrow_misc/loc_db.h"

namespace {

constexpr int kRows = 10000, kLanguages = 6;

std::string Key(int row)
{
    char key[16];
    std::snprintf(key, sizeof key, "KEY_%05d", row);
    return key;
}

// The table of loc_db_csv.py: a key, three note columns, six texts.
const std::string& TablePath()
{
    static const std::string path = [] {
        std::u16string text = u"\uFEFF";
        for (int row = 0; row < kRows; ++row) {
            const std::string key = Key(row);
            text += std::u16string(key.begin(), key.end()) + u"\tnote\tnote\tnote";
            for (int language = 1; language <= kLanguages; ++language) {
                const std::string cell = " text " + std::to_string(row) + " in language " + std::to_string(language);
                text += u"\t\u00C9t\u00E9" + std::u16string(cell.begin(), cell.end());
            }
            text += u"\r\n";
        }
        const std::string file = (std::filesystem::temp_directory_path() / "bench_loc_db.txt").string();
        FILE* f = std::fopen(file.c_str(), "wb");
        for (char16_t u : text) {
            std::fputc(u & 0xFF, f);
            std::fputc(u >> 8, f);
        }
        std::fclose(f);
        return file;
    }();
    return path;
}

void BM_LoadAndLookUp(benchmark::State& state)
{
    const std::string path = "/raw/" + TablePath();
    std::vector<std::string> keys;
    for (int row = 0; row < kRows; ++row) keys.push_back(Key(row));
    size_t units = 0;
    for (auto _ : state) {
        varrow_misc::Loc_DB db;
        varrow_io::File file;
        file.Open(path.c_str(), "rb");
        db.load(file, false, false);
        for (const std::string& key : keys)
            for (int language = 1; language <= kLanguages; ++language) units += db.Lookup(language, key).size();
    }
    benchmark::DoNotOptimize(units);
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadAndLookUp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
