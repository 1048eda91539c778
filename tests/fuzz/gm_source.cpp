// Script source: the scanner, parser and code generator (compiled, not run).
#include <string>

#include "tests/fuzz/fuzz_script_harness.h"

FUZZ_HARNESS {
    gmMachine& machine = fuzz::Machine();
    const std::string source(reinterpret_cast<const char*>(data), size);
    int errors = 0;
    machine.CompileFunction(source.c_str(), &errors, "fuzz.gm");
    fuzz::AfterInput(machine);
    return 0;
}
