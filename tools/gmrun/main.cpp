// gmrun: compiles a script and runs it on a fresh script machine the way the
// game runs its boot script, frame by frame, until no thread is left. See
// gmrun --help for the options. print(value) writes the value's text and a
// line break to standard output; the machine log goes to standard error after
// every frame. A thread that raises an exception has its call stack and an
// "[error]" line written to standard error, as the script debugger reports
// it, and the other threads go on. Exit status 0 when the script ran, 1 on a
// compile or run error, 2 on a usage or file error or when threads are still
// alive after the frame limit.
// This program holds the script machine and its standard libraries only, so
// that it starts about as fast as a bare interpreter. The options that need
// the engine (--game, --console, --net, --gl) are run by gmrun_game, the
// program beside this one, which takes the same command line: gmrun replaces
// itself with it.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/std_string.h"
#include "script/compiler/gmScanner.h"
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"
#include "tools/gmrun/run_script.h"

namespace {

// Replaces this process with gmrun_game from this program's own folder, with
// the same arguments; returns only when that fails (status 2).
int RunWithEngine(char** argv)
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        std::fprintf(stderr, "gmrun: cannot find its own program: %s\n", std::strerror(errno));
        return 2;
    }
    std::string program(self, size_t(n));
    program.resize(program.rfind('/') + 1);
    program += "gmrun_game";
    std::fflush(nullptr);
    execv(program.c_str(), argv);
    std::fprintf(stderr, "gmrun: cannot start %s: %s\n", orm::ShownInLine(program).c_str(), std::strerror(errno));
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    gmrun::Options options;
    const int parsed = gmrun::ParseArguments(argc, argv, options);
    if (parsed >= 0) return parsed;
    if (options.game) return RunWithEngine(argv);
    std::string source;
    if (const int read = gmrun::ReadScript(options.path, source)) return read;
    gmrun::WatchRunErrors();
    int status;
    {
        gmMachine machine;
        RegisterStandardScriptLibraries(&machine);
        gmScannerSetDebugCommentLevel(0);
        gmScannerSetDebugCommentLevel(3);
        gmrun::Frame frame;
        status = gmrun::CompileAndRun(machine, options, source, gmrun::FileName(options.path), frame);
    }
    gmrun::StopWatchingRunErrors();
    return status;
}
