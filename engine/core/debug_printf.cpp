#include "engine/core/debug_printf.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/debug_stream.h"
#include "engine/core/std_string.h"

namespace {
std::atomic<bool> g_toStandardOutput{true};

// A text longer than the buffer keeps its beginning and its end (its reason
// and line break) and says in its middle how much it leaves out. Apart from
// DebugPrintf, so that a line that fits costs what it did; the long one is
// formatted once more, at the length the first pass gave.
[[gnu::noinline, gnu::cold]] void FormatLongText(char* text, size_t size, size_t length, const char* format,
                                                 va_list args) __attribute__((format(printf, 4, 0)));
void FormatLongText(char* text, size_t size, size_t length, const char* format, va_list args) {
    orm::FormatMeasuredShortenedV(text, size, length, format, args);
}
}  // namespace

void SetDebugPrintfStandardOutput(bool on) { g_toStandardOutput.store(on, std::memory_order_relaxed); }

void DebugPrintf(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n >= static_cast<int>(sizeof(text))) {
        va_start(args, format);
        FormatLongText(text, sizeof(text), static_cast<size_t>(n), format, args);
        va_end(args);
    }
    const size_t length = std::strlen(text);
    orm::WriteDebugOutput(text, length);
    if (!g_toStandardOutput.load(std::memory_order_relaxed)) return;
    // Where standard output is the file the debug output already went to (a
    // terminal shows both), the text is there once: a second copy would show
    // every line twice, a "said once" line among them.
    if (orm::DebugOutputReachesStandardOutput()) return;
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}
