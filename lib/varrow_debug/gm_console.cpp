#include "lib/varrow_debug/gm_console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/core/debug_stream.h"

namespace varrow_debug {

gmConsole* GetConsole() { return nullptr; }

void gmConsole::PrintfAt(gmConsole*, const char* file, const char* function, u32 line, const char* tag,
                         const char* format, ...) {
    // Messages are cut at 4095 characters, as the console keeps them.
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    char prefix[1024];
    std::snprintf(prefix, sizeof(prefix), "%s(%u): %s: ", file ? file : "", line, function ? function : "");
    std::string piece = prefix;
    if (tag) piece.append("[").append(tag, 0, 10).append("] ");
    piece += text;
    orm::WriteDebugOutput(piece.data(), piece.size());
    if (piece.empty() || piece.back() != '\n') orm::WriteDebugOutput("\n", 1);
}

}  // namespace varrow_debug
