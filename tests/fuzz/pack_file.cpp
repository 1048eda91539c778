// Pack archives: the input is a 16-bit little-endian index length, the index
// file, then the data file; the pack is opened from the in-memory file system
// and every entry it lists is opened and read whole.
#include <memory>
#include <vector>

#include "engine/core/path.h"
#include "engine/file/pack_file.h"
#include "tests/fuzz/fuzz_file_harness.h"

FUZZ_HARNESS {
    if (size < 2) return 0;
    const size_t indexBytes = std::min<size_t>(size_t(data[0]) | size_t(data[1]) << 8, size - 2);
    const std::string platform = orm::GetPlatformName();
    fuzz::MemoryFile(data + 2, indexBytes, ("fuzzpack.pki" + platform).c_str());
    fuzz::MemoryFile(data + 2 + indexBytes, size - 2 - indexBytes, ("fuzzpack.pkd" + platform).c_str());
    orm::PackFile_c pack("memory:fuzzpack");
    if (const orm::Array<u32>* hashes = pack.GetEntryHashes()) {
        std::vector<u8> bytes;
        for (i32 i = 0; i < hashes->Size(); ++i) {
            std::unique_ptr<orm::Stream_c> entry(pack.OpenEntry((*hashes)[i]));
            if (!entry) continue;
            const i64 n = entry->Size();
            if (n < 0 || n > (64 << 20)) continue;
            bytes.resize(size_t(n));
            entry->Read(bytes.data(), u32(n));
        }
    }
    return 0;
}
