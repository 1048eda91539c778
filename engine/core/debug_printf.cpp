#include "engine/core/debug_printf.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace orm {
namespace {
std::atomic<DebugOutputHook_t> g_debugOutputHook{nullptr};
}
void SetDebugOutputHook(DebugOutputHook_t hook) { g_debugOutputHook.store(hook); }
}  // namespace orm

void DebugPrintf(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (orm::DebugOutputHook_t hook = orm::g_debugOutputHook.load()) hook(text);
    std::fputs(text, stdout);
    std::fflush(stdout);
}
