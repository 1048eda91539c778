// DebugPrintf's cost for one developer line, with standard output and standard
// error where a game's run puts them: both on /dev/null, both on one file
// (> log 2>&1: the line is written once), each on a file of its own, and
// standard output piped to a reader (| less) with standard error on /dev/null.
// A game logging a refused snapshot or a missing glyph every frame writes such
// lines by the thousand; whether the two outputs are one file is decided once,
// not for every line. A line longer than the buffer is measured too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "engine/core/debug_printf.h"
#include "engine/core/debug_stream.h"

namespace {

enum class Outputs { DevNull, OneFile, TwoFiles, Piped };

// Standard output and standard error pointed at the case's files for the life
// of the object, and put back after.
class Redirected {
public:
    explicit Redirected(Outputs outputs) {
        std::fflush(stdout);
        std::fflush(stderr);
        m_savedOut = ::dup(1);
        m_savedErr = ::dup(2);
        char folder[] = "/tmp/bench_debug_output_XXXXXX";
        if (!::mkdtemp(folder)) std::abort();
        m_folder = folder;
        int out = -1, err = -1;
        switch (outputs) {
        case Outputs::DevNull:
            out = err = ::open("/dev/null", O_WRONLY);
            break;
        case Outputs::OneFile:
            out = err = Create("both.txt");
            break;
        case Outputs::TwoFiles:
            out = Create("out.txt");
            err = Create("err.txt");
            break;
        case Outputs::Piped: {
            int ends[2];
            if (::pipe(ends) != 0) std::abort();
            out = ends[1];
            m_reader = std::thread([end = ends[0]] {
                char block[65536];
                while (::read(end, block, sizeof(block)) > 0) {
                }
                ::close(end);
            });
            err = ::open("/dev/null", O_WRONLY);
            break;
        }
        }
        if (out < 0 || err < 0) std::abort();
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::close(out);
        if (err != out) ::close(err);
        orm::DebugOutputsChanged();
    }
    ~Redirected() {
        std::fflush(stdout);
        ::dup2(m_savedOut, 1);
        ::dup2(m_savedErr, 2);
        ::close(m_savedOut);
        ::close(m_savedErr);
        orm::DebugOutputsChanged();
        if (m_reader.joinable()) m_reader.join();  // the pipe's last writer is gone
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    int Create(const char* name) { return ::open((m_folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600); }

    int m_savedOut = -1, m_savedErr = -1;
    std::string m_folder;
    std::thread m_reader;
};

void BM_DebugPrintfLine(benchmark::State& state, Outputs outputs) {
    const Redirected redirected(outputs);
    int n = 0;
    for (auto _ : state) DebugPrintf("snapshot %d refused: the tile count does not match the world's size\n", ++n);
    state.SetItemsProcessed(state.iterations());
}

// A line longer than DebugPrintf's 4,096 bytes (a refused path, about 5,000
// bytes in all): shortened in its middle, so that it keeps its reason and line break.
void BM_DebugPrintfLongLine(benchmark::State& state, Outputs outputs) {
    const Redirected redirected(outputs);
    const std::string path = "/datacom/" + std::string(4900, 'p') + ".txt";
    int n = 0;
    for (auto _ : state) DebugPrintf("file %d \"%s\" refused: it does not open\n", ++n, path.c_str());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(path.size() + 40));
}

}  // namespace

BENCHMARK_CAPTURE(BM_DebugPrintfLine, dev_null, Outputs::DevNull)->Iterations(200000);
BENCHMARK_CAPTURE(BM_DebugPrintfLine, one_file, Outputs::OneFile)->Iterations(200000);
BENCHMARK_CAPTURE(BM_DebugPrintfLine, two_files, Outputs::TwoFiles)->Iterations(200000);
BENCHMARK_CAPTURE(BM_DebugPrintfLine, piped, Outputs::Piped)->Iterations(200000);
BENCHMARK_CAPTURE(BM_DebugPrintfLongLine, dev_null, Outputs::DevNull)->Iterations(50000);

BENCHMARK_MAIN();
