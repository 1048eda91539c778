#include "engine/core/tlsf_heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace orm {
namespace {

// The whole pages inside [begin, end) go back to the system; touching them
// again gives zero-filled pages.
void ReleaseSpan(char* begin, char* end) {
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace

TlsfHeap_c* TlsfHeap_c::Create(void* memory, u32 size) {
    tlsf::Control* control = tlsf::CreateWithPool(memory, size);
    if (!control) return nullptr;
    return new TlsfHeap_c(control, memory, size);
}

// A freed block's first 8 bytes become its free-list links and its last 4 the
// next block's link back to it; the pages between hold nothing the pool needs.
void TlsfHeap_c::ReleaseLargeBlockPages(void* ptr) {
    const u32 size = tlsf::BlockSize(ptr);
    if (size < kReleaseBlockSize) return;
    char* p = static_cast<char*>(ptr);
    ReleaseSpan(p + 8, p + size - 4);
}

void* TlsfHeap_c::Realloc(void* ptr, u32 size, u32 alignment) {
    const u32 before = tlsf::BlockSize(ptr);
    void* result = tlsf::Realloc(m_control, ptr, size, alignment > 16 ? alignment : 16);
    if (before < kReleaseBlockSize) return result;
    char* p = static_cast<char*>(ptr);
    if (result == ptr) {
        // Cut short in place: the rest became a free block whose header
        // sits just past the kept part.
        const u32 after = tlsf::BlockSize(ptr);
        if (after < before) ReleaseSpan(p + after + 16, p + before - 4);
    } else if (result || size == 0) {
        // Moved or freed. The old block is free now, but no one else can take
        // it before this call returns: the heap is used under one lock.
        ReleaseSpan(p + 8, p + before - 4);
    }
    return result;
}

}  // namespace orm
