// Two-level segregated-fit allocator over one contiguous pool.
//
// Every block link (previous physical block, free-list neighbours) is stored as a
// 32-bit byte offset from the control structure, which sits at the start of the
// pool memory; offset 0 is the null block that ends every free list. This keeps
// the classic 32-bit layout on 64-bit hosts: 4 bytes of overhead per used block
// and a 12-byte minimum block, for pools of up to 4 GiB.
#pragma once
#include "engine/core/types.h"

namespace orm::tlsf {

constexpr u32 kAlignSizeLog2 = 2;
constexpr u32 kAlignSize = 1u << kAlignSizeLog2;
constexpr u32 kSlIndexCountLog2 = 5;
constexpr u32 kSlIndexCount = 1u << kSlIndexCountLog2;
constexpr u32 kFlIndexMax = 30;
constexpr u32 kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;  // 7
constexpr u32 kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;       // 24
constexpr u32 kSmallBlockSize = 1u << kFlIndexShift;                 // 128

constexpr u32 kBlockHeaderOverhead = 4;  // the size word of a used block
constexpr u32 kBlockStartOffset = 8;     // previous-physical link + size word
constexpr u32 kBlockSizeMin = 12;
constexpr u32 kBlockSizeMax = 1u << kFlIndexMax;

struct BlockHeader {
    u32 prevPhys;  // offset of the previous physical block; valid only while it is free
    u32 size;      // bit 0: this block is free; bit 1: the previous block is free
    u32 nextFree;  // free-list links, only while this block is free
    u32 prevFree;
};

struct Control {
    BlockHeader nullBlock;
    u32 freeBytes;
    u32 flBitmap;
    u32 slBitmap[kFlIndexCount];
    u32 blocks[kFlIndexCount][kSlIndexCount];
};
static_assert(sizeof(Control) == 3192, "control structure layout");

constexpr u32 kPoolOverhead = 2 * kBlockHeaderOverhead;
constexpr u32 kMinPoolMemory = sizeof(Control) + kPoolOverhead + kBlockSizeMin;  // 3212

// Builds the control structure and one pool in `mem` (16-byte aligned). Null when
// the usable pool would be smaller than the minimum block or larger than the maximum.
Control* CreateWithPool(void* mem, u64 bytes);

void* Malloc(Control* control, u64 size);
void* Memalign(Control* control, u32 align, u64 size);
// A 16-byte aligned block whose size keeps the block after it 16-byte aligned
// too (the size is 12 modulo 16), so freed blocks are reused as they are.
void* Malloc16(Control* control, u64 size);
void Free(Control* control, void* ptr);
// Resizes in place where the successor allows; otherwise moves to a new block
// aligned to `align` (at least 4). Size 0 frees and returns null; a size the heap
// can never hold returns null and leaves the block as it was.
void* Realloc(Control* control, void* ptr, u64 size, u32 align);
u32 BlockSize(const void* ptr);
u32 FreeBytes(const Control* control);

// Walks the pool's blocks in address order.
using WalkFn = void (*)(void* ptr, u32 size, bool used, void* user);
void WalkPool(Control* control, WalkFn fn, void* user);
// Checks the physical chain, the free flags, the free lists and the counter.
// Returns the number of problems found (0 for a consistent heap).
int Check(Control* control);

}  // namespace orm::tlsf
