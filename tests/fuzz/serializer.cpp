// Script-value streams: the serializer's reader, with narrow or wide ids by
// the first byte, reading values until the stream ends or stops making sense.
#include "lib/varrow_misc/script_value_serializer.h"
#include "tests/fuzz/fuzz_script_harness.h"

FUZZ_HARNESS {
    if (size < 1) return 0;
    gmMachine& machine = fuzz::Machine();
    varrow_misc::ScriptValueSerializer reader(data[0] & 1);
    size_t at = 1;
    for (int values = 0; values < 4 && at < size; ++values) {
        size_t consumed = 0;
        reader.DeserializeFrom(&machine, data + at, size - at, &consumed);
        if (consumed == 0) break;
        at += consumed;
    }
    // What the input made is collected at once: a value may be an array of
    // up to a million elements, which the next inputs need not keep company.
    machine.GetLog().Clear();
    machine.RunGarbageCollector(true);
    return 0;
}
