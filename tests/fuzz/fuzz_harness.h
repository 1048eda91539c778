// Shared by the fuzz harnesses: each defines LLVMFuzzerTestOneInput over one
// reader of outside data. Built with libFuzzer (FUZZ=libfuzzer) or with the
// replay driver (fuzz_replay.cpp) otherwise.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/types.h"

#define FUZZ_HARNESS extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)

namespace fuzz {

// Touches every byte of a block, so that a block the reader hands out that
// reaches past its allocation is caught by the sanitizers.
inline u32 Touch(const u8* bytes, u64 count) {
    u32 sum = 0;
    for (u64 i = 0; i < count; ++i) sum += bytes[i];
    return sum;
}

}  // namespace fuzz
