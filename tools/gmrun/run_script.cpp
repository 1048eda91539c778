/*
 * Reads the command line and the script file, then compiles the script on a given machine and runs
 * it frame by frame. ParseArguments and ReadScript fill the Options and the source; WatchRunErrors
 * installs the machine callback that sets g_runError, and CompileAndRun must run between it and
 * StopWatchingRunErrors so that a run error shows in its status. CompileAndRun registers print,
 * compiles directly or through a compiled library, then loops Frame's hooks around RunScriptFrame
 * until no thread is left. The Frame subclass passed in decides what else happens each frame.
 */
#include "tools/gmrun/run_script.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "engine/core/std_string.h"
#include "script/compiler/gmCodeTree.h"
#include "script/compiler/gmScanner.h"
#include "script/compiler/gmStreamBuffer.h"
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"
#include "script/gmThread.h"

namespace gmrun {
namespace {

// At most this many frames run before the remaining threads are reported and status 2 is returned.
constexpr int kMaxFrames = 20000;

// Written to standard output for --help and to standard error after a usage error.
const char kUsage[] =
    "usage: gmrun [--library] [--nodebug] FILE.gm\n"
    "       gmrun --game|--console|--gl|--net [--library] [--nodebug] FILE.gm [name=value ...]\n"
    "Compiles FILE.gm and runs it frame by frame until no script thread is left.\n"
    "The name=value arguments (with --game, --console, --gl and --net) set the\n"
    "game's command-line variables before its script set-up, as the game's own\n"
    "command line does (demo=1 gives g_DEMO 1).\n"
    "  --library  compile the script into a compiled library first and run that\n"
    "  --game     register the game's script libraries too, as the game does,\n"
    "             start its controller manager (updated before each frame's\n"
    "             script pass) and its sound output (SDL_AUDIODRIVER, default\n"
    "             dummy) and run the render layer on the null graphics device\n"
    "             (textures and shaders load, nothing is shown)\n"
    "  --console  write every line the script console adds to standard output as\n"
    "             \"console LEVEL TAG|TEXT\" (TAG \"-\" when none); implies --game\n"
    "  --nodebug  compile without debug information, as the game does (faster;\n"
    "             call stacks of run errors then name no file or line)\n"
    "  --net      start the engine and its online services as the game does (the\n"
    "             working folder's Config.xml, the name=value arguments; the store\n"
    "             back end when VARROW_STORE_DIR is set, else the LAN back end) and\n"
    "             run 60 paced frames a second: the store's callbacks, the script\n"
    "             frame, the engine update; implies --game\n"
    "  --gl       start the render layer on an offscreen 1920x1080 OpenGL device\n"
    "             as the game starts it, and draw each frame as the game does: the\n"
    "             frame begun, the 1920x1080 drawing space, the script frame, the\n"
    "             letterboxed present; implies --game\n"
    "  --help     show this text\n"
    "print(value) writes to standard output and nothing else does; the machine\n"
    "log, compile errors, the engine's debug lines and, for a run error, what\n"
    "failed and the call stack go to standard error.\n";

// Set by any thread exception and never cleared here, so one failing thread anywhere in the run
// makes CompileAndRun return 1.
bool g_runError = false;

bool OnMachineEvent(gmMachine* machine, gmMachineEvent event, const void* context)
{
    // Returning false for every event leaves the machine's own handling unchanged; only exceptions
    // are reported.
    if (event != MC_THREAD_EXCEPTION) return false;
    g_runError = true;
    // As the script debugger answers an exception, without halting: the
    // thread's call stack and the error line.
    if (gmThread* thread = const_cast<gmThread*>(static_cast<const gmThread*>(context))) thread->DumpCallStack(false);
    // The log is flushed before the error line so the call stack appears above it.
    machine->GetLog().PrintAllAndClear(stderr);
    std::fprintf(stderr, "[error] %s\n", "<NoExceptionText>");
    std::fflush(stderr);
    return false;
}

int Print(gmThread* thread)
{
    char buffer[2048];
    // print() with no argument prints a default-constructed variable.
    const gmVariable value = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
    const char* text = value.GetTextOrFormat(thread->GetMachine(), buffer, sizeof(buffer));
    // For a string its stored length is used rather than strlen, so a zero byte inside the string
    // does not cut the output short.
    const size_t length = value.IsString() ? size_t(value.m_string->GetLength()) : std::strlen(text);
    std::fwrite(text, 1, length, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return GM_OK;
}

// True when the source holds no token at all (empty, blanks or comments).
bool HoldsNoStatements(const std::string& source)
{
    // The scanner works on global state, so each gmScanSource is paired with gmScanRelease; a
    // first token of 0 means the input ended before any token.
    gmScanInput* input = gmScanSource(source.c_str());
    const int token = gmScanToken();
    gmScanRelease(input);
    return token == 0;
}

// Writes the machine log to standard error, compile errors named after the
// file ("modules.gm: error (3) parse error").
void PrintCompileLog(gmMachine& machine, const char* name)
{
    // Starting with restart true makes the first NextLine read from the log's first line.
    bool restart = true;
    while (const char* line = machine.GetLog().NextLine(restart)) {
        // Compares the 7 characters of "error (": a line "error (3) parse error" becomes
        // "modules.gm: error (3) parse error", other lines are written unchanged.
        if (std::strncmp(line, "error (", 7) == 0) std::fprintf(stderr, "%s: ", orm::ShownInLine(name).c_str());
        std::fputs(line, stderr);
    }
    // Cleared so the frame loop does not write these lines again.
    machine.GetLog().Clear();
}

}  // namespace

int ParseArguments(int argc, char** argv, Options& options)
{
    // settings[0] is always argv[0], so a size above 1 means at least one name=value argument was
    // given.
    options.settings.assign(1, argv[0]);
    for (int arg = 1; arg < argc; ++arg) {
        const char* a = argv[arg];
        // Arguments are checked in order, so an unknown option before --help returns 2 before help
        // is shown.
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(a, "--library") == 0) {
            options.viaLibrary = true;
        } else if (std::strcmp(a, "--game") == 0) {
            options.game = true;
        } else if (std::strcmp(a, "--console") == 0) {
            options.game = options.console = true;
        } else if (std::strcmp(a, "--nodebug") == 0) {
            options.debug = false;
        } else if (std::strcmp(a, "--net") == 0) {
            options.game = options.net = true;
        } else if (std::strcmp(a, "--gl") == 0) {
            options.game = options.gl = true;
        } else if (a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "gmrun: unknown option %s\n%s", orm::ShownInLine(a).c_str(), kUsage);
            return 2;
        } else if (!options.path) {
            options.path = a;
        } else if (std::strchr(a, '=')) {
            options.settings.push_back(a);
        } else {
            std::fprintf(stderr, "gmrun: one script at a time\n%s", kUsage);
            return 2;
        }
    }
    if (!options.path) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Only the game's set-up reads them: without it they would be ignored.
    if (!options.game && options.settings.size() > 1) {
        std::fprintf(stderr, "gmrun: name=value arguments need --game, --console, --gl or --net\n%s", kUsage);
        return 2;
    }
    // -1 tells main to go on and run the script.
    return -1;
}

const char* FileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    // "dir/x.gm" gives "x.gm"; a path without '/' is returned whole.
    return slash ? slash + 1 : path;
}

int ReadScript(const char* path, std::string& source)
{
    FILE* f = std::fopen(path, "rb");
    bool ok = f != nullptr;
    if (f) {
        // The size first: a file larger than the compiler takes is refused
        // before it is read, and one that fits is read into a string of its
        // size, the only copy of the text.
        struct stat st;
        // Only a regular file has a meaningful st_size; a pipe or device skips this and is limited
        // by the check in the read loop.
        if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && u64(st.st_size) > kGmMaxSourceLength) {
            std::fclose(f);
            gmMachineLog log;
            // The message comes from the same function the compiler uses, written to a local log
            // and then prefixed with the file name.
            gmSourceTooLarge(&log, u64(st.st_size));
            bool restart = true;
            while (const char* line = log.NextLine(restart))
                std::fprintf(stderr, "%s: %s", orm::ShownInLine(FileName(path)).c_str(), line);
            return 1;
        }
        if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) source.reserve(size_t(st.st_size));
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
            // Checked before appending, so source never holds more than kGmMaxSourceLength bytes.
            if (source.size() + n > kGmMaxSourceLength) {
                // Grown while being read (or no regular file): refused the same way.
                std::fclose(f);
                std::fprintf(stderr, "%s: error (1) source of more than %llu bytes is larger than the compiler takes\n",
                             orm::ShownInLine(FileName(path)).c_str(),
                             static_cast<unsigned long long>(kGmMaxSourceLength));
                return 1;
            }
            source.append(buffer, n);
        }
        // fread returning 0 can mean end of file or a read error; ferror tells them apart.
        ok = !std::ferror(f);
        std::fclose(f);
    }
    // Also reached when fopen fails, giving status 2.
    if (!ok) {
        std::fprintf(stderr, "gmrun: cannot read %s\n", orm::ShownInLine(path).c_str());
        return 2;
    }
    return 0;
}

void WatchRunErrors() { gmMachineCallback = &OnMachineEvent; }

void StopWatchingRunErrors() { gmMachineCallback = nullptr; }

// Each script frame advances game time by one script tick.
i32 Frame::StepMilliseconds() { return kScriptMillisecondsPerTick; }

int CompileAndRun(gmMachine& machine, const Options& options, const std::string& source, const char* name,
                  Frame& frame)
{
    // Set before compiling so that the compiled code carries debug information or not.
    machine.SetDebugMode(options.debug);
    static const gmFunctionEntry kPrint[] = {{"print", &Print, nullptr}};
    // Registered before compiling so the script can call print from its first statement.
    machine.AddFunctionTable(kPrint, 1);

    // Scanned before compiling; an empty script only gets a warning and is not counted as an
    // error.
    const bool empty = HoldsNoStatements(source);
    int errors = 0;
    if (options.viaLibrary) {
        gmStreamBufferDynamic library;
        errors = machine.CompileLibrary(source.c_str(), library);
        // A failed library run counts as one error, as a compile error does.
        if (!errors && !machine.RunCompiledLibrary(library, nullptr, false, nullptr, name)) errors = 1;
    } else {
        // A failure to start its thread counts as an error too ("stack overflow").
        errors = machine.RunSource(source.c_str(), nullptr, false, name);
    }
    // Written before the error check so compile errors are shown before status 1 is returned.
    PrintCompileLog(machine, name);
    if (empty) std::fprintf(stderr, "gmrun: %s is empty or holds only comments; a script needs a statement\n",
                           orm::ShownInLine(name).c_str());
    if (errors) return 1;

    int frames = 0;
    // Order per frame: Begin, the script frame, EndDrawing, the log written out, then End, so End
    // sees a machine whose log is empty.
    while (machine.ThreadCount() > 0 && frames < kMaxFrames) {
        frame.Begin();
        RunScriptFrame(&machine, frame.StepMilliseconds());
        frame.EndDrawing();
        machine.GetLog().PrintAllAndClear(stderr);
        frame.End(machine);
        ++frames;
        // An interrupt ends the run at once with status 2, whatever threads remain.
        if (frame.Interrupted()) return 2;
    }
    if (machine.ThreadCount() > 0) {
        std::fprintf(stderr, "gmrun: threads still running after %d frames\n", kMaxFrames);
        return 2;
    }
    // Without a run error, a script whose threads all finished exits 0.
    return g_runError ? 1 : 0;
}

}  // namespace gmrun
