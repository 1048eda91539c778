/*
 * Keeps one heap block per buffer, with m_size bytes in use out of m_capacity allocated. Reserve
 * is the only allocator: it never shrinks, allocates without throwing and reports failure, so each
 * size change either succeeds or leaves size and contents as they were.
 */
#include "engine/savedata/save_data_buffer.h"

#include <cstring>
#include <new>

namespace orm {

namespace {
constexpr i32 kMaxBufferSize = 0x7FFFFFFF;
}

SaveDataBuffer_c::SaveDataBuffer_c(const void* initialData, i32 payloadSize) { Resize(initialData, payloadSize); }

SaveDataBuffer_c::SaveDataBuffer_c(FileImage_t, i32 size, const void* initialData) {
    // A zero or negative size, or a failed allocation, leaves the buffer empty with null data.
    if (size <= 0 || !Reserve(size, false)) return;
    m_size = size;
    if (initialData)
        std::memcpy(m_data, initialData, static_cast<size_t>(size));
    else
        std::memset(m_data, 0, static_cast<size_t>(size));
}

SaveDataBuffer_c::~SaveDataBuffer_c() { delete[] m_data; }

bool SaveDataBuffer_c::Reserve(i32 capacity, bool keep) {
    // Only keep copies the old bytes; callers that clear or overwrite everything afterwards pass
    // false to skip that copy.
    if (capacity <= m_capacity) return true;
    u8* data = new (std::nothrow) u8[static_cast<size_t>(capacity)];
    if (!data) return false;
    if (keep && m_size > 0) std::memcpy(data, m_data, static_cast<size_t>(m_size));
    delete[] m_data;
    m_data = data;
    m_capacity = capacity;
    return true;
}

bool SaveDataBuffer_c::Resize(const void* initialData, i32 payloadSize) {
    // Checking against the maximum minus the header keeps payloadSize + 32 from overflowing i32.
    if (payloadSize < 0 || payloadSize > kMaxBufferSize - kSaveHeaderSize) return false;
    const i32 size = payloadSize + kSaveHeaderSize;
    if (!Reserve(size, false)) return false;
    m_size = size;
    std::memset(m_data, 0, static_cast<size_t>(size));
    if (initialData && payloadSize > 0)
        std::memcpy(m_data + kSaveHeaderSize, initialData, static_cast<size_t>(payloadSize));
    return true;
}

bool SaveDataBuffer_c::GrowTo(i32 size) {
    if (size <= m_size) return true;
    if (!Reserve(size, true)) return false;
    std::memset(m_data + m_size, 0, static_cast<size_t>(size - m_size));
    m_size = size;
    return true;
}

bool SaveDataBuffer_c::SetSize(i32 size) {
    if (size < 0 || size > m_capacity) return false;
    m_size = size;
    return true;
}

}  // namespace orm
