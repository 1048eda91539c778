// Data packs: the checksum, unscrambling, inflation and the value inside.
#include <vector>

#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/data_pack.h"
#include "script/gmVariable.h"
#include "tests/fuzz/fuzz_script_harness.h"

// The input is copied into a vector because OpenMemory reads from one, then decoded as a single
// script value on the shared machine, and AfterInput is handed the machine afterwards.
FUZZ_HARNESS {
    gmMachine& machine = fuzz::Machine();
    std::vector<u8> bytes(data, data + size);
    varrow_misc::BinaryStreamerMemory streamer;
    streamer.OpenMemory(varrow_misc::BinaryStreamerMemory::kRead, &bytes);
    gmVariable value;
    varrow_misc::UnpackScriptValue(&machine, streamer, value);
    fuzz::AfterInput(machine);
    return 0;
}
