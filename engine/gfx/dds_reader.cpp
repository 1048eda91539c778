/*
 * Loads a DDS texture, from a mounted file or a copy of caller memory, and serves its mip levels.
 * Both loaders reset the reader with Free and pass the file buffer to Accept. Accept checks the
 * magic, copies the header words, and has ParseHeader derive the kind, the engine pixel format and
 * the payload size that the edges and mip count call for. The payload then either points into the
 * file buffer or, for a short file, is a zero-padded copy owned by the reader, with the file
 * buffer released. GetLevel finds a level by summing the sizes of the levels before it.
 */
#include "engine/gfx/dds_reader.h"

#include <cstring>

#include "engine/core/allocator.h"
#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"
#include "engine/file/mount_manager.h"
#include "engine/gfx/pixel_format.h"

namespace orm {
namespace {

constexpr u32 kMagic = 0x20534444;  // "DDS "
// The magic word, followed by the header words kept in m_header.
constexpr u32 kHeaderBytes = 4 + 4 * DdsReader::kHeaderWords;

constexpr u32 kFlagCaps = 0x1;
constexpr u32 kPixelAlphaPixels = 0x1;
constexpr u32 kPixelAlpha = 0x2;
constexpr u32 kPixelFourCC = 0x4;
constexpr u32 kPixelRgb = 0x40;
constexpr u32 kPixelLuminance = 0x20000;
constexpr u32 kCapsComplex = 0x8;
constexpr u32 kCaps2Cube = 0x200;
constexpr u32 kCaps2AllFaces = 0xFC00;
constexpr u32 kCaps2Volume = 0x200000;

// Direct3D 9 format codes that the RGB layouts name.
enum D3DFormat_e : u32 {
    kD3DR8G8B8 = 20,
    kD3DA8R8G8B8 = 21,
    kD3DX8R8G8B8 = 22,
    kD3DR5G6B5 = 23,
    kD3DX1R5G5B5 = 24,
    kD3DA1R5G5B5 = 25,
    kD3DA4R4G4B4 = 26,
    kD3DA8 = 28,
    kD3DX4R4G4B4 = 30,
    kD3DA8B8G8R8 = 32,
    kD3DX8B8G8R8 = 33,
    kD3DP8 = 41,
    kD3DL8 = 50,
};

// The Direct3D 9 code of an uncompressed layout, 0 when unknown.
u32 D3DFormatOf(u32 pixelFlags, u32 bits, u32 redMask, u32 alphaMask) {
    // Flags are compared whole, so luminance or alpha combined with other bits is not matched
    // here.
    if (pixelFlags == kPixelLuminance) return kD3DL8;
    if (pixelFlags == kPixelAlpha) return kD3DA8;
    if (pixelFlags != kPixelRgb && pixelFlags != (kPixelRgb | kPixelAlphaPixels)) return 0;
    switch (bits) {
        case 8:
            return kD3DP8;
        case 16:
            // 16-bit layouts are told apart by alpha mask first, then by red mask. For example,
            // 0xF800 leaves six bits for green, so the layout is 5-6-5.
            if (alphaMask == 0x8000) return kD3DA1R5G5B5;
            if (alphaMask == 0xF000) return kD3DA4R4G4B4;
            if (alphaMask) return 0;
            if (redMask == 0xF800) return kD3DR5G6B5;
            if (redMask == 0x7C00) return kD3DX1R5G5B5;
            if (redMask == 0x0F00) return kD3DX4R4G4B4;
            return 0;
        case 24:
            return kD3DR8G8B8;
        case 32:
            // Red in the top byte means ARGB order and red in the low byte means ABGR; any other
            // red mask with alpha is unknown.
            if (alphaMask) return redMask == 0xFF0000 ? kD3DA8R8G8B8 : redMask == 0xFF ? kD3DA8B8G8R8 : 0u;
            return redMask == 0xFF0000 ? kD3DX8R8G8B8 : kD3DX8B8G8R8;
        default:
            return 0;
    }
}

}  // namespace

void DdsReader::Free() {
    // The file buffer is always owned. The payload is owned only when Accept made a padded copy;
    // otherwise it points into the file buffer.
    if (m_ownsPayload) EngineFree(m_payload);
    EngineFree(m_file);
    m_file = m_payload = nullptr;
    m_ownsPayload = false;
    // Zeroing the header here lets Accept leave the tail of a short header as zeros.
    std::memset(m_header, 0, sizeof m_header);
    m_kind = m_format = m_bits = m_minLevelSize = m_payloadSize = 0;
}

bool DdsReader::Load(const char* path) {
    Free();
    MountManager_c* mounts = GetMountManager();
    if (!mounts || !path) return false;
    // A file without the magic is not read further.
    WholeFileCheck_s check;
    check.headBytes = 4;
    check.headAccepted = [](const u8* head, u32 count) {
        u32 magic = 0;
        if (count == 4) std::memcpy(&magic, head, 4);
        return magic == kMagic;
    };
    const u64 size = mounts->ReadWholeFile(path, &m_file, false, kMaxWholeFileBytes, &check);
    if (check.tooLarge)
        DebugPrintf("%s: %s; not read\n", ShownInLine(path).c_str(),
                    TooLargeReason(check.size, kMaxWholeFileBytes, "a DDS file").c_str());
    if (check.noRoom) DebugPrintf("%s: %s; not read\n", ShownInLine(path).c_str(), NoRoomReason(check.size).c_str());
    return Accept(size, path);
}

bool DdsReader::LoadFromMemory(const u8* data, u64 size) {
    Free();
    if (size == 0 || !(m_file = static_cast<u8*>(EngineAllocBulk(size, 16)))) return false;
    std::memcpy(m_file, data, size);
    return Accept(size, "(memory)");
}

bool DdsReader::Accept(u64 size, const char* name) {
    if (size < 4) {
        Free();
        return false;
    }
    u32 magic;
    std::memcpy(&magic, m_file, 4);
    if (magic != kMagic) {
        Free();
        return false;
    }
    // A header cut short reads as zeros.
    std::memcpy(m_header, m_file + 4, size >= kHeaderBytes ? kHeaderBytes - 4 : size - 4);
    if (!ParseHeader()) {
        Free();
        return false;
    }
    const u64 held = size > kHeaderBytes ? size - kHeaderBytes : 0;
    // The whole payload is present, so it is used in place and m_ownsPayload stays false.
    if (held >= m_payloadSize) {
        m_payload = m_file + kHeaderBytes;
        return true;
    }
    // A short file loads when it holds at least the top level (of the first
    // face): the smaller levels it lacks read as zeros. One that cannot hold
    // its top level is refused before anything is allocated for it.
    const u64 top = GetLevelLayout(m_format, GetWidth(), GetHeight(), 0).Size();
    if (held < top) {
        DebugPrintf("%s: the DDS file holds %llu bytes of pixels, its top level needs %llu; refused\n",
                    ShownInLine(name ? name : "").c_str(),
                    static_cast<unsigned long long>(held), static_cast<unsigned long long>(top));
        Free();
        return false;
    }
    // For example, with a payload size of 1000 and 700 bytes held, 700 are copied and the last 300
    // zeroed. The file buffer is then freed, since nothing points into it any more.
    m_payload = static_cast<u8*>(EngineAllocBulk(m_payloadSize, 16));
    if (!m_payload) {
        Free();
        return false;
    }
    m_ownsPayload = true;
    std::memcpy(m_payload, m_file + kHeaderBytes, held);
    std::memset(m_payload + held, 0, m_payloadSize - held);
    EngineFree(m_file);
    m_file = nullptr;
    return true;
}

bool DdsReader::ParseHeader() {
    m_bits = m_header[kBitCount];
    const u32 alphaMask = m_header[kFlags] & kFlagCaps ? m_header[kAlphaMask] : 0;
    m_kind = kTexture2D;
    if (m_header[kCaps] & kCapsComplex) {
        // A cube map counts as one only with all six face bits set; a partial cube stays a 2D
        // texture.
        if (m_header[kCaps2] & kCaps2Cube) {
            if ((m_header[kCaps2] & kCaps2AllFaces) == kCaps2AllFaces) m_kind = kTextureCube;
        } else if (m_header[kCaps2] & kCaps2Volume) {
            m_kind = kTextureVolume;
        }
    }
    const u32 pixelFlags = m_header[kPixelFlags];
    m_minLevelSize = 0;
    // FourCC formats must be block formats. Their bit count and smallest level size come from the
    // format, not the header.
    if (pixelFlags == kPixelFourCC || pixelFlags == (kPixelFourCC | kPixelAlphaPixels)) {
        m_format = PixelFormatFromD3DFormat(m_header[kFourCC]);
        if (!IsBlockFormat(m_format)) m_format = kPixelUnknown;
        m_bits = GetPixelFormatBits(m_format);
        m_minLevelSize = GetBlockBytes(m_format);
    } else {
        m_format = PixelFormatFromD3DFormat(D3DFormatOf(pixelFlags, m_bits, m_header[kRedMask], alphaMask));
    }
    // Sizes come from the format and the edges alone; a mip count the edges
    // cannot have is refused before anything is allocated.
    const u32 mips = m_header[kMipCount];
    const u32 width = m_header[kWidth], height = m_header[kHeight];
    u64 size = 0;
    if (m_format && mips <= GetFullChainLevels(width, height))
        size = GetTextureDataSize(width, height, mips, m_format, m_kind);
    // The payload size is held in 32 bits. A size of 4 GiB or more gives 0, as an unknown format
    // or an impossible mip count does, and ParseHeader fails.
    m_payloadSize = size < 0x100000000ull ? static_cast<u32>(size) : 0;
    return m_payloadSize != 0;
}

u32 DdsReader::GetLevelCount() const {
    // Without the mip-count flag the field is ignored; a zero field also means one level.
    if (!(m_header[kFlags] & kFlagMipCount)) return 1;
    return m_header[kMipCount] ? m_header[kMipCount] : 1;
}

const u8* DdsReader::GetLevel(u32 level, u32* size, u32* pitch) const {
    if (m_kind != kTexture2D || !m_payload || level >= GetLevelCount()) return nullptr;
    u64 offset = 0;
    // Levels are packed in order from the top, so a level starts after the summed sizes of all
    // levels above it.
    for (u32 i = 0; i < level; ++i) offset += GetLevelLayout(m_format, GetWidth(), GetHeight(), i).Size();
    const LevelLayout_s layout = GetLevelLayout(m_format, GetWidth(), GetHeight(), level);
    // A level reaching past the payload that ParseHeader sized gives null instead of a pointer
    // beyond it.
    if (offset + layout.Size() > m_payloadSize) return nullptr;
    if (size) *size = static_cast<u32>(layout.Size());
    if (pitch) *pitch = layout.rowBytes;
    return m_payload + offset;
}

}  // namespace orm
