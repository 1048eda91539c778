/*
 * Converts between the engine's pixel-format codes and Direct3D 9 format codes, and derives sizes
 * from a format: bits per texel, bytes per 4x4 block, mip chain length and the layout of each
 * level. GetTextureDataSize sums GetLevelLayout over the levels asked for. GetLevelLayout in turn
 * takes its bits from the kBits table and its block bytes from GetBlockBytes. No function here
 * keeps state, and each one returns 0 or an all-zero layout rather than failing on bad input.
 */
#include "engine/gfx/pixel_format.h"

namespace orm {
namespace {

constexpr u32 FourCC(char a, char b, char c, char d) {
    // The first character lands in the lowest byte, matching a FourCC read as a little-endian u32.
    // Each character goes through u8 first, so a negative char cannot sign-extend over the higher
    // bytes.
    return u32(u8(a)) | (u32(u8(b)) << 8) | (u32(u8(c)) << 16) | (u32(u8(d)) << 24);
}

// Bits per pixel by engine code, 0 to 40.
constexpr u8 kBits[41] = {
    0, 4, 8, 8, 8, 8, 8, 8, 8, 8,          // 0-9
    0, 0, 0, 16, 16, 16, 16, 16, 16, 16,   // 10-19
    24, 32, 32, 32, 32, 32, 0, 0, 0, 16,   // 20-29
    32, 64, 0, 32, 64, 128, 8, 32, 16, 0,  // 30-39
    0,                                     // 40
};

}  // namespace

u32 PixelFormatFromD3DFormat(u32 d3dFormat) {
    // Only the codes listed here map; any other code or FourCC gives kPixelUnknown. kPixelR8,
    // kPixel16Bit, kPixelA2B10G10R10, kPixelTypeless8 and the depth codes are never produced by
    // this function.
    switch (d3dFormat) {
        case FourCC('D', 'X', 'T', '1'): return kPixelDxt1;
        case FourCC('D', 'X', 'T', '2'): return kPixelDxt2;
        case FourCC('D', 'X', 'T', '3'): return kPixelDxt3;
        case FourCC('D', 'X', 'T', '4'): return kPixelDxt4;
        case FourCC('D', 'X', 'T', '5'): return kPixelDxt5;
        case 28: return kPixelA8;
        case 50: return kPixelL8;
        case 41: return kPixelP8;
        case 60: return kPixelV8U8;
        case 23: return kPixelR5G6B5;
        case 24: return kPixelX1R5G5B5;
        case 25: return kPixelA1R5G5B5;
        case 26: return kPixelA4R4G4B4;
        case 30: return kPixelX4R4G4B4;
        case 20: return kPixelR8G8B8;
        case 21: return kPixelA8R8G8B8;
        case 32: return kPixelA8B8G8R8;
        case 22: return kPixelX8R8G8B8;
        case 33: return kPixelX8B8G8R8;
        case 111: return kPixelR16F;
        case 112: return kPixelG16R16F;
        case 113: return kPixelA16B16G16R16F;
        case 114: return kPixelR32F;
        case 115: return kPixelG32R32F;
        case 116: return kPixelA32B32G32R32F;
        default: return kPixelUnknown;
    }
}

// kBits holds u8 entries, so sizeof gives its 41 entries; codes past 40 return 0 instead of
// reading beyond the table.
u32 GetPixelFormatBits(u32 format) { return format < sizeof kBits ? kBits[format] : 0; }

u32 GetBlockBytes(u32 format) {
    if (!IsBlockFormat(format)) return 0;
    // Only DXT1 uses 8-byte blocks; DXT2 to DXT5 use 16.
    return format == kPixelDxt1 ? 8 : 16;
}

// Counts the right shifts that empty the larger edge: 256x128 gives 256, 128, ..., 1, so 9 levels.
// A 0x0 size gives 0, and 16384 gives 15, which is kMaxTextureLevels.
u32 GetFullChainLevels(u32 width, u32 height) {
    u32 edge = width > height ? width : height;
    u32 levels = 0;
    while (edge) {
        ++levels;
        edge >>= 1;
    }
    return levels;
}

u32 GetCreatedLevelCount(u32 width, u32 height, u32 levels) {
    if (width == 0 || height == 0 || width > kMaxTextureEdge || height > kMaxTextureEdge) return 0;
    const u32 chain = GetFullChainLevels(width, height);
    if (levels == 0) return chain;
    // Too many levels are rejected, not clamped: on 256x128, asking for 9 gives 9 and asking for
    // 10 gives 0.
    return levels <= chain ? levels : 0;
}

LevelLayout_s GetLevelLayout(u32 format, u32 width, u32 height, u32 level) {
    LevelLayout_s out;
    const u32 bits = GetPixelFormatBits(format);
    // Limiting level below kMaxTextureLevels also keeps the shifts below small, well-defined
    // amounts.
    if (!bits || width == 0 || height == 0 || width > kMaxTextureEdge || height > kMaxTextureEdge ||
        level >= kMaxTextureLevels)
        return out;
    // An edge clamps to 1 once the shift empties it: width 256 at level 10 gives 0, so 1.
    out.width = width >> level ? width >> level : 1;
    out.height = height >> level ? height >> level : 1;
    if (IsBlockFormat(format)) {
        // Example: DXT5 256x128 at level 2 is 64x32 texels, so (64+3)/4 = 16 blocks of 16 bytes
        // make 256 bytes per row, over 8 block rows, 2048 bytes in all. A 2x2 level still takes
        // one whole block.
        out.rowBytes = ((out.width + 3) / 4) * GetBlockBytes(format);
        out.rows = (out.height + 3) / 4;
    } else {
        out.rowBytes = bits * out.width / 8;
        out.rows = out.height;
    }
    return out;
}

u64 GetTextureDataSize(u32 width, u32 height, u32 levels, u32 format, u32 kind) {
    if (levels < 2) levels = 1;
    // Checked before the loop, so each level passed to GetLevelLayout is below kMaxTextureLevels.
    if (levels > kMaxTextureLevels) return 0;
    u64 total = 0;
    for (u32 i = 0; i < levels; ++i) total += GetLevelLayout(format, width, height, i).Size();
    // A cube counts its six faces, so it is six times the 2D total. Volume textures and any other
    // kind give 0, as does an unknown format, whose levels all have size 0.
    if (kind == kTexture2D) return total;
    if (kind == kTextureCube) return total * 6;
    return 0;
}

}  // namespace orm
