#include "engine/core/mallocator.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace orm {
namespace {

inline u32* HeaderOf(void* ptr) { return reinterpret_cast<u32*>(static_cast<char*>(ptr) - 4); }
inline char* RawOf(void* ptr) {
    const u32 words = *HeaderOf(ptr) & 0x00FFFFFFu;
    return static_cast<char*>(ptr) - 4 * u64(words) - 4;
}

}  // namespace

void* Mallocator_c::AllocAny(u64 size, u64 alignment) {
    const u64 a = std::max<u64>(4, alignment);
    if (a & (a - 1)) return nullptr;
    if (size > ~u64(0) - a - 4) return nullptr;
    // A plain block needs size + 4; an aligned one may sit up to a + 4 bytes in.
    char* raw = static_cast<char*>(std::malloc(size + a + (a > 4 ? 4 : 0)));
    if (!raw) return nullptr;
    uintptr_t result = reinterpret_cast<uintptr_t>(raw) + 4;
    result = (result + (a - 1)) & ~uintptr_t(a - 1);
    const u64 words = (result - reinterpret_cast<uintptr_t>(raw) - 4) / 4;
    void* ptr = reinterpret_cast<void*>(result);
    *HeaderOf(ptr) = kHeaderTag | static_cast<u32>(words & 0x00FFFFFFu);
    return ptr;
}

void Mallocator_c::FreeAny(void* ptr) {
    if (ptr) std::free(RawOf(ptr));
}

void Mallocator_c::Free(void* ptr) { FreeAny(ptr); }

void* Mallocator_c::Realloc(void* ptr, u32 size, u32 alignment) {
    if (!ptr) return Alloc(size);
    const u32 words = *HeaderOf(ptr) & 0x00FFFFFFu;
    if (words == 0 && alignment <= 4) {
        // A plain block: resize the raw block and keep the 4-byte header form.
        char* raw = static_cast<char*>(std::realloc(RawOf(ptr), u64(size) + 4));
        if (!raw) return nullptr;
        *reinterpret_cast<u32*>(raw) = kHeaderTag;
        return raw + 4;
    }
    // An aligned block would lose its alignment (and its data would shift) if the
    // raw block were resized: move it instead.
    char* raw = RawOf(ptr);
    const u64 oldSize = malloc_usable_size(raw) - static_cast<u64>(static_cast<char*>(ptr) - raw);
    void* fresh = AllocAny(size, std::max<u32>(alignment, 4));
    if (!fresh) return nullptr;
    std::memcpy(fresh, ptr, std::min<u64>(oldSize, size));
    FreeAny(ptr);
    return fresh;
}

u64 Mallocator_c::GetTotalSize() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? u64(pages) * u64(pageSize) : 0;
}

u64 Mallocator_c::GetFreeSize() {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? u64(pages) * u64(pageSize) : 0;
}

Allocator_c* GetMallocator() {
    // Never destroyed: blocks it made may be freed during static destruction.
    alignas(Mallocator_c) static unsigned char storage[sizeof(Mallocator_c)];
    static Mallocator_c* instance = new (storage) Mallocator_c();
    return instance;
}

}  // namespace orm
