// Memory for the script machine: a chunked bump allocator (gmMemChain), the
// machine's small-block allocator with nine size classes and a large-block
// list (gmSmallBlockAllocator), and fixed-size object pools (gmMemFixed).
#pragma once
#include "script/gmConfig.h"

// Chunked bump allocator. Single elements are never freed; Rewind makes all
// chunks reusable and FreeAll returns them to the heap.
class gmMemChain {
public:
    gmMemChain(u32 elementSize, u32 elementsPerChunk);
    virtual ~gmMemChain();

    gmMemChain(const gmMemChain&) = delete;
    gmMemChain& operator=(const gmMemChain&) = delete;

    // One element of the chain's element size.
    void* NextBlock()
    {
        if (GM_LIKELY(m_current && m_current->cursor + m_elementSize <= m_current->end)) {
            u8* p = m_current->cursor;
            m_current->cursor += m_elementSize;
            return p;
        }
        return NextBlockSlow();
    }
    // size bytes aligned to a power-of-two alignment. A request larger than
    // a chunk gets a chunk of its own size.
    void* Alloc(u32 size, u32 alignment);
    // Number of chunks times the chunk size (oversized chunks count their size).
    u64 TotalBytes() const;
    void Rewind();
    void FreeAll();

    u32 ElementSize() const { return m_elementSize; }
    u32 ChunkBytes() const { return m_chunkBytes; }

private:
    struct Chunk {
        Chunk* next;
        Chunk* prev;
        u8* cursor;
        u8* start;
        u8* end;
    };
    void* NextBlockSlow();
    // Makes the chunk after the current one current (reused and rewound when
    // there is one, else a new one of at least bytes bytes); returns it.
    Chunk* Advance(u64 bytes);
    Chunk* NewChunk(u64 bytes);

    u32 m_chunkBytes;
    u32 m_elementSize;
    Chunk* m_first = nullptr;
    Chunk* m_current = nullptr;
};

// The machine's small-block allocator. Class blocks carry a hidden 8-byte
// header whose last 4 bytes hold the class size; large blocks carry
// {next, prev, size}; in both cases the size word directly precedes the
// caller's memory. Returned memory is 8-byte aligned.
class gmSmallBlockAllocator {
public:
    static constexpr int kClassCount = 9;
    static constexpr u32 kClassSizes[kClassCount] = {8, 16, 20, 24, 32, 64, 128, 256, 512};
    static constexpr u32 kClassPerChunk[kClassCount] = {64, 64, 128, 64, 64, 32, 32, 16, 16};
    static constexpr u32 kLargest = 512;

    gmSmallBlockAllocator();
    ~gmSmallBlockAllocator();
    gmSmallBlockAllocator(const gmSmallBlockAllocator&) = delete;
    gmSmallBlockAllocator& operator=(const gmSmallBlockAllocator&) = delete;

    void* Alloc(u32 size);
    void Free(void* ptr);
    // A class block (size at most kLargest) for memory whose owner accounts
    // for it itself: it counts neither in BytesInUse nor in BytesAllocated.
    // Freed blocks go back to the class's free list, which Alloc shares.
    void* AllocUncounted(u32 size) { return TakeClassBlock(ClassOf(size)); }
    void FreeUncounted(void* ptr) { PushFree(ptr, ClassOf(SizeOf(ptr))); }
    // Free and FreeUncounted for a block whose size (as asked of Alloc or
    // AllocUncounted) the owner knows: a class block goes back to its list
    // without its header being read, so freeing memory that is not in the
    // cache takes one write instead of a read and a write.
    void FreeSized(void* ptr, u32 size)
    {
        const int cls = ClassOf(size);
        if (cls < 0) {
            Free(ptr);
            return;
        }
        m_bytesInUse -= kClassSizes[cls];
        PushFree(ptr, cls);
    }
    void FreeUncountedSized(void* ptr, u32 size) { PushFree(ptr, ClassOf(size)); }
    void FreeLargeBlocks();
    void Clear();

    // Bytes in use: class sizes of live class blocks plus the requested sizes
    // of live large blocks.
    i64 BytesInUse() const { return m_bytesInUse; }
    // Bytes handed out since the allocator was made (what the collector's
    // pacing charges; never lowered by frees).
    u64 BytesAllocated() const { return m_bytesAllocated; }
    void ResetStats() { m_bytesInUse = 0; }
    // What a block of size bytes counts in BytesInUse: its class size, or the
    // size itself for a large block.
    static u32 AccountedSize(u32 size)
    {
        const int cls = ClassOf(size);
        return cls >= 0 ? kClassSizes[cls] : size;
    }
    // Counts memory kept outside the allocator as if it were one of its
    // blocks (negative to release it).
    void AccountOutside(i64 bytes)
    {
        m_bytesInUse += bytes;
        if (bytes > 0) m_bytesAllocated += u64(bytes);
    }
    // The size class index a request of size bytes takes, -1 for a large block.
    static int ClassOf(u32 size)
    {
        if (size <= 8) return 0;
        if (size <= 16) return 1;
        if (size <= 20) return 2;
        if (size <= 24) return 3;
        if (size <= 32) return 4;
        if (size <= 64) return 5;
        if (size <= 128) return 6;
        if (size <= 256) return 7;
        if (size <= 512) return 8;
        return -1;
    }
    // The size recorded for a block handed out by Alloc.
    static u32 SizeOf(const void* ptr) { return reinterpret_cast<const u32*>(ptr)[-1]; }
    // Number of live large blocks (walks the list).
    u32 LargeBlockCount() const;

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    // 32 bytes, so large blocks keep the heap's 16-byte alignment.
    struct LargeHeader {
        LargeHeader* next;
        LargeHeader* prev;
        u64 pad;
        u32 pad2;
        u32 size;  // directly before the caller's memory
    };
    static constexpr u32 kHeader = 8;
    static constexpr u32 ElementSize(int cls) { return (kClassSizes[cls] + kHeader + 7u) & ~7u; }
    void PushFree(void* ptr, int cls)
    {
        FreeBlock* f = reinterpret_cast<FreeBlock*>(static_cast<u8*>(ptr) - kHeader);
        f->next = m_freeLists[cls];
        m_freeLists[cls] = f;
    }
    // A block of class cls from its free list or its chain, its size word set.
    void* TakeClassBlock(int cls)
    {
        u8* block;
        if (FreeBlock* f = m_freeLists[cls]) {
            m_freeLists[cls] = f->next;
            block = reinterpret_cast<u8*>(f);
        } else {
            block = static_cast<u8*>(m_chains[cls].NextBlock());
        }
        reinterpret_cast<u32*>(block)[1] = kClassSizes[cls];
        return block + kHeader;
    }

    FreeBlock* m_freeLists[kClassCount] = {};
    gmMemChain m_chains[kClassCount] = {
        {ElementSize(0), kClassPerChunk[0]}, {ElementSize(1), kClassPerChunk[1]},
        {ElementSize(2), kClassPerChunk[2]}, {ElementSize(3), kClassPerChunk[3]},
        {ElementSize(4), kClassPerChunk[4]}, {ElementSize(5), kClassPerChunk[5]},
        {ElementSize(6), kClassPerChunk[6]}, {ElementSize(7), kClassPerChunk[7]},
        {ElementSize(8), kClassPerChunk[8]}};
    LargeHeader m_large;  // sentinel of the circular large-block list
    i64 m_bytesInUse = 0;
    u64 m_bytesAllocated = 0;
};

// A fixed-size object pool: a free list over a gmMemChain. A freed element's
// first word links it into the free list.
class gmMemFixed {
public:
    gmMemFixed(u32 elementSize, u32 elementsPerChunk)
        : m_chain(elementSize < sizeof(void*) ? sizeof(void*) : ((elementSize + 7u) & ~7u), elementsPerChunk)
    {
    }
    void* Alloc()
    {
        if (m_free) {
            void* p = m_free;
            m_free = *static_cast<void**>(p);
            return p;
        }
        return m_chain.NextBlock();
    }
    void Free(void* p)
    {
        *static_cast<void**>(p) = m_free;
        m_free = p;
    }
    // Empties the free list and returns every chunk to the heap.
    void Reset()
    {
        m_free = nullptr;
        m_chain.FreeAll();
    }
    u64 TotalBytes() const { return m_chain.TotalBytes(); }

private:
    void* m_free = nullptr;
    gmMemChain m_chain;
};
