// DDS texture files: the header, the payload (a short file's zero tail) and
// every level handed out, read whole.
#include "engine/gfx/dds_reader.h"
#include "tests/fuzz/fuzz_harness.h"

FUZZ_HARNESS {
    orm::DdsReader dds;
    if (!dds.LoadFromMemory(data, size)) return 0;
    fuzz::Touch(dds.GetPayload(), dds.GetPayloadSize());
    for (u32 level = 0; level < dds.GetLevelCount(); ++level) {
        u32 bytes = 0, pitch = 0;
        if (const u8* p = dds.GetLevel(level, &bytes, &pitch)) fuzz::Touch(p, bytes);
    }
    return 0;
}
