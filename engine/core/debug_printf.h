// Developer text: formatted into at most 4096 bytes and written to standard output.
#pragma once

void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace orm {
// Where developer text goes besides standard output (a debugger console, a log
// window). The hook receives each formatted text; null removes it.
using DebugOutputHook_t = void (*)(const char* text);
void SetDebugOutputHook(DebugOutputHook_t hook);
}  // namespace orm
