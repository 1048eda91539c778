// A script's recursive delete of a tree of 20,000 files (100 folders of 200
// files each, one level below the folder named), by its two roads:
// system.DeleteFolder(path, 1) and SaveHelper.DeleteDirectoryUTF8(path), each
// from a script, against `rm -r` on the same tree. The tree is made again,
// outside the timing, before every delete.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/file/mount_manager.h"
#include "lib/varrow_misc/save_helper.h"
#include "script/gmMachine.h"
#include "script/lib/gmSystemLib.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 200;

struct Scratch {
    std::string dir;
    std::string tree;
    Scratch() {
        char tmpl[] = "/tmp/orm_bench_tree_delete.XXXXXX";
        dir = mkdtemp(tmpl);
        tree = dir + "/tree";
        // The kept folders (home, data, working folder) lie elsewhere: the
        // tree is an ordinary folder of the player's.
        if (chdir(dir.c_str()) != 0) std::abort();
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
    void Make() const {
        if (mkdir(tree.c_str(), 0755) != 0) std::abort();
        char name[64];
        for (int f = 0; f < kFolders; ++f) {
            const std::string folder = tree + "/d" + std::to_string(f);
            if (mkdir(folder.c_str(), 0755) != 0) std::abort();
            for (int i = 0; i < kFilesPerFolder; ++i) {
                std::snprintf(name, sizeof name, "/file%03d.bin", i);
                const int fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0) std::abort();
                close(fd);
            }
        }
    }
    bool Gone() const {
        struct stat st;
        return lstat(tree.c_str(), &st) != 0;
    }
};

Scratch& TheScratch() {
    static Scratch scratch;
    return scratch;
}

gmMachine& Machine() {
    static gmMachine* machine = [] {
        if (!orm::GetMountManager()) orm::CreateMounts();
        auto* m = new gmMachine;
        RegisterSystemFileLibrary(m);
        varrow_misc::RegisterSaveHelperLib(m);
        return m;
    }();
    return *machine;
}

void RunDelete(benchmark::State& state, const std::string& call) {
    Scratch& s = TheScratch();
    gmMachine& machine = Machine();
    const std::string source = "global r = " + call + ";";
    for (auto _ : state) {
        state.PauseTiming();
        s.Make();
        state.ResumeTiming();
        if (machine.RunSource(source.c_str()) != 0) state.SkipWithError("the script did not run");
        state.PauseTiming();
        const gmVariable r = machine.GetGlobals()->GetByName(&machine, "r");
        if (r.m_type != GM_INT || r.m_int != 1 || !s.Gone()) state.SkipWithError("the tree was not deleted");
        state.ResumeTiming();
    }
    state.counters["files"] = kFolders * kFilesPerFolder;
}

void BM_SystemDeleteFolder(benchmark::State& state) {
    RunDelete(state, "system.DeleteFolder(\"/raw/" + TheScratch().tree + "\", 1)");
}
BENCHMARK(BM_SystemDeleteFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_SaveHelperDeleteDirectory(benchmark::State& state) {
    RunDelete(state, "SaveHelper.DeleteDirectoryUTF8(\"" + TheScratch().tree + "\")");
}
BENCHMARK(BM_SaveHelperDeleteDirectory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same tree removed by rm -r, started from a shell (its start-up counted).
void BM_RmRecursive(benchmark::State& state) {
    Scratch& s = TheScratch();
    const std::string command = "rm -r '" + s.tree + "'";
    for (auto _ : state) {
        state.PauseTiming();
        s.Make();
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0 || !s.Gone()) state.SkipWithError("rm -r failed");
    }
}
BENCHMARK(BM_RmRecursive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
