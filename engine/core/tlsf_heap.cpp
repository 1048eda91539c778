#include "engine/core/tlsf_heap.h"

#include <new>

namespace orm {

TlsfHeap_c* TlsfHeap_c::Create(void* memory, u32 size) {
    tlsf::Control* control = tlsf::CreateWithPool(memory, size);
    if (!control) return nullptr;
    void* mem = EngineAllocAligned(sizeof(TlsfHeap_c), alignof(TlsfHeap_c));
    if (!mem) return nullptr;
    return new (mem) TlsfHeap_c(control, memory, size);
}

}  // namespace orm
