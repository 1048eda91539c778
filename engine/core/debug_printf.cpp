#include "engine/core/debug_printf.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/debug_stream.h"

namespace {
std::atomic<bool> g_toStandardOutput{true};
}  // namespace

void SetDebugPrintfStandardOutput(bool on) { g_toStandardOutput.store(on, std::memory_order_relaxed); }

void DebugPrintf(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    orm::WriteDebugOutput(text, std::strlen(text));
    if (!g_toStandardOutput.load(std::memory_order_relaxed)) return;
    // Where standard output is the file the debug output already went to (a
    // terminal shows both), the text is there once: a second copy would show
    // every line twice, a "said once" line among them.
    if (orm::DebugOutputReachesStandardOutput()) return;
    std::fputs(text, stdout);
    std::fflush(stdout);
}
