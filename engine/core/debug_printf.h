// Developer text: formatted into at most 4096 bytes (a longer text is
// shortened in its middle, so it keeps its end and line break), sent to the
// debug output (engine/core/debug_stream.h) and written to standard output,
// unless standard output is the very file the debug output writes to (a
// terminal that shows both, or 2>&1): there it is written once. Whether the
// two are one file is decided once; code that points standard output or error
// elsewhere calls orm::DebugOutputsChanged.
#pragma once

void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether DebugPrintf also writes to standard output (on by default). Script
// tools turn it off so that their standard output carries only what scripts
// print; the engine starts (and may print) before main, so they turn it off
// in a constructor of priority 101, which runs before the engine's.
void SetDebugPrintfStandardOutput(bool on);
