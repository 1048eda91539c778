/*
 * Reads a script file through the virtual file system, falling back to the compiled module at the
 * path plus "m". It then compiles and saves, loads, compiles or runs the text, depending on the
 * flags and on which file opened. Read failures are written to the debug output directly. On any
 * other failure, FlushScriptLog drains and clears the machine's log, with the given path before
 * each line.
 */
#include "app/main/compile_script_file.h"

#include <cstring>
#include <string>

#include "engine/core/debug_stream.h"
#include "engine/core/std_string.h"
#include "engine/file/file_system.h"
#include "engine/file/read_limit.h"
#include "engine/file/virtual_file.h"
#include "script/compiler/gmStreamBuffer.h"
#include "script/gmMachine.h"

namespace {

// Scripts are text of a few megabytes at most; anything larger is no script.
constexpr i64 kMaxScriptBytes = i64(64) << 20;

// The whole file; false when it cannot be read, and when it is larger than a
// script may be (*tooLarge its size).
bool ReadWholeFile(const std::string& path, std::string& out, i64* tooLarge) {
    framework::VirtualFile file;
    if (!file.Open(path.c_str(), "rb")) return false;
    const i64 size = file.GetSize();
    // Only a size over the limit is reported back: a 100 MiB file sets *tooLarge to 104857600. A
    // negative size fails with *tooLarge left at 0.
    if (size > kMaxScriptBytes) *tooLarge = size;
    if (size < 0 || size > kMaxScriptBytes) return false;
    out.assign(static_cast<size_t>(size), '\0');
    // A short read fails the whole load instead of giving back a truncated script.
    return file.Read(out.data(), 1, out.size()) == out.size();
}

void DebugLine(const std::string& text) {
    const std::string line = text + "\n";
    orm::WriteDebugOutput(line.data(), line.size());
}

}  // namespace

void FlushScriptLog(gmMachine* machine, const char* prefix) {
    if (!machine) return;
    bool restart = true;
    // Writes each log line with the prefix in front. The log is cleared afterwards so the same
    // lines are not written again on the next flush.
    while (const char* line = machine->GetLog().NextLine(restart)) {
        if (prefix) orm::WriteDebugOutput(prefix, std::strlen(prefix));
        orm::WriteDebugOutput(line, std::strlen(line));
    }
    machine->GetLog().Clear();
}

bool CompileScriptFile(gmMachine* machine, const char* path, bool compileToModule, bool logErrors,
                       gmFunctionObject** function) {
    if (function) *function = nullptr;
    if (!machine || !path) return false;
    const std::string given = path;
    std::string opened = given;
    std::string text;
    i64 tooLarge = 0, compiledTooLarge = 0;
    if (!ReadWholeFile(opened, text, &tooLarge)) {
        // Appending "m" turns e.g. boot.gm into boot.gmm, the compiled module.
        opened = given + "m";
        if (!ReadWholeFile(opened, text, &compiledTooLarge)) {
            // Said whether or not errors are logged: a missing script is never silent.
            const bool exists = framework::VirtualFile::Exists(given.c_str()) || framework::VirtualFile::Exists(opened.c_str());
            // A size over the limit takes precedence, and the message names the file whose size it
            // was.
            if (tooLarge || compiledTooLarge)
                DebugLine("cannot open the script `" + orm::ShownInLine(tooLarge ? given : opened) + "`: " +
                          orm::TooLargeReason(u64(tooLarge ? tooLarge : compiledTooLarge), u64(kMaxScriptBytes),
                                              "a script") +
                          "; not read");
            else
                DebugLine("cannot open the script `" + orm::ShownInLine(given) + "` (nor `" + orm::ShownInLine(opened) +
                          "`): " + (exists ? "it cannot be read" : "no such file"));
            return false;
        }
    }

    int errors = 0;
    // The only branch that runs nothing: the compiled library is written out as a module and none
    // of it is executed.
    if (!function && compileToModule) {
        gmStreamBufferDynamic library;
        errors = machine->CompileLibrary(text.c_str(), library);
        if (errors == 0) {
            // The module's name is the whole path plus "m", however long.
            const std::string module = given + "m";
            orm::WriteFailure_s failure;
            if (!framework::VirtualFile::WriteWholeFile(module.c_str(), library.GetData(),
                                                       size_t(library.GetLength()), &failure)) {
                if (logErrors)
                    DebugLine("cannot write the compiled module `" + orm::ShownInLine(failure.file) +
                              "`: " + failure.reason);
                return false;
            }
        }
    } else if (opened.find(".gmm") != std::string::npos) {
        gmStreamBufferStatic library(text.data(), u32(text.size()));
        // RunCompiledLibrary's bool result is mapped to one error, so the shared failure path
        // below handles it.
        errors = machine->RunCompiledLibrary(library, nullptr, true, nullptr, given.c_str()) ? 0 : 1;
    } else if (function) {
        *function = machine->CompileFunction(text.c_str(), &errors, given.c_str());
        // A function object is kept only when there are zero errors, so the caller never receives
        // one from a failed compile.
        if (errors) *function = nullptr;
    } else {
        errors = machine->RunSource(text.c_str(), nullptr, true, given.c_str(), nullptr);
    }
    if (errors == 0) return true;
    // A module that failed without logging any line still gets one message naming it.
    if (logErrors && opened.find(".gmm") != std::string::npos && machine->GetLog().LineCount() == 0)
        DebugLine("cannot load the compiled module `" + orm::ShownInLine(opened) + "`");
    // The compiler's lines give the line only: the file goes before each.
    FlushScriptLog(machine, (orm::ShownInLine(given) + ": ").c_str());
    return false;
}
