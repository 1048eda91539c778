// Ogg Vorbis files: the headers and the samples decoded into memory.
#include "engine/audio/codec.h"
#include "tests/fuzz/fuzz_file_harness.h"

FUZZ_HARNESS {
    const std::string path = fuzz::MemoryFile(data, size, "fuzz.ogg");
    orm::OGGLoader_c ogg;
    if (!path.empty() && ogg.Open(path.c_str()) && ogg.Load(false)) fuzz::Touch(ogg.GetData(), ogg.GetDataSize());
    return 0;
}
