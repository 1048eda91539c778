/*
 * Serves reads, seeks and a direct pointer over a fixed block; a null block makes a stream that is
 * neither readable nor seekable and reads nothing. Read advances the position by what ReadAt
 * copies.
 */
#include "engine/file/mem_stream.h"

#include <cstring>

#include "engine/core/allocator.h"

namespace orm {

MemStream_c::MemStream_c(const void* data, i32 size, bool ownsData)
    : m_data(static_cast<const u8*>(data)), m_size(data && size > 0 ? size : 0), m_ownsData(ownsData) {
    m_readable = m_seekable = data != nullptr;
}

MemStream_c::~MemStream_c() {
    if (m_ownsData) EngineFree(const_cast<u8*>(m_data));
}

i64 MemStream_c::Seek(i64 offset, i32 origin) {
    const i64 target = ClampedSeekTarget(m_position, m_size, offset, origin);
    // An unknown origin keeps the position; otherwise the target is clamped, so seeking to 80 in a
    // 50-byte block lands on 50.
    if (target < 0) return m_position;
    m_position = static_cast<i32>(target);
    return m_position;
}

const void* MemStream_c::GetReadPointer(u32* size) {
    if (!m_data) return Stream_c::GetReadPointer(size);
    // Points at the unread rest: at position 20 of 50 it reports 30 bytes.
    if (size) *size = static_cast<u32>(m_size - m_position);
    return m_data + m_position;
}

u32 MemStream_c::ReadAt(void* buffer, u32 count, i64 offset) {
    // Offsets before the block or past its end read nothing.
    if (!m_data || !buffer || offset < 0 || offset >= m_size) return 0;
    i64 n = m_size - offset;
    if (n > count) n = count;
    std::memcpy(buffer, m_data + offset, static_cast<size_t>(n));
    return static_cast<u32>(n);
}

u32 MemStream_c::Read(void* buffer, u32 count) {
    const u32 n = ReadAt(buffer, count, m_position);
    m_position += static_cast<i32>(n);
    return n;
}

}  // namespace orm
