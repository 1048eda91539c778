#include "engine/core/debug_printf.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/debug_stream.h"

void DebugPrintf(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    orm::WriteDebugOutput(text, std::strlen(text));
    std::fputs(text, stdout);
    std::fflush(stdout);
}
