/*
 * Serves reads from a buffer that is refilled from the source stream. Requests smaller than the
 * buffer go through it, and larger ones read straight into the caller's memory. m_consumed and
 * m_fill mark how much of the buffer has been delivered, and Tell and Seek subtract the
 * undelivered part from the source's position.
 */
#include "engine/file/buffered_stream.h"

#include <cstring>

#include "engine/core/allocator.h"

namespace orm {

namespace {
constexpr u32 kSkipPiece = 4096;
}

BufferedStream_c::BufferedStream_c(Stream_c* source, i32 bufferSize) : m_source(source) {
    if (bufferSize > 0) {
        m_buffer = static_cast<u8*>(EngineMalloc(static_cast<u32>(bufferSize)));
        // A failed allocation leaves capacity 0, so every read goes straight to the source.
        if (m_buffer) m_capacity = bufferSize;
    }
}

BufferedStream_c::~BufferedStream_c() { EngineFree(m_buffer); }

u32 BufferedStream_c::Read(void* buffer, u32 count) {
    if (!m_source || !buffer) return 0;
    u8* out = static_cast<u8*>(buffer);
    u32 total = 0;
    while (count > 0) {
        u32 delivered;
        if (m_consumed < m_fill) {
            delivered = static_cast<u32>(m_fill - m_consumed);
            if (delivered > count) delivered = count;
            std::memcpy(out, m_buffer + m_consumed, delivered);
            m_consumed += static_cast<i32>(delivered);
        } else if (count < static_cast<u32>(m_capacity)) {
            m_fill = static_cast<i32>(m_source->Read(m_buffer, static_cast<u32>(m_capacity)));
            m_consumed = 0;
            if (m_fill <= 0) {
                m_fill = 0;
                break;
            }
            delivered = count < static_cast<u32>(m_fill) ? count : static_cast<u32>(m_fill);
            std::memcpy(out, m_buffer, delivered);
            m_consumed = static_cast<i32>(delivered);
        } else {
            delivered = m_source->Read(out, count);
            if (delivered == 0) break;
        }
        count -= delivered;
        total += delivered;
        out += delivered;
    }
    return total;
}

// Example: a source at 4096 after one fill, with 100 bytes consumed, reports 100.
i64 BufferedStream_c::Tell() { return m_source ? m_source->Tell() + m_consumed - m_fill : 0; }

i64 BufferedStream_c::Size() { return m_source ? m_source->Size() : 0; }

i64 BufferedStream_c::Seek(i64 offset, i32 origin) {
    if (!m_source) return 0;
    if (m_source->IsSeekable()) {
        // Relative seeks count from what the reader has had, not from where the
        // source stands after filling the buffer.
        if (origin == kSeekCurrent) {
            offset += Tell();
            origin = kSeekStart;
        }
        // The buffered bytes belong to the old position, so they are dropped.
        m_fill = m_consumed = 0;
        return m_source->Seek(offset, origin);
    }
    // A source that cannot seek allows only forward skips, and those are done by reading.
    if (origin != kSeekCurrent || offset < 0) return 0;
    if (offset == 0) return 1;
    // Skip what the buffer still holds first, then read and drop from the source.
    const i64 buffered = m_fill - m_consumed;
    if (buffered > 0) {
        const i64 n = offset < buffered ? offset : buffered;
        m_consumed += static_cast<i32>(n);
        offset -= n;
    }
    u8 scratch[kSkipPiece];
    while (offset > 0) {
        const u32 piece = offset < kSkipPiece ? static_cast<u32>(offset) : kSkipPiece;
        const u32 got = m_source->Read(scratch, piece);
        // A source that ends early fails the skip, with the bytes read so far already gone.
        if (got == 0) return 0;
        offset -= got;
    }
    return 1;
}

}  // namespace orm
