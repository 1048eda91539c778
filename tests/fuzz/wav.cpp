// WAV files: the chunks, the format and the samples decoded into memory.
#include "engine/audio/codec.h"
#include "tests/fuzz/fuzz_file_harness.h"

FUZZ_HARNESS {
    const std::string path = fuzz::MemoryFile(data, size, "fuzz.wav");
    orm::WAVLoader_c wav;
    if (!path.empty() && wav.Open(path.c_str()) && wav.Load(false)) fuzz::Touch(wav.GetData(), wav.GetDataSize());
    return 0;
}
