// DirectDraw Surface (DDS) files: the header's pixel format mapped to the
// engine's pixel formats, the payload sized and kept in memory, and the mip
// levels of two-dimensional textures handed out from it. Cube maps are parsed
// and sized (their levels are not handed out); volume textures and the DX10
// header are refused.
#pragma once
#include "engine/core/types.h"

namespace orm {

class DdsReader {
public:
    // Header words (the 124 bytes after the magic, as 32-bit words).
    enum HeaderWord_e {
        kHeaderSize = 0,
        kFlags = 1,
        kHeight = 2,
        kWidth = 3,
        kMipCount = 6,
        kPixelFlags = 19,
        kFourCC = 20,
        kBitCount = 21,
        kRedMask = 22,
        kAlphaMask = 25,
        kCaps = 26,
        kCaps2 = 27,
        kHeaderWords = 31,
    };
    static constexpr u32 kFlagMipCount = 0x20000;

    DdsReader() = default;
    ~DdsReader() { Free(); }
    DdsReader(const DdsReader&) = delete;
    DdsReader& operator=(const DdsReader&) = delete;

    // Reads the file through the mount manager and keeps its payload. False for
    // a missing or empty file, a wrong magic, a format the engine does not know,
    // a volume texture, edges above 16384, more mip levels than the edges allow
    // and payloads of 4 GiB or more. A file shorter than its header promises
    // still loads when it holds the whole top level: the missing smaller
    // levels read as zeros; one that cannot hold its top level is refused
    // (and logged).
    bool Load(const char* path);
    // The same for a file already in memory (the bytes are copied).
    bool LoadFromMemory(const u8* data, u64 size);
    // Kind, format, bits, minimum level size and payload size from the header;
    // true when the payload size is not 0.
    bool ParseHeader();

    // Mip level `level` of a two-dimensional texture: its first byte, its size
    // and its row pitch (rows of 4x4 blocks for the block formats), each level
    // sized from its own edges. Null for other kinds and for levels past the
    // header's mip count (only level 0 without the mip-count flag).
    const u8* GetLevel(u32 level, u32* size, u32* pitch) const;

    u32 GetKind() const { return m_kind; }
    u32 GetFormat() const { return m_format; }
    u32 GetBits() const { return m_bits; }
    u32 GetMinLevelSize() const { return m_minLevelSize; }
    u32 GetPayloadSize() const { return m_payloadSize; }
    const u8* GetPayload() const { return m_payload; }
    u32 GetWidth() const { return m_header[kWidth]; }
    u32 GetHeight() const { return m_header[kHeight]; }
    u32 GetHeaderWord(u32 index) const { return index < kHeaderWords ? m_header[index] : 0; }
    // The levels GetLevel hands out: the mip count with the mip-count flag (at
    // least 1), else 1.
    u32 GetLevelCount() const;

private:
    void Free();
    // Checks the file in m_file (size bytes) and takes its payload.
    bool Accept(u64 size, const char* name);

    u32 m_kind = 0;
    u32 m_format = 0;
    u32 m_bits = 0;
    u32 m_minLevelSize = 0;
    u32 m_payloadSize = 0;
    u32 m_header[kHeaderWords + 2] = {};
    u8* m_file = nullptr;     // the whole file (engine heap)
    u8* m_payload = nullptr;  // in m_file, or a zero-tailed copy of a short file's
    bool m_ownsPayload = false;
};

}  // namespace orm
