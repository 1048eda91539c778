// Our decoder of crunch texture files (".crn"): DXT blocks further compressed
// with palettes of endpoints and selectors and Huffman-coded indices into them.
// It turns a file held in memory into the DXT blocks of each mip level.
//
// Use for one file: GetTextureInfo, then UnpackBegin, then for each level
// GetLevelInfo and UnpackLevel, then UnpackEnd (also after a failure).
//
// The file is outside input. Every offset, count, table and code length is
// checked against the bytes given; a call on a bad file fails at the first
// inconsistency and GetLastError names it.
#pragma once
#include <cstddef>

#include "engine/core/types.h"

namespace crunch {

enum Format_e : u32 {
    kFormatDxt1 = 0,
    kFormatDxt3 = 1,
    kFormatDxt5 = 2,
    kFormatDxt5CCxY = 3,
    kFormatDxt5xGxR = 4,
    kFormatDxt5xGBR = 5,
    kFormatDxt5AGBR = 6,
    kFormatDxnXY = 7,
    kFormatDxnYX = 8,
    kFormatDxt5A = 9,
    kFormatEtc1 = 10,
    kFormatCount = 11,
};

constexpr u32 kMaxLevels = 16;
constexpr u32 kMaxFaces = 6;
constexpr u32 kMaxEdge = 4096;

struct TextureInfo_s {
    u32 structSize = sizeof(TextureInfo_s);  // 36
    u32 width = 0;
    u32 height = 0;
    u32 levels = 0;
    u32 faces = 0;
    u32 bytesPerBlock = 0;  // 8 for DXT1, DXT5A and ETC1, else 16
    u32 userData0 = 0;
    u32 userData1 = 0;
    u32 format = 0;  // Format_e
};

struct LevelInfo_s {
    u32 structSize = sizeof(LevelInfo_s);  // 32
    u32 width = 0;
    u32 height = 0;
    u32 faces = 0;
    u32 blocksX = 0;
    u32 blocksY = 0;
    u32 bytesPerBlock = 0;
    u32 format = 0;
};

// The decoder's memory comes from these process-wide hooks. Reallocation:
// (block or null, size, out actual size or null, may move, user data) -> block;
// size 0 frees. Size: (block, user data) -> usable size. Null hooks restore
// the C library's allocator.
using ReallocHook_t = void* (*)(void* p, size_t size, size_t* actualSize, bool movable, void* user);
using SizeHook_t = size_t (*)(void* p, void* user);
void SetMemoryHooks(ReallocHook_t reallocHook, SizeHook_t sizeHook, void* user);

// The texture's description; false when the data is not a sound crunch header
// (signature "Hx", header size and checksum, sizes, level and face counts).
bool GetTextureInfo(const void* data, u32 size, TextureInfo_s* info);
// The size and block counts of one level; false for a bad header or level.
bool GetLevelInfo(const void* data, u32 size, u32 level, LevelInfo_s* info);

// The state of one file's unpacking: header, code tables and palettes,
// decoded by UnpackBegin. The data must stay in memory until UnpackEnd.
struct Context_s;
Context_s* UnpackBegin(const void* data, u32 size);
// Writes the blocks of `level` into up to six faces, each destination
// `dstSize` bytes with rows of blocks `rowPitch` bytes apart (0: tightly
// packed). Refuses destinations below 8 bytes, levels from kMaxLevels on, a
// row pitch below a row of blocks or not a multiple of 4, and a destination
// smaller than rowPitch x block rows.
bool UnpackLevel(Context_s* context, void* const* faces, u32 dstSize, u32 rowPitch, u32 level);
bool UnpackEnd(Context_s* context);

// What the last failing call on this thread found wrong.
const char* GetLastError();

}  // namespace crunch
