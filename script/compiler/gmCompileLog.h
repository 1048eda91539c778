// Where the compiler writes its messages: one text per line, without a line
// ending. The script machine hands its log in through a small adapter; tests
// collect the lines.
#pragma once
#include "engine/core/types.h"

class gmCompileLog {
public:
    virtual ~gmCompileLog() = default;
    virtual void LogLine(const char* text) = 0;

    // Formats into at most 2048 characters and logs the result.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
