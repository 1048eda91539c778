// gmrun [--library] [--game] FILE.gm: compiles a script and runs it on a fresh
// script machine the way the game runs its boot script, frame by frame, until
// no thread is left. With --library the script is compiled into a compiled
// library first, and the library is loaded and run instead. With --game the
// game's own script libraries are registered too, as the game registers them.
// print(value) writes the value's text and a line break to standard output;
// the machine log goes to standard error after every frame. Exit status 0
// when the script ran, 1 on a compile or run error, 2 on a usage or file
// error or when threads are still alive after the frame limit.
#include "app/main/script_setup.h"
#include "lib/varrow_misc/file_buffer.h"
#include "script/compiler/gmScanner.h"
#include "script/gmLibrary.h"
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxFrames = 20000;

bool g_runError = false;

bool OnMachineEvent(gmMachine*, gmMachineEvent event, const void*)
{
    if (event == MC_THREAD_EXCEPTION) g_runError = true;
    return false;
}

int Print(gmThread* thread)
{
    char buffer[2048];
    const gmVariable value = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
    const char* text = value.GetTextOrFormat(thread->GetMachine(), buffer, sizeof(buffer));
    const size_t length = value.IsString() ? size_t(value.m_string->GetLength()) : std::strlen(text);
    std::fwrite(text, 1, length, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return GM_OK;
}

bool ReadFile(const char* path, std::string& out)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    bool viaLibrary = false;
    bool game = false;
    int arg = 1;
    for (; arg < argc - 1; ++arg) {
        if (std::strcmp(argv[arg], "--library") == 0) viaLibrary = true;
        else if (std::strcmp(argv[arg], "--game") == 0) game = true;
        else break;
    }
    if (arg != argc - 1) {
        std::fprintf(stderr, "usage: gmrun [--library] [--game] FILE.gm\n");
        return 2;
    }
    const char* path = argv[arg];
    std::string source;
    if (!ReadFile(path, source)) {
        std::fprintf(stderr, "gmrun: cannot read %s\n", path);
        return 2;
    }

    // The game reads every whole file through the gzip hook.
    if (game) SetFileLoadFunctor(ReadGzipFileHook);
    gmMachineCallback = &OnMachineEvent;
    int status = 0;
    {
        gmMachine machine;
        machine.SetDebugMode(false);
        RegisterStandardScriptLibraries(&machine);
        if (game) RegisterGameScriptLibraries(&machine);
        gmScannerSetDebugCommentLevel(0);
        gmScannerSetDebugCommentLevel(3);
        static const gmFunctionEntry kPrint[] = {{"print", &Print, nullptr}};
        machine.AddFunctionTable(kPrint, 1);

        int errors = 0;
        if (viaLibrary) {
            gmStreamBufferDynamic library;
            errors = machine.CompileLibrary(source.c_str(), library);
            if (!errors && !machine.RunCompiledLibrary(library, nullptr, false, nullptr, path)) errors = 1;
        } else {
            errors = machine.RunSource(source.c_str(), nullptr, false, path);
        }
        machine.GetLog().PrintAllAndClear(stderr);
        if (errors) {
            status = 1;
        } else {
            int frames = 0;
            while (machine.ThreadCount() > 0 && frames < kMaxFrames) {
                RunScriptFrame(&machine, kScriptMillisecondsPerTick);
                machine.GetLog().PrintAllAndClear(stderr);
                ++frames;
            }
            if (machine.ThreadCount() > 0) {
                std::fprintf(stderr, "gmrun: threads still running after %d frames\n", kMaxFrames);
                status = 2;
            } else if (g_runError) {
                status = 1;
            }
        }
        if (game) ShutdownGameScriptLibraries(&machine);
    }
    gmMachineCallback = nullptr;
    return status;
}
