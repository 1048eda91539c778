// The engine's pixel-format codes (the surface format word), their sizes, and
// the mapping from the Direct3D 9 format codes and FourCCs that DDS files carry.
//
//   0 unknown        1-5 DXT1..DXT5     6 A8      7 L8      8 P8      9 R8
//  13 V8U8          14 16-bit          15 R5G6B5 16 X1R5G5B5 17 A1R5G5B5
//  18 A4R4G4B4      19 X4R4G4B4        20 R8G8B8 21 A8R8G8B8 22 A8B8G8R8
//  23 X8R8G8B8      24 X8B8G8R8        25 A2B10G10R10
//  29 R16F 30 G16R16F 31 A16B16G16R16F 33 R32F 34 G32R32F 35 A32B32G32R32F
//  36 8-bit typeless (depth-bindable)  37 D24S8  38 D16  39 D32F  40 D32FS8
// Layout names are Direct3D 9's: the most significant component first.
#pragma once
#include "engine/core/types.h"

namespace orm {

enum PixelFormat_e : u32 {
    kPixelUnknown = 0,
    kPixelDxt1 = 1,
    kPixelDxt2 = 2,
    kPixelDxt3 = 3,
    kPixelDxt4 = 4,
    kPixelDxt5 = 5,
    kPixelA8 = 6,
    kPixelL8 = 7,
    kPixelP8 = 8,
    kPixelR8 = 9,
    kPixelV8U8 = 13,
    kPixel16Bit = 14,
    kPixelR5G6B5 = 15,
    kPixelX1R5G5B5 = 16,
    kPixelA1R5G5B5 = 17,
    kPixelA4R4G4B4 = 18,
    kPixelX4R4G4B4 = 19,
    kPixelR8G8B8 = 20,
    kPixelA8R8G8B8 = 21,
    kPixelA8B8G8R8 = 22,
    kPixelX8R8G8B8 = 23,
    kPixelX8B8G8R8 = 24,
    kPixelA2B10G10R10 = 25,
    kPixelR16F = 29,
    kPixelG16R16F = 30,
    kPixelA16B16G16R16F = 31,
    kPixelR32F = 33,
    kPixelG32R32F = 34,
    kPixelA32B32G32R32F = 35,
    kPixelTypeless8 = 36,
    kPixelD24S8 = 37,
    kPixelD16 = 38,
    kPixelD32F = 39,
    kPixelD32FS8 = 40,
};

// Texture kinds of GetTextureDataSize (and of DDS files).
enum TextureKind_e : u32 { kTexture2D = 1, kTextureVolume = 2, kTextureCube = 3 };

// The largest edge a texture may have, and the levels of a full chain on it.
constexpr u32 kMaxTextureEdge = 16384;
constexpr u32 kMaxTextureLevels = 15;

// The engine code of a Direct3D 9 format code or FourCC; 0 for anything else.
u32 PixelFormatFromD3DFormat(u32 d3dFormat);
// Bits per pixel; 0 for unknown codes and the float depth formats.
u32 GetPixelFormatBits(u32 format);
// DXT1 to DXT5: 4x4 blocks.
inline bool IsBlockFormat(u32 format) { return format >= kPixelDxt1 && format <= kPixelDxt5; }
// Bytes of one 4x4 block of a block format (8 or 16), else 0.
u32 GetBlockBytes(u32 format);

// How one image of a mip level lies in memory: `rows` rows (block rows for
// block formats) of `rowBytes` bytes each, tightly packed.
struct LevelLayout_s {
    u32 width = 0;   // texels
    u32 height = 0;
    u32 rowBytes = 0;
    u32 rows = 0;
    u64 Size() const { return u64(rowBytes) * rows; }
};
// The layout of level `level` of a width x height texture: edges halve and
// stop at 1; block formats count whole 4x4 blocks. All zeros for formats of 0
// bits, edges of 0 or above kMaxTextureEdge, and levels past the chain.
LevelLayout_s GetLevelLayout(u32 format, u32 width, u32 height, u32 level);
// The number of levels of a full chain: (highest set bit of the larger edge) + 1.
u32 GetFullChainLevels(u32 width, u32 height);
// The levels a texture of that size is created with (0 asks for the full
// chain); 0 for edges of 0 or above kMaxTextureEdge and for more levels than
// the chain has.
u32 GetCreatedLevelCount(u32 width, u32 height, u32 levels);

// The bytes of a whole texture payload: `levels` levels (0 and 1 both mean
// one) of width x height in `format`, once for kind 1, six times for kind 3,
// 0 for every other kind. Block formats count whole 4x4 blocks; other formats
// count bits x w x h / 8 with edges halving down to 1. 0 for unknown formats,
// edges of 0 or above kMaxTextureEdge and more than kMaxTextureLevels levels.
u64 GetTextureDataSize(u32 width, u32 height, u32 levels, u32 format, u32 kind);

}  // namespace orm
