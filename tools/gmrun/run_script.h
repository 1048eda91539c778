// What both gmrun programs share: the command line, reading the script, and
// compiling and running it frame by frame on a machine that is set up. The
// script-only gmrun links the script machine alone; the options that need the
// engine (--game, --console, --net, --gl) are served by gmrun_game beside it,
// which gmrun hands the whole command line to.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"

class gmMachine;

namespace gmrun {

struct Options {
    bool viaLibrary = false;
    bool game = false;
    bool net = false;
    bool gl = false;
    bool console = false;
    bool debug = true;
    const char* path = nullptr;
    std::vector<const char*> settings;  // argv[0] and the name=value arguments (game modes only)
};

// Reads the command line. -1 when the script is to run; otherwise the exit
// status, the usage or the error already written.
int ParseArguments(int argc, char** argv, Options& options);

// Reads the whole file: 0 when read; else the message is written and the
// status to return is 1 (a file larger than the compiler takes, refused
// before it is read, as a compile error) or 2 (it cannot be read).
int ReadScript(const char* path, std::string& source);

// The file part of a path: how messages and call stacks name the script.
const char* FileName(const char* path);

// Routes the machine's thread exceptions to standard error as the script
// debugger reports them; a run error then makes the exit status 1.
void WatchRunErrors();
void StopWatchingRunErrors();

// The per-frame work around the script frame.
class Frame {
public:
    virtual ~Frame() = default;
    // Before the script frame: the game's frame begun.
    virtual void Begin() {}
    // The script frame's elapsed game time.
    virtual i32 StepMilliseconds();
    // Right after the script frame: the game's frame ended.
    virtual void EndDrawing() {}
    // Then, once the machine log is written out: the rest of the frame.
    virtual void End(gmMachine& machine) { (void)machine; }
    // After the frame: whether the run is to end now (a quit signal came).
    virtual bool Interrupted() { return false; }
};

// Registers print, compiles the source (through a compiled library with
// --library) and runs its threads frame by frame until none is left or the
// frame limit is reached. The exit status: 0, 1 on a compile or run error,
// 2 when threads are still alive after the limit.
int CompileAndRun(gmMachine& machine, const Options& options, const std::string& source, const char* name,
                  Frame& frame);

}  // namespace gmrun
