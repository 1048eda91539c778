// Crunch texture files: the texture and level records, then every level
// unpacked into buffers of exactly the size the records give.
#include <vector>

#include "engine/gfx/crunch/crunch_decoder.h"
#include "tests/fuzz/fuzz_harness.h"

FUZZ_HARNESS {
    if (size > 0xFFFFFFFFu) return 0;
    const u32 n = static_cast<u32>(size);
    crunch::TextureInfo_s info;
    if (!crunch::GetTextureInfo(data, n, &info)) return 0;
    crunch::Context_s* context = crunch::UnpackBegin(data, n);
    if (!context) return 0;
    for (u32 level = 0; level < info.levels; ++level) {
        crunch::LevelInfo_s li;
        if (!crunch::GetLevelInfo(data, n, level, &li)) break;
        const u64 faceBytes = u64(li.blocksX) * li.blocksY * li.bytesPerBlock;
        if (li.faces > crunch::kMaxFaces || faceBytes > (64u << 20)) break;
        std::vector<std::vector<u8>> faces(li.faces, std::vector<u8>(faceBytes));
        void* pointers[crunch::kMaxFaces] = {};
        for (u32 f = 0; f < li.faces; ++f) pointers[f] = faces[f].data();
        if (!crunch::UnpackLevel(context, pointers, static_cast<u32>(faceBytes), 0, level)) break;
    }
    crunch::UnpackEnd(context);
    return 0;
}
