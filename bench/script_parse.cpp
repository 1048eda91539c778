// Parsing a large generated script source into the code tree, against Lua 5.4
// compiling a program of the same shape: `luac5.4 -p` (a process per run, start-up
// included) and `load` inside one lua5.4 process (compile time only). Lua's
// parser emits byte code as it parses, so its figures include code generation;
// ours stop at the tree.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/compiler/gmCodeTree.h"
#include "script/gmMachine.h"

extern char** environ;

namespace {

// One function of the generated program, in both languages.
std::string ScriptFunction(int i) {
    const std::string n = std::to_string(i);
    return "global f" + n + " = function(a, b) {\n"
           "  local x = a * 2 + b - " + n + ";\n"
           "  local t = { 1, 2, 3, name = \"item" + n + "\", v = 1.5 };\n"
           "  local i;\n"
           "  if (x > 10) { x = x - 1; } else { x = x + 1; }\n"
           "  for (i = 0; i < 10; i += 1) { t[i] = i * x; }\n"
           "  while (x > 0 and t.v != null) { x = x - 3; }\n"
           "  // a comment line\n"
           "  return g(x, t.name, \"str\\n\");\n"
           "};\n";
}

std::string LuaFunction(int i) {
    const std::string n = std::to_string(i);
    return "function f" + n + "(a, b)\n"
           "  local x = a * 2 + b - " + n + "\n"
           "  local t = { 1, 2, 3, name = \"item" + n + "\", v = 1.5 }\n"
           "  local i\n"
           "  if x > 10 then x = x - 1 else x = x + 1 end\n"
           "  for i = 0, 9 do t[i] = i * x end\n"
           "  while x > 0 and t.v ~= nil do x = x - 3 end\n"
           "  -- a comment line\n"
           "  return g(x, t.name, \"str\\n\")\n"
           "end\n";
}

std::string Generate(int functions, bool lua) {
    std::string s;
    for (int i = 0; i < functions; ++i) s += lua ? LuaFunction(i) : ScriptFunction(i);
    return s;
}

std::string WriteTemp(const std::string& text, const char* suffix) {
    std::string path = "/tmp/bench_script_parse_" + std::to_string(getpid()) + "_" + std::to_string(text.size()) + suffix;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// Runs a program and returns its standard output; empty on failure.
std::string Run(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string out;
    if (rc == 0) {
        char buffer[256];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0) out.append(buffer, size_t(n));
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out = "failed";
    } else {
        out = "failed";
    }
    close(pipeFds[0]);
    return out;
}

void BM_ParseScript(benchmark::State& state) {
    const std::string source = Generate(int(state.range(0)), false);
    gmMachineLog log;
    gmSyntaxTree& tree = gmSyntaxTree::Get();
    for (auto _ : state) {
        const int result = tree.Parse(source.c_str(), &log);
        benchmark::DoNotOptimize(tree.GetRoot());
        tree.Release();
        if (result != 0) {
            state.SkipWithError("parse failed");
            break;
        }
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(source.size()));
    state.counters["source_bytes"] = double(source.size());
}

// `luac5.4 -p file`: one process per run.
void BM_LuacParse(benchmark::State& state) {
    const std::string source = Generate(int(state.range(0)), true);
    const std::string path = WriteTemp(source, ".lua");
    for (auto _ : state) {
        if (Run({"luac5.4", "-p", path}) == "failed") {
            state.SkipWithError("luac5.4 failed (is the lua5.4 package installed?)");
            break;
        }
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(i64(state.iterations()) * i64(source.size()));
}

// `load` of the same text inside lua5.4, timed by Lua's own clock.
void BM_LuaLoad(benchmark::State& state) {
    const std::string source = Generate(int(state.range(0)), true);
    const std::string path = WriteTemp(source, ".lua");
    const int repeats = 20;
    const std::string script = "local f = assert(io.open('" + path + "', 'rb')) local s = f:read('a') f:close() "
                               "local t = os.clock() for i = 1, " + std::to_string(repeats) +
                               " do assert(load(s)) end io.write(string.format('%.9f', (os.clock() - t) / " +
                               std::to_string(repeats) + "))";
    for (auto _ : state) {
        const std::string out = Run({"lua5.4", "-e", script});
        if (out.empty() || out == "failed") {
            state.SkipWithError("lua5.4 failed (is the lua5.4 package installed?)");
            break;
        }
        state.SetIterationTime(std::strtod(out.c_str(), nullptr));
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(i64(state.iterations()) * i64(source.size()));
}

// Compiling one long generated sum (a + a + ... ) into a function: the
// parse, the code and the function object. Time per term stays the same
// from 50,000 to 200,000 terms (items_per_second).
void BM_CompileLongSum(benchmark::State& state) {
    std::string source = "global a = 1; global s = a";
    source.reserve(source.size() + size_t(state.range(0)) * 4 + 8);
    for (i64 i = 0; i < state.range(0); ++i) source += " + a";
    source += ";";
    gmMachine machine;
    for (auto _ : state) {
        int errors = 0;
        benchmark::DoNotOptimize(machine.CompileFunction(source.c_str(), &errors, "sum.gm"));
        if (errors) {
            state.SkipWithError("compile failed");
            break;
        }
        state.PauseTiming();
        machine.GetGC()->FullCollect();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(i64(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_CompileLongSum)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseScript)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuacParse)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LuaLoad)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
