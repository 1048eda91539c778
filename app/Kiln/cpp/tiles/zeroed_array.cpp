#include "app/Kiln/cpp/tiles/zeroed_array.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace kiln {

namespace {

uintptr_t RoundUp(uintptr_t v, uintptr_t to) { return (v + to - 1) / to * to; }

}  // namespace

ZeroedBlock::ZeroedBlock(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size) throw std::bad_alloc();
    const size_t bytes = count * size;
    if (bytes < kPagedBytes) {
        m_data = std::calloc(count ? count : 1, size ? size : 1);
        if (!m_data) throw std::bad_alloc();
        m_charge.Set(bytes);
        return;
    }
    // Room for a huge-page-aligned start with at least a page before it, the
    // array rounded up to whole huge pages, and a page after it.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t body = RoundUp(bytes, kPagedBytes);
    if (body > SIZE_MAX - 2 * kPagedBytes) throw std::bad_alloc();
    m_mappingBytes = body + 2 * kPagedBytes;
    void* mapping = mmap(nullptr, m_mappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    m_mapping = mapping;
    const uintptr_t base = uintptr_t(mapping), end = base + m_mappingBytes;
    const uintptr_t start = RoundUp(base + page, kPagedBytes);
    const uintptr_t used = start + RoundUp(bytes, page);
    m_data = reinterpret_cast<void*>(start);
    // The pages around the array are closed; advice that the system may not
    // follow changes nothing but the speed.
    mprotect(mapping, start - base, PROT_NONE);
    mprotect(reinterpret_cast<void*>(used), end - used, PROT_NONE);
    madvise(m_data, RoundUp(bytes, kPagedBytes), MADV_HUGEPAGE);
#if defined(__SANITIZE_ADDRESS__)
    // The rest of the last page is no part of the array either.
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(start + bytes), used - (start + bytes));
#endif
    // Charged whole, although pages nobody writes stay out of the resident
    // set: what a grid may come to hold is what its owner answers for.
    m_charge.Set(bytes);
}

ZeroedBlock& ZeroedBlock::operator=(ZeroedBlock&& other) noexcept
{
    if (this != &other) {
        Reset();
        std::swap(m_data, other.m_data);
        std::swap(m_mapping, other.m_mapping);
        std::swap(m_mappingBytes, other.m_mappingBytes);
        std::swap(m_charge, other.m_charge);
    }
    return *this;
}

void ZeroedBlock::Reset()
{
    if (m_mapping) {
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(m_mapping, m_mappingBytes);
#endif
        munmap(m_mapping, m_mappingBytes);
    } else {
        std::free(m_data);
    }
    m_data = nullptr;
    m_mapping = nullptr;
    m_mappingBytes = 0;
    m_charge.Set(0);
}

}  // namespace kiln
