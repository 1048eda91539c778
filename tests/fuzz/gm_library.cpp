// Compiled script libraries ("gml0"): every check of the loader (loaded, not run).
#include "script/compiler/gmStreamBuffer.h"
#include "script/gmLibrary.h"
#include "tests/fuzz/fuzz_script_harness.h"

FUZZ_HARNESS {
    if (size > 0x7FFFFFFF) return 0;
    gmMachine& machine = fuzz::Machine();
    gmStreamBufferStatic stream(data, static_cast<u32>(size));
    gmLoadCompiledLibrary(&machine, stream, "fuzz.gmm");
    fuzz::AfterInput(machine);
    return 0;
}
