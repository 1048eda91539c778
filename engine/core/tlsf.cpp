/*
 * Implements a two-level segregated-fit allocator. Free blocks sit on doubly linked lists of
 * offsets, indexed by a first-level bitmap of power-of-two rows and per-row second-level bitmaps
 * of 32 slices. Allocation rounds the size up to a slice boundary, finds the first non-empty list
 * at or above it through the bitmaps, unlinks the block and puts any surplus tail back on a list.
 * Freeing sets the block's free flags, merges it with free physical neighbours found through the
 * previous-free bit and back link, and reinserts the result. All state lives in the Control
 * structure that CreateWithPool builds at the start of the pool.
 */
#include "engine/core/tlsf.h"

#include <algorithm>
#include <cstring>

namespace orm::tlsf {
namespace {

// Flags live in the two low bits of the size word: requests round to kAlignSize and the pool size
// rounds down to it, so every block size is a multiple of 4 and those bits are never part of a
// size.
constexpr u32 kBlockFreeBit = 1u << 0;
constexpr u32 kBlockPrevFreeBit = 1u << 1;
// List code writes the links of kNull's neighbours without a null test; those writes land in
// Control::nullBlock, whose links are never followed.
constexpr u32 kNull = 0;  // offset of the null block

// Index of the lowest (Ffs) or highest (Fls) set bit, and -1 for zero; for example, Fls(1000) is
// 9.
inline int Ffs(u32 word) { return word ? __builtin_ctz(word) : -1; }
inline int Fls(u32 word) { return word ? 31 - __builtin_clz(word) : -1; }

inline char* Base(Control* c) { return reinterpret_cast<char*>(c); }
inline BlockHeader* B(Control* c, u32 off) { return reinterpret_cast<BlockHeader*>(Base(c) + off); }
inline u32 Off(Control* c, const void* p) {
    return static_cast<u32>(static_cast<const char*>(p) - Base(c));
}

inline u32 SizeOf(const BlockHeader* b) { return b->size & ~(kBlockFreeBit | kBlockPrevFreeBit); }
inline void SetSize(BlockHeader* b, u32 size) {
    b->size = size | (b->size & (kBlockFreeBit | kBlockPrevFreeBit));
}
inline bool IsFree(const BlockHeader* b) { return b->size & kBlockFreeBit; }
inline void SetFree(BlockHeader* b) { b->size |= kBlockFreeBit; }
inline void SetUsed(BlockHeader* b) { b->size &= ~kBlockFreeBit; }
inline bool IsPrevFree(const BlockHeader* b) { return b->size & kBlockPrevFreeBit; }
inline void SetPrevFree(BlockHeader* b) { b->size |= kBlockPrevFreeBit; }
inline void SetPrevUsed(BlockHeader* b) { b->size &= ~kBlockPrevFreeBit; }

// The user pointer skips the back link and the size word. While a block is free, its first 8 user
// bytes hold nextFree and prevFree.
inline void* ToPtr(Control* c, u32 block) { return Base(c) + block + kBlockStartOffset; }
inline u32 FromPtr(Control* c, const void* ptr) { return Off(c, ptr) - kBlockStartOffset; }
inline const BlockHeader* HeaderOfPtr(const void* ptr) {
    return reinterpret_cast<const BlockHeader*>(static_cast<const char*>(ptr) - kBlockStartOffset);
}

// The block after `block` starts where this block's user area ends, less the
// overlapping previous-physical link.
inline u32 Next(Control* c, u32 block) {
    // Example: a block at 3188 of size 12 has its user area at 3196..3208, so the next header
    // starts at 3204 and its back link fills the last 4 user bytes.
    return block + kBlockStartOffset + SizeOf(B(c, block)) - kBlockHeaderOverhead;
}
inline u32 LinkNext(Control* c, u32 block) {
    u32 next = Next(c, block);
    B(c, next)->prevPhys = block;
    return next;
}
// The successor learns both where this block starts and that it is free, which is what MergePrev
// needs later.
inline void MarkAsFree(Control* c, u32 block) {
    u32 next = LinkNext(c, block);
    SetPrevFree(B(c, next));
    SetFree(B(c, block));
}
// Clearing the successor's previous-free bit stops a later MergePrev from reading a back link that
// now lies inside this block's user data.
inline void MarkAsUsed(Control* c, u32 block) {
    u32 next = Next(c, block);
    SetPrevUsed(B(c, next));
    SetUsed(B(c, block));
}

// align must be a power of two.
inline u64 AlignUp(u64 x, u64 align) { return (x + (align - 1)) & ~(align - 1); }
inline uintptr_t AlignPtr(uintptr_t p, u32 align) { return (p + (align - 1)) & ~uintptr_t(align - 1); }

// Rounds a request up to the granularity and minimum block; 0 for requests the
// heap cannot serve.
inline u32 AdjustRequestSize(u64 size, u32 align) {
    // Example: 1 becomes 4 and then the 12-byte minimum, and 13 becomes 16.
    if (size == 0 || size >= kBlockSizeMax) return 0;
    u64 aligned = AlignUp(size, align);
    if (aligned >= kBlockSizeMax) return 0;
    return static_cast<u32>(std::max<u64>(aligned, kBlockSizeMin));
}

// Row 0 holds blocks under 128 bytes in 4-byte slices. Above that, row fl holds [2^(fl+6),
// 2^(fl+7)) split into 32 equal slices. Example 1000: Fls is 9, 1000 >> 4 is 62, dropping the
// leading bit gives slice 30, and the row is 9 - 6 = 3.
inline void MappingInsert(u32 size, int* fli, int* sli) {
    int fl, sl;
    if (size < kSmallBlockSize) {
        fl = 0;
        sl = static_cast<int>(size) / (kSmallBlockSize / kSlIndexCount);
    } else {
        fl = Fls(size);
        sl = static_cast<int>(size >> (fl - kSlIndexCountLog2)) ^ (1 << kSlIndexCountLog2);
        // Fls 7 (sizes 128 to 255) becomes row 1, right after the small row. The largest size
        // below kBlockSizeMax has Fls 29 and lands in row 23, the last of 24.
        fl -= (kFlIndexShift - 1);
    }
    *fli = fl;
    *sli = sl;
}

// Rounds up to the next slice boundary so every block in the chosen slice or above is large
// enough. Example 1000: adding 15 gives 1015, which is slice 31 of row 3 (1008 to 1023); slice 30
// (992 to 1007) could hold blocks that are too small.
inline void MappingSearch(u32 size, int* fli, int* sli) {
    u64 s = size;
    if (size >= (1u << kSlIndexCountLog2)) {
        const u64 round = (1ull << (Fls(size) - kSlIndexCountLog2)) - 1;
        s += round;
    }
    if (s >= kBlockSizeMax) {
        *fli = kFlIndexCount;  // beyond every class
        *sli = 0;
        return;
    }
    MappingInsert(static_cast<u32>(s), fli, sli);
}

// Looks first at higher slices of the same row, then at the lowest non-empty higher row. It writes
// the list it used back through fli and sli so the caller removes the block from that list.
u32 SearchSuitableBlock(Control* c, int* fli, int* sli) {
    int fl = *fli;
    int sl = *sli;
    u32 slMap = c->slBitmap[fl] & (~0u << sl);
    if (!slMap) {
        // The last row has no row above it.
        if (fl + 1 >= static_cast<int>(kFlIndexCount)) return kNull;
        const u32 flMap = c->flBitmap & (~0u << (fl + 1));
        if (!flMap) return kNull;
        fl = Ffs(flMap);
        *fli = fl;
        slMap = c->slBitmap[fl];
    }
    sl = Ffs(slMap);
    *sli = sl;
    return c->blocks[fl][sl];
}

// fl and sl must be the class of the block's current size. The head and bitmap bits change only
// when the block was the head, and the row's first-level bit clears only once all of its slices
// are empty.
void RemoveFreeBlock(Control* c, u32 block, int fl, int sl) {
    BlockHeader* b = B(c, block);
    const u32 prev = b->prevFree;
    const u32 next = b->nextFree;
    B(c, next)->prevFree = prev;
    B(c, prev)->nextFree = next;
    if (c->blocks[fl][sl] == block) {
        c->blocks[fl][sl] = next;
        if (next == kNull) {
            c->slBitmap[fl] &= ~(1u << sl);
            if (!c->slBitmap[fl]) c->flBitmap &= ~(1u << fl);
        }
    }
    c->freeBytes -= SizeOf(b);
}

// Pushes at the head, so the block freed last in a class is the first one found.
void InsertFreeBlock(Control* c, u32 block, int fl, int sl) {
    BlockHeader* b = B(c, block);
    const u32 current = c->blocks[fl][sl];
    b->nextFree = current;
    b->prevFree = kNull;
    B(c, current)->prevFree = block;
    c->blocks[fl][sl] = block;
    c->flBitmap |= (1u << fl);
    c->slBitmap[fl] |= (1u << sl);
    c->freeBytes += SizeOf(b);
}

void BlockRemove(Control* c, u32 block) {
    int fl, sl;
    MappingInsert(SizeOf(B(c, block)), &fl, &sl);
    RemoveFreeBlock(c, block, fl, sl);
}

void BlockInsert(Control* c, u32 block) {
    int fl, sl;
    MappingInsert(SizeOf(B(c, block)), &fl, &sl);
    InsertFreeBlock(c, block, fl, sl);
}

// The part left after size plus the 4-byte size word must reach kBlockSizeMin: a 40-byte block and
// a 24-byte request give 40 >= 16 + 24, leaving 12.
inline bool CanSplit(Control* c, u32 block, u32 size) {
    return SizeOf(B(c, block)) >= sizeof(BlockHeader) + size;
}

// Splits `block` to `size` bytes and returns the remainder, marked free.
u32 Split(Control* c, u32 block, u32 size) {
    const u32 remaining = block + kBlockStartOffset + size - kBlockHeaderOverhead;
    const u32 remainSize = SizeOf(B(c, block)) - (size + kBlockHeaderOverhead);
    // The remainder's size word was user memory, so its previous-free bit holds whatever was
    // there; each caller below sets that bit explicitly.
    SetSize(B(c, remaining), remainSize);
    SetSize(B(c, block), size);
    MarkAsFree(c, remaining);
    return remaining;
}

u32 Absorb(Control* c, u32 prev, u32 block) {
    // The absorbed block's size word becomes payload, hence the extra 4, and adding to the raw
    // word keeps prev's flags. Two 12-byte blocks merge into 28.
    B(c, prev)->size += SizeOf(B(c, block)) + kBlockHeaderOverhead;
    LinkNext(c, prev);
    return prev;
}

u32 MergePrev(Control* c, u32 block) {
    // prevPhys may be read only while this bit is set.
    if (IsPrevFree(B(c, block))) {
        const u32 prev = B(c, block)->prevPhys;
        // The block must leave its list before Absorb changes its size, because BlockRemove finds
        // the list from the size.
        BlockRemove(c, prev);
        block = Absorb(c, prev, block);
    }
    return block;
}

u32 MergeNext(Control* c, u32 block) {
    // After CreateWithPool a successor exists for every block: the zero-size sentinel at the pool
    // end is flagged used, so it is never absorbed.
    const u32 next = Next(c, block);
    if (IsFree(B(c, next))) {
        BlockRemove(c, next);
        block = Absorb(c, block, next);
    }
    return block;
}

void TrimFree(Control* c, u32 block, u32 size) {
    if (CanSplit(c, block, size)) {
        const u32 remaining = Split(c, block, size);
        LinkNext(c, block);
        // The block still carries its free flag here, so the remainder is marked as following a
        // free block; MarkAsUsed in PrepareUsed then clears both together.
        SetPrevFree(B(c, remaining));
        BlockInsert(c, remaining);
    }
}

void TrimUsed(Control* c, u32 block, u32 size) {
    if (CanSplit(c, block, size)) {
        u32 remaining = Split(c, block, size);
        // The remainder follows a block that stays in use. It is merged with a free successor so
        // no two free blocks end up side by side.
        SetPrevUsed(B(c, remaining));
        remaining = MergeNext(c, remaining);
        BlockInsert(c, remaining);
    }
}

u32 TrimFreeLeading(Control* c, u32 block, u32 size) {
    u32 remaining = block;
    if (CanSplit(c, block, size)) {
        // Splitting at size - 4 puts the remainder's user pointer exactly size bytes after
        // block's. The leading piece gets size - 4 bytes, at least 12 when size is at least 16.
        remaining = Split(c, block, size - kBlockHeaderOverhead);
        SetPrevFree(B(c, remaining));
        LinkNext(c, block);
        // The leading piece goes back on a free list; the remainder, still on no list, is returned
        // for the caller to use.
        BlockInsert(c, block);
    }
    return remaining;
}

// A large request first looks through its own size class for a block that
// fits, a few blocks deep. The good-fit search below starts at the next class,
// so a block freed by an object of the same size would otherwise lie unused
// while the next such object takes pages the pool has never touched.
constexpr u32 kClassFitMinSize = 1u << 20;
constexpr int kClassFitTries = 8;

u32 LocateFree(Control* c, u32 size) {
    if (size >= kClassFitMinSize) {
        int fl, sl;
        MappingInsert(size, &fl, &sl);
        u32 block = c->blocks[fl][sl];
        // Blocks in the request's own slice can be smaller than the request, since a slice spans a
        // range, so each one is checked.
        for (int i = 0; block != kNull && i < kClassFitTries; ++i, block = B(c, block)->nextFree) {
            if (SizeOf(B(c, block)) >= size) {
                RemoveFreeBlock(c, block, fl, sl);
                return block;
            }
        }
    }
    int fl = 0, sl = 0;
    u32 block = kNull;
    // A size of 0 is a request AdjustRequestSize refused, and it yields kNull.
    if (size) {
        MappingSearch(size, &fl, &sl);
        // fl equal to kFlIndexCount means the rounded size has no class.
        if (fl < static_cast<int>(kFlIndexCount)) block = SearchSuitableBlock(c, &fl, &sl);
    }
    if (block != kNull) RemoveFreeBlock(c, block, fl, sl);
    return block;
}

void* PrepareUsed(Control* c, u32 block, u32 size) {
    // A null block passes through as a null pointer, so Malloc needs no check of its own.
    if (block == kNull) return nullptr;
    TrimFree(c, block, size);
    MarkAsUsed(c, block);
    return ToPtr(c, block);
}

}  // namespace

// Lays out Control, one free block spanning the pool, and a sentinel. Example: 3212 bytes give a
// 12-byte pool; the block sits at 3188 with its user area at 3196, and the sentinel sits at 3204
// with its size word ending at 3212.
Control* CreateWithPool(void* mem, u64 bytes) {
    if (!mem) return nullptr;
    const u64 rounded = bytes & ~u64(kAlignSize - 1);
    if (rounded < sizeof(Control) + kPoolOverhead) return nullptr;
    const u64 poolBytes = rounded - sizeof(Control) - kPoolOverhead;
    if (poolBytes < kBlockSizeMin || poolBytes > kBlockSizeMax) return nullptr;

    Control* c = static_cast<Control*>(mem);
    // Zeroing leaves every list head at kNull and both bitmaps empty.
    std::memset(c, 0, sizeof(Control));
    c->nullBlock.nextFree = kNull;
    c->nullBlock.prevFree = kNull;
    // Every list head already points at the null block (offset 0).

    // The first block's previous-physical link overlaps the control structure's
    // last word; it is never read because the previous-free bit stays clear.
    const u32 block = sizeof(Control) - kBlockHeaderOverhead;
    BlockHeader* b = B(c, block);
    b->size = static_cast<u32>(poolBytes);
    SetFree(b);
    SetPrevUsed(b);
    BlockInsert(c, block);

    // Zero-size sentinel at the end: used, previous block free.
    const u32 sentinel = LinkNext(c, block);
    BlockHeader* s = B(c, sentinel);
    s->size = 0;
    SetUsed(s);
    SetPrevFree(s);
    return c;
}

void* Malloc(Control* c, u64 size) {
    const u32 adjust = AdjustRequestSize(size, kAlignSize);
    return PrepareUsed(c, LocateFree(c, adjust), adjust);
}

void* Memalign(Control* c, u32 align, u64 size) {
    const u32 adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0) return nullptr;
    // Block offsets are multiples of 4 over a 16-byte aligned base, so every user pointer already
    // meets these alignments.
    if (align <= kAlignSize) return PrepareUsed(c, LocateFree(c, adjust), adjust);
    if (align & (align - 1)) return nullptr;  // not a power of two

    const u32 gapMinimum = sizeof(BlockHeader);
    // Asks for the payload plus room to shift the pointer by up to align and still leave a gap
    // that can hold a free block. Example: adjust 100 and align 64 give 180, rounded up to 192.
    const u32 sizeWithGap = AdjustRequestSize(u64(adjust) + align + gapMinimum, align);
    if (sizeWithGap == 0) return nullptr;
    u32 block = LocateFree(c, sizeWithGap);
    if (block == kNull) return nullptr;

    const uintptr_t ptr = reinterpret_cast<uintptr_t>(ToPtr(c, block));
    uintptr_t aligned = AlignPtr(ptr, align);
    u32 gap = static_cast<u32>(aligned - ptr);
    // A gap below 16 bytes cannot become a free block, so the pointer moves on by at least align:
    // with align 64, a gap of 8 grows to 72.
    if (gap && gap < gapMinimum) {
        const u32 gapRemain = gapMinimum - gap;
        const u32 offset = std::max(gapRemain, align);
        aligned = AlignPtr(aligned + offset, align);
        gap = static_cast<u32>(aligned - ptr);
    }
    if (gap) block = TrimFreeLeading(c, block, gap);
    return PrepareUsed(c, block, adjust);
}

void* Malloc16(Control* c, u64 size) {
    u32 adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0) return nullptr;
    // Makes size + 4 a multiple of 16 so the block after a 16-byte aligned block is aligned too:
    // 100 becomes 108.
    adjust = ((adjust + kBlockHeaderOverhead + 15) & ~15u) - kBlockHeaderOverhead;
    if (adjust >= kBlockSizeMax) return nullptr;
    const u32 block = LocateFree(c, adjust);
    // Memalign asks for a larger block that leaves room for an aligned start.
    if (block == kNull) return Memalign(c, 16, adjust);
    if ((reinterpret_cast<uintptr_t>(ToPtr(c, block)) & 15) == 0) return PrepareUsed(c, block, adjust);
    // A block left misaligned by the pool start or a larger alignment: put it
    // back and take the general path.
    BlockInsert(c, block);
    return Memalign(c, 16, adjust);
}

void Free(Control* c, void* ptr) {
    if (!ptr) return;
    u32 block = FromPtr(c, ptr);
    MarkAsFree(c, block);
    // MarkAsFree runs first so the successor already carries the previous-free bit and back link;
    // each Absorb then keeps the link current for the grown block.
    block = MergePrev(c, block);
    block = MergeNext(c, block);
    BlockInsert(c, block);
}

void* Realloc(Control* c, void* ptr, u64 size, u32 align) {
    if (ptr && size == 0) {
        Free(c, ptr);
        return nullptr;
    }
    if (align < kAlignSize) align = kAlignSize;
    if (!ptr) return Memalign(c, align, size);

    u32 adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0) return nullptr;  // can never fit; the block stays as it was
    // Rounds the same way as Malloc16 so a block kept in place keeps its successor 16-byte
    // aligned.
    if (align >= 16) {
        adjust = ((adjust + kBlockHeaderOverhead + 15) & ~15u) - kBlockHeaderOverhead;
        if (adjust >= kBlockSizeMax) return nullptr;
    }

    const u32 block = FromPtr(c, ptr);
    const u32 next = Next(c, block);
    const u32 curSize = SizeOf(B(c, block));
    // Growing into a free successor gains its size plus its freed size word.
    const u64 combined = u64(curSize) + SizeOf(B(c, next)) + kBlockHeaderOverhead;
    const bool misaligned = (reinterpret_cast<uintptr_t>(ptr) & (align - 1)) != 0;

    // The block moves when its address misses the alignment, or when growing needs more than the
    // block plus a free successor can give.
    if (misaligned || (adjust > curSize && (!IsFree(B(c, next)) || adjust > combined))) {
        void* p = align == 16 ? Malloc16(c, size) : Memalign(c, align, size);
        if (p) {
            // A failed move returns null and leaves the old block and its contents untouched.
            std::memcpy(p, ptr, std::min<u64>(curSize, size));
            Free(c, ptr);
        }
        return p;
    }
    if (adjust > curSize) {
        // The absorbed block was free, so MarkAsUsed clears the previous-free bit it left on the
        // new successor; TrimUsed then returns any surplus.
        MergeNext(c, block);
        MarkAsUsed(c, block);
    }
    TrimUsed(c, block, adjust);
    return ptr;
}

// Reports the block's whole size, which can be more than the size asked for.
u32 BlockSize(const void* ptr) { return ptr ? SizeOf(HeaderOfPtr(ptr)) : 0; }

u32 FreeBytes(const Control* c) { return c->freeBytes; }

void WalkPool(Control* c, WalkFn fn, void* user) {
    u32 block = sizeof(Control) - kBlockHeaderOverhead;
    // The zero-size sentinel ends the walk.
    while (SizeOf(B(c, block)) != 0) {
        fn(ToPtr(c, block), SizeOf(B(c, block)), !IsFree(B(c, block)), user);
        block = Next(c, block);
    }
}

int Check(Control* c) {
    int problems = 0;
    // Free lists agree with the bitmaps and the flags of their blocks.
    u64 listed = 0;
    for (u32 i = 0; i < kFlIndexCount; ++i) {
        for (u32 j = 0; j < kSlIndexCount; ++j) {
            const bool flBit = c->flBitmap & (1u << i);
            const bool slBit = c->slBitmap[i] & (1u << j);
            const u32 head = c->blocks[i][j];
            // Tested once per slice, so one row with a stray second-level map adds up to 32
            // problems.
            if (!flBit && c->slBitmap[i]) ++problems;
            if (!slBit) {
                if (head != kNull) ++problems;
                continue;
            }
            if (head == kNull) ++problems;
            u32 guard = 0;
            // The guard ends the walk of a list corrupted into a cycle.
            for (u32 b = head; b != kNull && guard < (1u << 26); b = B(c, b)->nextFree, ++guard) {
                const BlockHeader* h = B(c, b);
                int fl, sl;
                MappingInsert(SizeOf(h), &fl, &sl);
                if (!IsFree(h) || SizeOf(h) < kBlockSizeMin || fl != int(i) || sl != int(j)) ++problems;
                if (IsPrevFree(h)) ++problems;                  // would have been merged
                if (IsFree(B(c, Next(c, b)))) ++problems;      // would have been merged
                // A free block's successor must record that it follows a free block.
                if (!IsPrevFree(B(c, Next(c, b)))) ++problems;
                listed += SizeOf(h);
            }
        }
    }
    // The physical chain: previous-free bits and back links match.
    u64 physicalFree = 0;
    bool prevFree = false;
    u32 prev = kNull;
    u32 block = sizeof(Control) - kBlockHeaderOverhead;
    for (;;) {
        const BlockHeader* h = B(c, block);
        // The first block is expected to have its previous-free bit clear.
        if (IsPrevFree(h) != prevFree) ++problems;
        if (prevFree && h->prevPhys != prev) ++problems;
        if (SizeOf(h) == 0) break;
        if (IsFree(h)) physicalFree += SizeOf(h);
        prevFree = IsFree(h);
        prev = block;
        block = Next(c, block);
    }
    // The lists, the physical chain and the counter must all agree on the free byte count.
    if (listed != physicalFree || physicalFree != c->freeBytes) ++problems;
    return problems;
}

}  // namespace orm::tlsf
