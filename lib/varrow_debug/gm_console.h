// The script console's diagnostic print. Reporters pass their source path,
// their function's signature text, the line and a category tag ("COLLADA",
// "GM", "DEBUG", "CONSOLE").
//
// There is no console window yet: PrintfAt writes each message to the debug
// output as one piece, "PATH(LINE): FUNCTION: [TAG] TEXT", with a line feed
// after a text that does not end in one.
#pragma once
#include "engine/core/types.h"

namespace varrow_debug {

class gmConsole {
public:
    // console may be null (no console): the message still reaches the debug
    // output. tag may be null.
    static void PrintfAt(gmConsole* console, const char* file, const char* function, u32 line, const char* tag,
                         const char* format, ...) __attribute__((format(printf, 6, 7)));
};

// The program's console; null while there is none.
gmConsole* GetConsole();

}  // namespace varrow_debug
