// Linked into the tools whose standard output carries their results (a
// listing, a reference page, a script's prints): the engine's debug text goes
// to standard error alone. The engine starts before main and may already
// print while it loads Config.xml, so this runs in a constructor of priority
// 101, before the engine's own.
#include "engine/core/debug_printf.h"

namespace {

__attribute__((constructor(101))) void KeepStandardOutputForResults() { SetDebugPrintfStandardOutput(false); }

}  // namespace
