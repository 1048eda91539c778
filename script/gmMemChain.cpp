/*
 * Supplies heap helpers that fall back from the engine heap to the runtime heap, a chunked bump
 * allocator and a size-class block allocator. gmMemChain hands out memory by moving a cursor
 * through a list of chunks. Rewind keeps those chunks for reuse instead of freeing them.
 * gmSmallBlockAllocator serves small requests from per-class free lists and chains, and links
 * larger ones in a circular list behind a sentinel header, so Clear and the destructor can free
 * them all.
 */
#include "script/gmMemChain.h"

#include "engine/core/allocator.h"

#include <new>

// The engine heap through the allocation operators: a request the pool
// cannot serve falls back to the runtime heap instead of failing.
void* gmHeapAlloc(size_t bytes) { return ::operator new(bytes ? bytes : 1); }

void gmHeapFree(void* ptr)
{
    // gmHeapAlloc turns a zero-byte request into one byte, so a non-null pointer goes in here.
    if (ptr) ::operator delete(ptr);
}

void* gmHeapRealloc(void* ptr, size_t oldBytes, size_t newBytes)
{
    // The engine heap grows a block in place when the memory after it is
    // free, which is where a block that keeps growing usually sits.
    if (ptr && newBytes <= 0xFFFFFFFFu && orm::IsInEngineHeap(ptr))
        if (void* p = orm::GetEngineHeapAllocator()->Realloc(ptr, u32(newBytes), 16)) return p;
    void* p = gmHeapAlloc(newBytes);
    if (ptr) {
        std::memcpy(p, ptr, oldBytes < newBytes ? oldBytes : newBytes);
        gmHeapFree(ptr);
    }
    return p;
}

// ---------------------------------------------------------------------------
// gmMemChain

gmMemChain::gmMemChain(u32 elementSize, u32 elementsPerChunk)
    : m_chunkBytes(elementSize * (elementsPerChunk ? elementsPerChunk : 1)), m_elementSize(elementSize)
{
}

gmMemChain::~gmMemChain() { FreeAll(); }

gmMemChain::Chunk* gmMemChain::NewChunk(u64 bytes)
{
    // Storage starts 16-byte aligned after the header.
    const u64 headerBytes = (sizeof(Chunk) + 15u) & ~u64(15);
    u8* mem = static_cast<u8*>(gmHeapAlloc(headerBytes + bytes));
    Chunk* c = reinterpret_cast<Chunk*>(mem);
    c->next = nullptr;
    c->prev = nullptr;
    c->start = mem + headerBytes;
    c->cursor = c->start;
    c->end = c->start + bytes;
    return c;
}

// Returns a rewound chunk with at least the requested capacity. After a Rewind, chunks are reused
// in list order and any that are too small are skipped. A new chunk, sized as the larger of the
// request and m_chunkBytes, is appended only at the tail.
gmMemChain::Chunk* gmMemChain::Advance(u64 bytes)
{
    if (!m_current) {
        if (m_first && u64(m_first->end - m_first->start) >= bytes) {
            m_current = m_first;
            m_current->cursor = m_current->start;
            return m_current;
        }
        if (!m_first) {
            m_first = m_current = NewChunk(bytes > m_chunkBytes ? bytes : m_chunkBytes);
            return m_current;
        }
        // The first chunk is too small for this request: fall through with it
        // as current so a fitting chunk is inserted after it.
        m_current = m_first;
    }
    // Reuse the following chunks (rewound) while they exist and fit.
    while (Chunk* next = m_current->next) {
        m_current = next;
        next->cursor = next->start;
        if (u64(next->end - next->start) >= bytes) return next;
    }
    Chunk* c = NewChunk(bytes > m_chunkBytes ? bytes : m_chunkBytes);
    c->prev = m_current;
    m_current->next = c;
    m_current = c;
    return c;
}

void* gmMemChain::NextBlockSlow()
{
    // Elements come out at m_elementSize steps without any extra alignment.
    Chunk* c = Advance(m_elementSize);
    u8* p = c->cursor;
    c->cursor += m_elementSize;
    return p;
}

void* gmMemChain::Alloc(u32 size, u32 alignment)
{
    // The mask arithmetic needs a power-of-two alignment; 0 is treated as 1. Example: cursor
    // 0x1003 with alignment 8 rounds up to 0x1008.
    if (alignment == 0) alignment = 1;
    const uintptr_t mask = uintptr_t(alignment) - 1;
    if (m_current) {
        uintptr_t p = (reinterpret_cast<uintptr_t>(m_current->cursor) + mask) & ~mask;
        if (p + size <= reinterpret_cast<uintptr_t>(m_current->end)) {
            m_current->cursor = reinterpret_cast<u8*>(p + size);
            return reinterpret_cast<void*>(p);
        }
    }
    // Asking for size plus alignment bytes leaves room for the rounding on a fresh chunk.
    Chunk* c = Advance(u64(size) + alignment);
    uintptr_t p = (reinterpret_cast<uintptr_t>(c->cursor) + mask) & ~mask;
    c->cursor = reinterpret_cast<u8*>(p + size);
    return reinterpret_cast<void*>(p);
}

u64 gmMemChain::TotalBytes() const
{
    u64 total = 0;
    for (Chunk* c = m_first; c; c = c->next) total += u64(c->end - c->start);
    return total;
}

void gmMemChain::Rewind()
{
    // Only the first chunk's cursor is reset here; later chunks are rewound as Advance reaches
    // them.
    m_current = m_first;
    if (m_current) m_current->cursor = m_current->start;
}

void gmMemChain::FreeAll()
{
    Chunk* c = m_first;
    while (c) {
        Chunk* next = c->next;
        gmHeapFree(c);
        c = next;
    }
    m_first = m_current = nullptr;
}

// ---------------------------------------------------------------------------
// gmSmallBlockAllocator

gmSmallBlockAllocator::gmSmallBlockAllocator()
{
    // The sentinel points to itself, so an empty large list needs no null checks.
    m_large.next = m_large.prev = &m_large;
    m_large.pad = 0;
    m_large.pad2 = 0;
    m_large.size = 0;
}

gmSmallBlockAllocator::~gmSmallBlockAllocator()
{
    FreeLargeBlocks();
    for (int i = kClassCount - 1; i >= 0; --i) m_chains[i].FreeAll();
}

void* gmSmallBlockAllocator::Alloc(u32 size)
{
    const int cls = ClassOf(size);
    if (GM_LIKELY(cls >= 0)) {
        // The counters grow by the class size, not the requested size.
        m_bytesInUse += kClassSizes[cls];
        m_bytesAllocated += kClassSizes[cls];
        return TakeClassBlock(cls);
    }
    LargeHeader* h = static_cast<LargeHeader*>(gmHeapAlloc(sizeof(LargeHeader) + size));
    h->pad = 0;
    h->pad2 = 0;
    h->size = size;
    h->prev = &m_large;
    h->next = m_large.next;
    m_large.next->prev = h;
    m_large.next = h;
    m_bytesInUse += size;
    m_bytesAllocated += size;
    // The caller gets the memory just past the header, which Free steps back over.
    return h + 1;
}

void gmSmallBlockAllocator::Free(void* ptr)
{
    if (!ptr) return;
    const u32 size = SizeOf(ptr);
    m_bytesInUse -= size;
    // Sizes up to kLargest go back to their class free list and are not returned to the heap. The
    // listed sizes map to classes 0-3 and 5-8, and any other size falls to class 4.
    if (size <= kLargest) {
        int cls;
        switch (size) {
            case 8: cls = 0; break;
            case 16: cls = 1; break;
            case 20: cls = 2; break;
            case 24: cls = 3; break;
            case 64: cls = 5; break;
            case 128: cls = 6; break;
            case 256: cls = 7; break;
            case 512: cls = 8; break;
            default: cls = 4; break;
        }
        FreeBlock* f = reinterpret_cast<FreeBlock*>(static_cast<u8*>(ptr) - kHeader);
        f->next = m_freeLists[cls];
        m_freeLists[cls] = f;
        return;
    }
    LargeHeader* h = static_cast<LargeHeader*>(ptr) - 1;
    h->prev->next = h->next;
    h->next->prev = h->prev;
    gmHeapFree(h);
}

void gmSmallBlockAllocator::FreeLargeBlocks()
{
    LargeHeader* h = m_large.next;
    while (h != &m_large) {
        LargeHeader* next = h->next;
        gmHeapFree(h);
        h = next;
    }
    // Resetting the sentinel leaves a valid empty list for later allocations.
    m_large.next = m_large.prev = &m_large;
}

void gmSmallBlockAllocator::Clear()
{
    for (int i = 0; i < kClassCount; ++i) {
        // The free lists point into chain memory, so they are emptied along with the chains.
        m_freeLists[i] = nullptr;
        m_chains[i].FreeAll();
    }
    FreeLargeBlocks();
}

u32 gmSmallBlockAllocator::LargeBlockCount() const
{
    u32 n = 0;
    for (const LargeHeader* h = m_large.next; h != &m_large; h = h->next) ++n;
    return n;
}
