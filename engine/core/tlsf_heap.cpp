#include "engine/core/tlsf_heap.h"

#include <new>

namespace orm {

TlsfHeap_c* TlsfHeap_c::Create(void* memory, u32 size) {
    tlsf::Control* control = tlsf::CreateWithPool(memory, size);
    if (!control) return nullptr;
    return new TlsfHeap_c(control, memory, size);
}

}  // namespace orm
