/*
 * Builds the one-line refusal for a path holding a NUL and delivers it one of two ways: on the
 * debug output for calls that answer a failure value, or in the thread's machine log for calls
 * that raise a script error.
 */
#include "script/gmPath.h"

#include <string>

#include "engine/core/debug_stream.h"
#include "engine/core/std_string.h"
#include "script/gmMachine.h"
#include "script/gmThread.h"

namespace {
// A path longer than this is shown by its beginning and its end.
constexpr size_t kShownPathBytes = 1024;
}  // namespace

std::string gmPathRefusalLine(const char* call, std::string_view path)
{
    return std::string(call) + ": `" + orm::ShownInLine(path, kShownPathBytes) +
           "` refused: the path holds a NUL byte";
}

bool gmSayPathRefused(const char* call, std::string_view path)
{
    // The refusal line has no break of its own, so one is added before writing.
    const std::string line = gmPathRefusalLine(call, path) + "\n";
    orm::WriteDebugOutput(line.data(), line.size());
    // Always true, so that gmPathRefused's `&&` answers true once the line is written.
    return true;
}

int gmPathRefusedError(gmThread* thread, const char* call, std::string_view path)
{
    thread->GetMachine()->GetLog().PrintText(gmPathRefusalLine(call, path));
    return GM_EXCEPTION;
}
