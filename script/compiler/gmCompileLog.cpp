/*
 * Formats a printf-style message into a 2049-byte stack buffer and hands the line to LogLine.
 */
#include "script/compiler/gmCompileLog.h"

#include <cstdarg>
#include <cstdio>

void gmCompileLog::Printf(const char* format, ...) {
    char text[2049];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogLine(text);
}
