// packtool building a pack from a folder input: the whole command, start-up,
// walk, reads and the pack's write included, on trees of several shapes. The
// pack is written to /dev/shm where there is one, so that the disk's flush of
// it, the same for every build of the tool, does not drown the rest.
// Other builds of the tool are measured beside this one when named in
// PACKTOOL_BENCH_OTHERS ("label=path;label=path"), for example
//   export PACKTOOL_BENCH_OTHERS="old=/tmp/old/build/bin/packtool"
//   build/bin/bench_packtool_folder --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// (interleaved, so that a change in the machine's load falls on all alike).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Shape {
    const char* name;
    int folders;
    int filesPerFolder;
    size_t bytesPerFile;
    bool links;  // each file is a link to a file outside the input
};

const Shape kShapes[] = {
    {"100x100_1KiB", 100, 100, 1024, false},   // 10,000 small files in 100 folders
    {"1000x10_1KiB", 1000, 10, 1024, false},   // many small folders
    {"1x10000_1KiB", 1, 10000, 1024, false},   // one wide folder
    {"20x50_64KiB", 20, 50, 65536 + 512, false},  // larger files (more than one read each)
    {"100x100_links", 100, 100, 1024, true},   // links to files, named by their own paths
};

// A folder of this run's own below parent, removed at exit.
std::string MadeFolder(const fs::path& parent) {
    static std::vector<std::string> made;
    const std::string dir = (parent / ("orm_bench_packtool_" + std::to_string(getpid()))).string();
    fs::create_directories(dir);
    if (made.empty())
        std::atexit([] {
            std::error_code ec;
            for (const std::string& folder : made) fs::remove_all(folder, ec);
        });
    made.push_back(dir);
    return dir;
}

// Where the input trees are made.
const std::string& Scratch() {
    static const std::string dir = MadeFolder(fs::temp_directory_path());
    return dir;
}

// Where the packs are written.
const std::string& Output() {
    static const std::string dir = fs::is_directory("/dev/shm") ? MadeFolder("/dev/shm") : Scratch();
    return dir;
}

void WriteFile(const fs::path& path, size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

// The input folder of a shape, made on first use.
const std::string& Tree(const Shape& shape) {
    static std::map<std::string, std::string> made;
    auto [it, inserted] = made.emplace(shape.name, "");
    if (!inserted) return it->second;
    const fs::path root = fs::path(Scratch()) / shape.name;
    const fs::path input = root / "input";
    unsigned seed = 0;
    for (int d = 0; d < shape.folders; ++d) {
        const fs::path folder = input / ("folder" + std::to_string(d));
        fs::create_directories(folder);
        if (shape.links) fs::create_directories(root / "targets" / folder.filename());
        for (int f = 0; f < shape.filesPerFolder; ++f) {
            const std::string file = "file" + std::to_string(f) + ".dat";
            if (!shape.links) {
                WriteFile(folder / file, shape.bytesPerFile, ++seed);
                continue;
            }
            const fs::path target = root / "targets" / folder.filename() / file;
            WriteFile(target, shape.bytesPerFile, ++seed);
            fs::create_symlink(fs::path("../../targets") / folder.filename() / file, folder / file);
        }
    }
    it->second = input.string();
    return it->second;
}

// Runs `tool BASE INPUT` with its output thrown away; its exit status.
int Run(const std::string& tool, const std::string& base, const std::string& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>(tool.c_str()), const_cast<char*>(base.c_str()),
                               const_cast<char*>(input.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_PackFolder(benchmark::State& state, const std::string& tool, const Shape& shape) {
    const std::string& input = Tree(shape);
    const std::string base = Output() + "/" + shape.name;
    for (auto _ : state) {
        if (Run(tool, base, input) != 0) {
            state.SkipWithError(("the pack was not written by " + tool).c_str());
            return;
        }
    }
    state.counters["files"] = double(shape.folders) * shape.filesPerFolder;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> tools = {{"this", BENCH_BIN_DIR "/packtool"}};
    if (const char* others = std::getenv("PACKTOOL_BENCH_OTHERS")) {
        std::string list = others;
        for (size_t start = 0; start < list.size();) {
            size_t end = list.find(';', start);
            if (end == std::string::npos) end = list.size();
            const std::string item = list.substr(start, end - start);
            const size_t eq = item.find('=');
            if (eq != std::string::npos) tools.emplace_back(item.substr(0, eq), item.substr(eq + 1));
            start = end + 1;
        }
    }
    for (const Shape& shape : kShapes)
        for (const auto& [label, tool] : tools)
            benchmark::RegisterBenchmark(("BM_PackFolder/" + std::string(shape.name) + "/" + label).c_str(),
                                         BM_PackFolder, tool, shape)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
