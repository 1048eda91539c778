// Ogg Vorbis files: the headers and the samples decoded into memory, then the
// same file streamed as music is. Ogg pages carry a checksum that the reader
// checks, so that nearly every mutation would only make a page to skip: the
// harness first puts the right checksum into every whole page it finds.
#include <vector>

#include "engine/audio/codec.h"
#include "engine/audio/codec_streamer.h"
#include "engine/audio/mixer_sound.h"
#include "engine/core/resource.h"
#include "tests/fuzz/fuzz_file_harness.h"

namespace {

u32 OggCrc(const u8* p, size_t n) {
    static const auto table = [] {
        std::vector<u32> t(256);
        for (u32 i = 0; i < 256; ++i) {
            u32 r = i << 24;
            for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    u32 crc = 0;
    for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
    return crc;
}

// Page: "OggS", version, flags, granule (8), serial (4), sequence (4), crc (4),
// segment count, lacing values, body.
void FixPageChecksums(std::vector<u8>& b) {
    for (size_t at = 0; at + 27 <= b.size(); ++at) {
        if (b[at] != 'O' || b[at + 1] != 'g' || b[at + 2] != 'g' || b[at + 3] != 'S') continue;
        const size_t segments = b[at + 26];
        if (at + 27 + segments > b.size()) break;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += b[at + 27 + i];
        const size_t length = 27 + segments + body;
        if (at + length > b.size()) break;
        for (int i = 0; i < 4; ++i) b[at + 22 + i] = 0;
        const u32 crc = OggCrc(&b[at], length);
        for (int i = 0; i < 4; ++i) b[at + 22 + i] = static_cast<u8>(crc >> (8 * i));
        at += length - 1;
    }
}

}  // namespace

FUZZ_HARNESS {
    std::vector<u8> bytes(data, data + size);
    FixPageChecksums(bytes);
    const std::string path = fuzz::MemoryFile(bytes.data(), bytes.size(), "fuzz.ogg");
    if (path.empty()) return 0;
    {
        orm::OGGLoader_c ogg;
        if (ogg.Open(path.c_str()) && ogg.Load(false)) fuzz::Touch(ogg.GetData(), ogg.GetDataSize());
    }
    auto sound = orm::ResourceRef<orm::MixerSound_c>::Adopt(new orm::MixerSound_c());
    if (sound->Load(path.c_str())) {
        orm::OGGStreamer_c streamer(nullptr, sound.Get());
        std::vector<u8> buffer(orm::Codec_c::kStreamBufferSize);
        while (streamer.Read(buffer.data(), static_cast<u32>(buffer.size())) == buffer.size()) {
        }
    }
    return 0;
}
